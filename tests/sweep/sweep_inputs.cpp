#include "sweep_inputs.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace sweep {
namespace {

// Lines of ordinary text with CR LF, a hyphenated line end and a table row,
// long enough to cover three seams.
std::string filler(std::size_t size) {
    static const char* const kLines[] = {
        "The disk directory holds the names of the files on the disk and\r\n",
        "where each begins. A file that is erased keeps its clusters un-\r\n",
        "til they are given to another file.\r\n",
        "COMMAND\tsize\tdate\r\n",
        "\r\n",
    };
    std::string s;
    for (std::size_t i = 0; s.size() < size; ++i) s += kLines[i % 5];
    s.resize(size);
    return s;
}

void put(std::string& s, std::size_t at, const std::string& what) { s.replace(at, what.size(), what); }

std::string seams_file() {
    std::string s = filler(2300);
    put(s, 90, "the end.\r\n  indented");      // CR at 98, LF at 99: the look-ahead reads block 2
    put(s, 1110, "run of    \t      spaces");  // blanks from 1116 to 1126, across 1124
    put(s, 2142, "line\r\n<B>bold\r\n");         // CR at 2146, LF at 2147, the tag at 2148
    s += "last line  ";                           // spaces at the very end of the file
    return s;
}

std::string read_data(const std::string& name) {
    std::ifstream in(std::string(PTX_SWEEP_DATA_DIR) + "/" + name, std::ios::binary);
    if (!in) throw std::runtime_error("missing sweep data " + name);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

std::vector<Input> sweep_inputs() {
    return {{"seams", seams_file()}, {"INT24.DOC", read_data("INT24.DOC")}};
}

}  // namespace sweep
