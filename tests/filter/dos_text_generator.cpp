/*
 * Appends random fragments until the text reaches the wanted length, so the result can run up to
 * 13 bytes over, as when the 14-byte tag starts one byte short. One seeded engine feeds every
 * draw, so adding or reordering a draw changes the text a seed gives.
 */
#include "dos_text_generator.h"

#include <random>

namespace ptxtest {

std::string generateDosText(uint32_t seed, std::size_t length) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    static const char* const kWords[] = {"the", "file", "DOS", "text", "a", "import", "x", "lines"};
    std::string out;
    while (out.size() < length) {
        switch (pick(20)) {
        case 0: out += "\r\n"; break;
        case 1: out += "\r\n\r\n"; break;
        case 2: out += pick(2) ? "\n" : "\r"; break;
        case 3: out += std::string(static_cast<std::size_t>(1 + pick(9)), ' '); break;
        case 4: out += '\t'; break;
        case 5: out += "-\r\n"; break;
        case 6: out += "\r\n" + std::string(static_cast<std::size_t>(1 + pick(4)), pick(3) ? ' ' : '\t'); break;
        case 7: out += pick(2) ? "<B>" : "<i a long tag>"; break;
        case 8: out += pick(2) ? "<" : ">"; break;
        case 9: out += static_cast<char>(0x80 + pick(128)); break;
        case 10: out += '\x98'; break;
        // The explicit length 2 keeps the zero byte, which would otherwise end the literal at
        // once.
        case 11: out += pick(4) ? "\x1a" : std::string("\0x", 2); break;
        case 12: out += " \r\n"; break;
        default: out += kWords[pick(8)]; out += ' '; break;
        }
    }
    return out;
}

}  // namespace ptxtest
