// Unix line ends through the platform's line-end view: a file whose lines
// end in LF alone imports with exactly the tokens of its CR LF twin, under
// every option set, buffer size, medium and expansion of the view; a mixed
// file as the twin that has CR LF for each of its lone LFs.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "dos_text_generator.h"
#include "import_harness.h"
#include "plaintx.h"
#include "support/every_lf_expander.h"

namespace ptxtest {
namespace {

const std::vector<Options> kOptionSets = {
    {},
    {.stripCR = true},
    {.stripCR = true, .tablesLists = true},
    {.spaces = 3},
    {.stripCR = true, .spaces = 4},
    {.stripCR = true, .tablesLists = true, .mono = true, .spaces = 5},
    {.mono = true},
};

const std::vector<uint16_t> kBufferSizes = {82, 101, 1025, 65535};

std::string twin(const std::string& file) {
    std::string out;
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (file[i] == '\n' && (i == 0 || file[i - 1] != '\r')) out += '\r';
        out += file[i];
    }
    return out;
}

// The generated DOS text with its CR LF line ends made LF: a Unix file.
std::string unixFile(const std::string& dos) {
    std::string out;
    for (std::size_t i = 0; i < dos.size(); ++i) {
        if (dos[i] == '\r' && i + 1 < dos.size() && dos[i + 1] == '\n') continue;
        out += dos[i];
    }
    return out;
}

struct Medium {
    const char* name;
    bool removable;
};

void PrintTo(const Medium& m, std::ostream* os) { *os << m.name; }

class LfViewImport : public testing::TestWithParam<Medium> {};

TEST_P(LfViewImport, AnLfFileGivesTheTokensOfItsCrLfTwin) {
    TempDir dir;
    if (GetParam().removable) {
        ASSERT_EQ(ptxplat_mark_removable(dir.path().c_str()), 0);
    }
    std::mt19937 rng(11);
    int compared = 0;
    for (int round = 0; round < 12; ++round) {
        const std::size_t length = round < 3 ? 1 + round : 1 + rng() % 5000;
        const std::string dos = generateDosText(static_cast<uint32_t>(round + 1), length).substr(0, length);
        // Unix files, and the generated ones as they are (CR LF, lone CR and
        // stray LF mixed).
        for (const std::string& file : {unixFile(dos), dos}) {
            const std::string lfPath = dir.write("lf.txt", file);
            const std::string crlfPath = dir.write("crlf.txt", twin(file));
            for (const Options& opts : kOptionSets) {
                for (uint16_t size : kBufferSizes) {
                    SCOPED_TRACE("round " + std::to_string(round) + " size " + std::to_string(size));
                    const ImportResult expected = runImport(crlfPath, opts, size);
                    // Each expansion, made on the import's thread and on
                    // the reader thread of the read-ahead.
                    for (const ptx::plat::LfExpander* expander : ptx::test::supportedLfExpanders()) {
                        for (const int onThread : {0, 1}) {
                            SCOPED_TRACE(std::string(expander->name) + (onThread ? " on a thread" : ""));
                            const ptx::test::UsingLfExpander using_(*expander);
                            ptxplat_set_lf_view(1);
                            ptxplat_set_read_thread(onThread);
                            const ImportResult viewed = runImport(lfPath, opts, size);
                            ptxplat_set_read_thread(0);
                            ptxplat_set_lf_view(0);
                            ASSERT_EQ(viewed.openStatus, expected.openStatus);
                            ASSERT_EQ(viewed.codes(), expected.codes());
                            for (std::size_t i = 0; i < viewed.tokens.size(); ++i) {
                                ASSERT_TRUE(sameText(viewed.tokens[i].payload, expected.tokens[i].payload)) << i;
                            }
                        }
                    }
                    ++compared;
                }
            }
        }
    }
    EXPECT_EQ(compared, 12 * 2 * 7 * 4);
    ptxplat_mark_removable(nullptr);
}

TEST(LfViewImportReal, ARealUnixFileImportsAsItsDosTwin) {
    // A DOS file that passed through version control: LF line ends, tabs and box drawing.
    std::ifstream in(std::string(PTX_FILTER_CORPUS) + "/msdos40_FASTOPEN.TXT", std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(file.size(), 1000u);
    ASSERT_EQ(file.find('\r'), std::string::npos);
    TempDir dir;
    const std::string lfPath = dir.write("lf.txt", file);
    const std::string crlfPath = dir.write("crlf.txt", twin(file));
    for (const Options& opts : kOptionSets) {
        const ImportResult expected = runImport(crlfPath, opts, 4096);
        ptxplat_set_lf_view(1);
        const ImportResult viewed = runImport(lfPath, opts, 4096);
        ptxplat_set_lf_view(0);
        ASSERT_EQ(viewed.codes(), expected.codes());
        EXPECT_TRUE(sameText(viewed.text(), expected.text()));
        if (!opts.stripCR) {
            const std::string text = viewed.text();
            EXPECT_GT(std::count(text.begin(), text.end(), '\r'), 100) << "its lines are lines";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Media, LfViewImport,
                         testing::Values(Medium{"Fixed", false}, Medium{"Removable", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ptxtest
