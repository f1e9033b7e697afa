// What an import takes a file's encoding to be, decided before the import
// from the file's first bytes or from the command line: the module's
// OEM/ANSI pair, the characters the writers show, and what to tell the user.
#pragma once

#include <cstdint>
#include <string>

#include "encoding/code_page_lookup.h"
#include "encoding/text_encoding.h"

namespace ptx::host {

struct FilterApi;
struct FileHead;

struct CodePageRequest {
    uint16_t codePage = 0;  // a DOS code page (--codepage N); 0: guess (--codepage auto)
    bool ansi = false;      // --ansi: the filter's ANSI text as it is
};

struct EncodingChoice {
    TextEncoding text;
    uint16_t moduleOem = 437;  // the pair the module is set to
    uint16_t moduleAnsi = 1252;
    ByteTable moduleView{};  // the module's OEM -> ANSI table for that pair
    std::string note;        // e.g. "taken as code page 866 (Cyrillic)"; empty when nothing is worth saying
    std::string refusal;     // set: the file is not imported, for this reason
};

EncodingChoice choose_encoding(const std::string& path, const CodePageRequest& request);
// The same from the file's first bytes, as read_file_head gives them (at
// least kGuessSample of them, when the guess is asked for).
EncodingChoice choose_encoding(const FileHead& head, const CodePageRequest& request);

// Sets the module's OEM/ANSI pair for one import and puts the default back
// afterwards. A module that cannot be told keeps 437 -> 1252, and the choice
// is adjusted to what it will do.
class ModuleCodePages {
public:
    ModuleCodePages(const FilterApi& api, EncodingChoice& choice);
    ~ModuleCodePages();
    ModuleCodePages(const ModuleCodePages&) = delete;
    ModuleCodePages& operator=(const ModuleCodePages&) = delete;

private:
    const FilterApi& api_;
    bool set_ = false;
};

}  // namespace ptx::host
