// The command line of plaintx, parsed with CLI11 into plain settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/conversion_options.h"
#include "encoding/encoding_choice.h"
#include "writers/token_writer.h"

namespace ptx::host {

enum class Command { Tokens, Import, Info, Preview };

struct CommandLine {
    Command command = Command::Import;
    std::string modulePath;           // --module
    std::vector<std::string> inputs;  // FILE...
    std::optional<std::string> filesFrom;  // --files-from: more inputs, named in a file
    bool nulSeparated = false;             // -0: those names end with a zero byte
    std::string output;               // -o
    std::string outputDir;            // --output-dir
    std::optional<OutputFormat> format;
    ConversionOptions conversion;
    bool force = false;
    bool recursive = false;
    bool discard = false;
    unsigned jobs = 0;  // 0: one per processor
    std::optional<uint16_t> buffer;
    std::vector<std::string> removable;
    CodePageRequest codePage;  // --codepage, --ansi
    bool lineEndsAsIs = false;  // --line-ends as-is: no line-end view for Unix files
    std::size_t linesPerPage = 1000;  // preview
    bool compare = false;             // preview --compare
};

// Parses argv. Returns the exit status when the program is to end at once
// (--help, --version, a wrong command line: the message has been printed),
// otherwise nullopt with *out filled.
std::optional<int> parse_command_line(int argc, char** argv, CommandLine* out);

}  // namespace ptx::host
