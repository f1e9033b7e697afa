// Text-file detection on the first block of the file.
#pragma once

#include <cstdint>

#include "filter.h"

// The control codes that count as text, in the order they are searched.
extern const int16_t special[9];

// Reads the first block of at most 100 bytes into FileBuf, converts it and
// answers 0 when at least 80 per cent of it are text bytes, PTX_NOT_TEXT
// when fewer are, or the read's status.
uint16_t CheckIfAscii(ImportState* pState);
// 1 when ss is one of the control codes in special.
int16_t SpecialChar(int16_t ss);
