// From the command line's inputs to the list of imports: directories walked
// (with --recursive), each output named, outputs that would collide with
// each other or with an input refused before anything is read.
#pragma once

#include <string>
#include <vector>

#include "cli/command_line.h"
#include "import/import_file.h"

namespace ptx::host {

// The output name for an input: its file name with the format's extension in
// place of its own ("README.DOC" -> "README.rtf").
std::string output_name(const std::string& inputName, OutputFormat format);

struct ImportPlan {
    std::vector<FileJob> jobs;
    std::vector<std::string> unreadable;  // directories --recursive could not read, as messages
    uint64_t inputBytes = 0;              // the size of every input that is a regular file
};

// Returns false (with *error, a usage error) when the command line asks for
// something impossible, e.g. -o with several inputs.
bool plan_imports(const CommandLine& cl, ImportPlan* plan, std::string* error);

}  // namespace ptx::host
