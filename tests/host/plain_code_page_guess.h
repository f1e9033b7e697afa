// The code-page guess as first written: every candidate page classifies and
// scores every byte of the sample, one character at a time. Tests hold the
// guess the program makes to this one, choice for choice.
#pragma once

#include <cstdint>
#include <span>

#include "encoding/code_page_guess.h"

namespace ptx::host::test {

CodePageGuess plain_code_page_guess(std::span<const uint8_t> sample, bool complete);

}  // namespace ptx::host::test
