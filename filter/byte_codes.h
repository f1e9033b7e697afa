// The bytes the text conversion decides on, by the names its rules use.
#pragma once

#include <cstdint>

namespace ptx::filter::bytes {

inline constexpr uint8_t TAB = 9;
inline constexpr uint8_t LF = 10;
inline constexpr uint8_t CR = 13;
inline constexpr uint8_t SP = 32;
inline constexpr uint8_t HYPHEN = '-';
inline constexpr uint8_t LT = '<';  // opens a tag
inline constexpr uint8_t GT = '>';  // closes it

}  // namespace ptx::filter::bytes
