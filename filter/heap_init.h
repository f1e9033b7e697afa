// The module's start routine.
#pragma once

#include <cstdint>

// Sets up the local heap with the module definition's size and registers
// the module under its name. Always answers 0xFFFF (ready).
uint16_t HEAPINIT();
