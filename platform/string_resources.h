// The string resources of a module's string table.
#pragma once

#include <cstdint>

#include "win_types.h"

// Copies string `id` of hInstance's table into buffer, cut to bufferMax - 1
// characters and zero-terminated. Returns the characters copied; 0 for a
// missing module or id (the buffer then holds an empty string) and when
// there is no room at all (nothing is written).
int16_t LoadString(HINSTANCE hInstance, uint16_t id, char* buffer, int16_t bufferMax);
