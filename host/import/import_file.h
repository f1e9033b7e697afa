// One file imported into one output: the name arranged for the filter, the
// dialog answered, the tokens written by the chosen writer, the output put in
// place only when everything succeeded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "encoding/encoding_choice.h"
#include "import/atomic_output.h"
#include "module/dialog_source.h"
#include "module/module_loader.h"
#include "writers/token_writer.h"

namespace ptx::host {

inline constexpr uint16_t kImportBufferSize = 32768;

struct ImportSettings {
    uint16_t bufferSize = kImportBufferSize;
    bool force = false;  // an existing output may be replaced
    CodePageRequest codePage;  // --codepage, --ansi
    bool reflow = false;  // the host's layout-aware reflow decides the paragraphs
    // A file whose lines end in LF alone is read through the module's
    // line-end view, as the same file with CR LF line ends.
    bool unixLinesAsDos = true;
    // A large file is paired and written on threads of its own beside the
    // filter; not where other workers keep every processor busy already.
    bool stagesBesideFilter = true;
};

struct FileJob {
    std::string input;   // as the user named it (UTF-8)
    std::string output;  // a path, "-" for standard output; unused by Discard
    OutputFormat format = OutputFormat::Rtf;
    std::string refusal;  // set: the job is refused with this message, nothing is read
};

enum class Outcome {
    Imported,
    Failed,          // the file could not be imported or its output written
    Cancelled,       // the user cancelled the dialog
    InvalidOptions,  // the dialog refused the options given (its message says why)
};

struct FileResult {
    Outcome outcome = Outcome::Imported;
    bool opened = false;  // the filter accepted the file (the open succeeded)
    uint16_t status = 0;  // the filter's status, when it gave one
    uint64_t inputBytes = 0;
    uint64_t textBytes = 0;  // text the filter delivered
    std::string message;     // for a person, naming the file; empty when imported
    std::string note;        // for a person: what the import took the file's encoding to be, if worth saying
    bool unixLinesAsIs = false;  // its lines end in LF alone, and were read as they are (worth a warning)
    std::vector<RecordedMessage> dialogMessages;
};

// uncommitted: when given, an output that is complete is left there for the
// caller to commit (and the result stands only if that succeeds), rather
// than committed here.
FileResult import_file(const FilterModule& module, const FileJob& job, const ImportSettings& settings,
                       DialogSource& dialog, std::optional<AtomicOutput>* uncommitted = nullptr);

// The last part of a path, for titles and output names.
std::string base_name(const std::string& path);

}  // namespace ptx::host
