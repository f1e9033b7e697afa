// The filter as a host sees it through the program: `plaintx tokens` loads
// the built module, answers the dialog from its options and prints every
// token. Its strings must be the model's text, for generated and real DOS
// files, every option set and small and large buffers.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "conversion_model.h"
#include "dos_text_generator.h"
#include "import_harness.h"

namespace ptxtest {
namespace {

struct CommandTokens {
    int exitStatus = -1;
    std::vector<uint16_t> codes;
    std::vector<std::string> strings;  // each IT_STRING as the program printed it
};

std::string unhex(const std::string& hexText) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hexText.size(); i += 2) {
        out += static_cast<char>(std::stoi(hexText.substr(i, 2), nullptr, 16));
    }
    return out;
}

// The value of "key" in one JSON line the program printed: a number, or a
// string of hexadecimal digits (which need no unescaping).
std::string field(const std::string& line, const std::string& key) {
    const std::string tag = "\"" + key + "\":";
    const std::size_t at = line.find(tag);
    if (at == std::string::npos) return {};
    std::size_t from = at + tag.size();
    if (line[from] == '"') {
        ++from;
        return line.substr(from, line.find('"', from) - from);
    }
    return line.substr(from, line.find_first_of(",}", from) - from);
}

CommandTokens runTokens(const std::string& path, const Options& o, unsigned bufSize) {
    const std::string command = std::string("'") + PLAINTX_PROGRAM + "' tokens '" + path +
                                "' --buffer " + std::to_string(bufSize) + commandFlags(o) + " </dev/null";
    CommandTokens result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    std::string out;
    char chunk[4096];
    for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
    result.exitStatus = pclose(pipe);
    std::size_t start = 0;
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = out.substr(start, end - start);
        const auto code = static_cast<uint16_t>(std::stoi(field(line, "code")));
        result.codes.push_back(code);
        if (code == IT_STRING) result.strings.push_back(unhex(field(line, "hex")));
    }
    return result;
}

// A C host reads a string token up to its first zero byte.
std::string asCString(const std::string& payload) { return payload.substr(0, payload.find('\0')); }

void expectSameAsTheModel(const std::string& path, const std::string& file) {
    const std::vector<Options> optionSets = {
        {},
        {.stripCR = true},
        {.stripCR = true, .tablesLists = true},
        {.spaces = 3},
        {.stripCR = true, .tablesLists = true, .mono = true, .spaces = 4},
    };
    for (const Options& o : optionSets) {
        for (const unsigned bufSize : {82u, 1000u, 65535u}) {
            SCOPED_TRACE(commandFlags(o) + " --buffer " + std::to_string(bufSize));
            const CommandTokens got = runTokens(path, o, bufSize);
            ASSERT_EQ(got.exitStatus, 0);
            ASSERT_FALSE(got.codes.empty());
            EXPECT_EQ(got.codes.front(), IT_TAB_RULER);
            EXPECT_EQ(got.codes.back(), IT_END_OF_FILE);

            // Token by token, what the program shows is what the module
            // wrote, up to each string's first zero byte.
            const ImportResult direct = runImport(path, o, static_cast<uint16_t>(bufSize));
            const std::vector<std::string> want = direct.strings();
            ASSERT_EQ(got.strings.size(), want.size());
            for (std::size_t i = 0; i < want.size(); ++i) {
                ASSERT_EQ(got.strings[i], asCString(want[i])) << "string " << i;
            }
            // Where no zero byte cuts a string short, the whole text is the
            // model's.
            if (file.find('\0') == std::string::npos) {
                std::string text;
                for (const std::string& s : got.strings) text += s;
                EXPECT_TRUE(sameText(text, modelText(file, o)));
            }
        }
    }
}

TEST(TokensCommand, GeneratedFilesGiveTheModelsText) {
    TempDir dir;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::string file = generateDosText(seed, 300 + 700 * seed);
        if (seed % 2 == 0) std::erase(file, '\0');
        const std::string path = dir.write("gen" + std::to_string(seed) + ".txt", file);
        expectSameAsTheModel(path, file);
    }
}

TEST(TokensCommand, RealDosFilesGiveTheModelsText) {
    for (const auto& entry : std::filesystem::directory_iterator(PTX_FILTER_CORPUS)) {
        if (entry.path().extension() == ".md") continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        expectSameAsTheModel(entry.path().string(), file);
    }
}

}  // namespace
}  // namespace ptxtest
