// The outputs a run holds back: named only at the commit, in the order of
// their files, and one whose name was taken meanwhile fails on its own.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "import/commit_queue.h"

namespace ptx::host {
namespace {

namespace fs = std::filesystem;

// Reads in binary so the bytes compare exactly; a file that cannot be opened gives an empty
// string.
std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Directory iteration has no fixed order, so the names go into a set, which compares equal however
// they were found.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

TEST(HostCommitQueue, NamesTheOutputsAtTheCommitEachFailingAlone) {
    // The same expectations must hold under either value of the variable.
    for (const char* named : {"0", "1"}) {
        SCOPED_TRACE(std::string("PLAINTX_NAMED_TEMP=") + named);
        ::setenv("PLAINTX_NAMED_TEMP", named, 1);
        std::string templ = (fs::temp_directory_path() / "ptx-commit-XXXXXX").string();
        // mkdtemp writes the real name over the X's in templ itself, so dir can be taken from it
        // only afterwards.
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        const fs::path dir = templ;
        CommitQueue queue;
        for (std::size_t i = 0; i < 3; ++i) {
            std::string error;
            auto out = AtomicOutput::create((dir / ("out" + std::to_string(i))).string(), false, &error);
            ASSERT_TRUE(out) << error;
            const std::string doc = "document " + std::to_string(i);
            ASSERT_EQ(::write(out->fd(), doc.data(), doc.size()), static_cast<ssize_t>(doc.size()));
            FileResult r;
            r.note = "note " + std::to_string(i);
            // Both are moved in, so the output outlives this pass of the loop and waits in the
            // queue.
            queue.add(i, "in" + std::to_string(i), std::move(r), std::move(*out));
        }
        // Checked before out1 is planted below, since afterwards that name exists whatever the
        // queue did.
        for (const char* out : {"out0", "out1", "out2"}) EXPECT_FALSE(fs::exists(dir / out)) << out;
        // Another program takes one of the names meanwhile.
        std::ofstream(dir / "out1") << "theirs";
        const std::vector<CommitQueue::Committed> done = queue.commit();
        EXPECT_TRUE(queue.empty());
        // Stops the test here on a wrong count, as the lines below index done up to 2.
        ASSERT_EQ(done.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(done[i].index, i);
        EXPECT_EQ(done[0].result.outcome, Outcome::Imported);
        EXPECT_EQ(done[0].result.note, "note 0");
        EXPECT_EQ(done[1].result.outcome, Outcome::Failed);
        // The message starts with the input name passed to add, here in1, then gives the output's
        // full path.
        EXPECT_EQ(done[1].result.message, "in1: " + (dir / "out1").string() + " exists (use --force to replace it)");
        EXPECT_EQ(done[2].result.outcome, Outcome::Imported);
        EXPECT_EQ(contents(dir / "out0"), "document 0");
        EXPECT_EQ(contents(dir / "out1"), "theirs");
        EXPECT_EQ(contents(dir / "out2"), "document 2");
        // The whole listing is compared, so a leftover from the failed out1 would show under any
        // name.
        EXPECT_EQ(names_in(dir), (std::set<std::string>{"out0", "out1", "out2"})) << "no temporary file left";
        fs::remove_all(dir);
    }
    ::unsetenv("PLAINTX_NAMED_TEMP");
}

}  // namespace
}  // namespace ptx::host
