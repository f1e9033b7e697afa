// A worker's question for a missing disk and the parent's answer, over the
// pipes a worker has: whatever the parent does (answers, garbles, dies), the
// worker gets an answer and never waits on.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "batch/prompt_wire.h"
#include "batch/relayed_prompt.h"
#include "batch/result_wire.h"
#include "plaintx.h"

namespace ptx::host {
namespace {

using Answer = FilePrompt::Answer;

struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        int fds[2];
        if (pipe(fds) == 0) read = fds[0], write = fds[1];
    }
    ~Pipe() { close_read(), close_write(); }
    void close_read() { if (read >= 0) ::close(read), read = -1; }
    void close_write() { if (write >= 0) ::close(write), write = -1; }
};

const PromptRequest kQuestion{7, "floppy/ÄRGER.TXT", "floppy/\x8E" "RGER.TXT",
                              "Cannot find floppy/\x8E" "RGER.TXT. Insert the disk that holds it."};

// Reads one frame from fd, as the parent does.
std::string read_frame(int fd) {
    uint32_t length = 0;
    if (!read_all(fd, &length, sizeof length)) return {};
    std::string wire(length, '\0');
    return read_all(fd, wire.data(), length) ? wire : std::string();
}

TEST(HostPromptWire, TheWorkerGetsAnAnswerWhateverTheParentDoes) {
    // As the batch runs: a parent gone is a failed write, not the end.
    struct sigaction ignore{}, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    const uint32_t retry = encode_answer(Answer::Retry);
    const uint32_t cancel = encode_answer(Answer::Cancel);
    const uint32_t cannot = encode_answer(Answer::CannotAsk);
    const struct {
        const char* what;
        std::vector<char> reply;  // the bytes the parent sends down the tasks pipe
        bool parentListens;       // the results pipe is still read
        Answer expected;
    } rows[] = {
        {"Retry", {reinterpret_cast<const char*>(&retry), reinterpret_cast<const char*>(&retry) + 4}, true,
         Answer::Retry},
        {"Cancel", {reinterpret_cast<const char*>(&cancel), reinterpret_cast<const char*>(&cancel) + 4}, true,
         Answer::Cancel},
        {"the parent could not ask",
         {reinterpret_cast<const char*>(&cannot), reinterpret_cast<const char*>(&cannot) + 4}, true,
         Answer::CannotAsk},
        {"the parent died while it was asked", {}, true, Answer::Cancel},
        {"half an answer, then the parent died", {1, 0}, true, Answer::Cancel},
        {"a word that means nothing", {'?', '?', '?', '?'}, true, Answer::Cancel},
        {"the parent was gone before the question", {}, false, Answer::Cancel},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Pipe tasks, results;
        ASSERT_TRUE(write_all(tasks.write, r.reply.data(), r.reply.size()) || r.reply.empty());
        tasks.close_write();  // EOF once the reply is read: nothing can hang
        if (!r.parentListens) results.close_read();
        EXPECT_EQ(ask_parent(tasks.read, results.write, kQuestion), r.expected);
        if (!r.parentListens) continue;
        results.close_write();
        PromptRequest asked;
        const std::string wire = read_frame(results.read);
        ASSERT_EQ(wire_kind(wire), WireKind::Prompt);
        ASSERT_TRUE(decode_prompt(wire, &asked));
        EXPECT_EQ(asked.index, kQuestion.index);
        EXPECT_EQ(asked.display, kQuestion.display);
        EXPECT_EQ(asked.ansi, kQuestion.ansi);
        EXPECT_EQ(asked.text, kQuestion.text);
    }
    sigaction(SIGPIPE, &previous, nullptr);
}

// The parent tells a question from a result by the frame alone, and a frame
// cut anywhere is neither.
TEST(HostPromptWire, FramesAreToldApartAndACutFrameIsRefused) {
    FileResult result;
    result.outcome = Outcome::Cancelled;
    result.message = "cancelled";
    result.unixLinesAsIs = true;
    const std::string resultWire = encode_result(3, result).substr(4);
    const std::string promptWire = encode_prompt(kQuestion).substr(4);
    EXPECT_EQ(wire_kind(resultWire), WireKind::Result);
    EXPECT_EQ(wire_kind(promptWire), WireKind::Prompt);
    PromptRequest q;
    uint32_t index = 0;
    FileResult r;
    EXPECT_FALSE(decode_prompt(resultWire, &q));
    EXPECT_FALSE(decode_result(promptWire, &index, &r));
    EXPECT_TRUE(decode_result(resultWire, &index, &r));
    EXPECT_EQ(index, 3u);
    EXPECT_EQ(r.message, "cancelled");
    EXPECT_TRUE(r.unixLinesAsIs);
    for (std::size_t n = 0; n < promptWire.size(); ++n) {
        EXPECT_FALSE(decode_prompt(promptWire.substr(0, n), &q)) << "cut after " << n << " bytes";
    }
    EXPECT_FALSE(decode_prompt(promptWire + "x", &q)) << "bytes after the question";
}

// The filter's calls during one import reach whoever relays them with the
// file's index and both its names; one Cancel is the last question asked.
TEST(HostPromptWire, ARelayedPromptAsksWithTheFileAndStopsAfterCancel) {
    std::vector<PromptRequest> asked;
    std::vector<Answer> answers{Answer::Retry, Answer::Cancel};
    RelayedPrompt prompt(kQuestion.index, [&](const PromptRequest& q) {
        asked.push_back(q);
        return answers[asked.size() - 1];
    });
    prompt.begin_import(kQuestion.display, kQuestion.ansi);
    EXPECT_EQ(FilePrompt::answer(&prompt, kQuestion.text.c_str(), nullptr), PTX_IDRETRY);
    EXPECT_FALSE(prompt.cancelled());
    EXPECT_EQ(FilePrompt::answer(&prompt, kQuestion.text.c_str(), nullptr), PTX_IDCANCEL);
    EXPECT_TRUE(prompt.cancelled());
    EXPECT_EQ(FilePrompt::answer(&prompt, kQuestion.text.c_str(), nullptr), PTX_IDCANCEL);
    ASSERT_EQ(asked.size(), 2u) << "asked again after Cancel";
    EXPECT_EQ(asked[0].index, kQuestion.index);
    EXPECT_EQ(asked[0].display, kQuestion.display);
    EXPECT_EQ(asked[0].ansi, kQuestion.ansi);
    EXPECT_EQ(asked[0].text, kQuestion.text);
}

}  // namespace
}  // namespace ptx::host
