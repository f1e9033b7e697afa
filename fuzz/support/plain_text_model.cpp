/*
 * Rebuilds the expected text in one pass, block by block, testing for LF after conversion.
 */
#include "plain_text_model.h"

#include <algorithm>

#include "code_page.h"

namespace ptx::proof {

std::string plain_import_text(std::string_view file) {
    std::string out;
    out.reserve(file.size());
    std::size_t pos = 0;
    std::size_t block = 100;
    while (pos < file.size()) {
        const std::size_t end = std::min(file.size(), pos + block);
        bool converting = true;
        for (std::size_t i = pos; i < end; ++i) {
            uint8_t c = static_cast<uint8_t>(file[i]);
            if (c == 0) converting = false;
            if (converting) c = ptx::cp::kOemToAnsi[c];
            if (c != '\n') out.push_back(static_cast<char>(c));
        }
        pos = end;
        // For 1200 bytes the blocks hold 100, 1024 and 76; a zero at 50 leaves 51 to 99
        // unconverted, and conversion resumes at 100.
        block = 1024;
    }
    return out;
}

}  // namespace ptx::proof
