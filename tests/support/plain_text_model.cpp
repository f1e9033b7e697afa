/*
 * Computes the expected text without running an import: a copy of the file is translated in place,
 * then stripped of LFs.
 */
#include "plain_text_model.h"

#include <algorithm>
#include <cstdint>

#include "code_pages.h"

namespace ptx::test {

std::string converted_blocks(std::string_view file) {
    std::string out(file);
    std::size_t at = 0;
    std::size_t block = 100;
    while (at < out.size()) {
        const std::size_t end = std::min(out.size(), at + block);
        for (std::size_t i = at; i < end && out[i] != 0; ++i) {
            out[i] = static_cast<char>(ptx::cp::kOemToAnsi[static_cast<uint8_t>(out[i])]);
        }
        at = end;
        block = 1024;
    }
    return out;
}

std::string plain_import_text(std::string_view file) {
    std::string out = converted_blocks(file);
    // Erased last, because removing LFs earlier would shift the block borders and change which
    // bytes a zero shields.
    std::erase(out, '\n');
    return out;
}

}  // namespace ptx::test
