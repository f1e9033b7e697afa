// What each status of the filter and its file layer means, in words a
// person understands, and the messages that name the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ptx::host {

std::string status_text(uint16_t status);  // "file not found", "error 1234"
std::string open_failure_message(std::string_view name, uint16_t status);  // "NAME: file not found"
std::string read_error_message(std::string_view name, uint16_t status, uint64_t bytes);
// A read that failed because the file could no longer be found: its
// removable disk was taken out, or it was moved away.
bool is_missing_file(uint16_t status);
std::string missing_file_message(std::string_view name, uint64_t bytes);
// A message box text on one line: CR, LF and tab runs become one blank.
std::string one_line(std::string_view text);

}  // namespace ptx::host
