// The engine as a stream: every line out once, in order, each while still
// in the window, whatever the file's length; blank lines and the last line.
#include <gtest/gtest.h>

#include "reflow_lines.h"

namespace ptx::host::reflow {
namespace {

using testing::reflow_lines;

class WindowCheck final : public LineSink {
public:
    explicit WindowCheck(const ReflowEngine* e) : engine(e) {}
    void line(uint64_t number, std::string_view text, LineBreakDecision) override {
        EXPECT_EQ(number, next);
        EXPECT_EQ(text, "line " + std::to_string(number % 7));
        EXPECT_LE(engine->lines_pushed() - number, ReflowEngine::kWindow);
        ++next;
    }
    const ReflowEngine* engine;
    uint64_t next = 0;
};

TEST(ReflowEngine, PassesEveryLineOnceInOrderWithinItsWindow) {
    for (const uint64_t count : std::initializer_list<uint64_t>{0, 1, 2, ReflowEngine::kLookahead + 1, 20000}) {
        WindowCheck check(nullptr);
        ReflowEngine engine(check);
        check.engine = &engine;
        for (uint64_t i = 0; i < count; ++i) engine.push_line("line " + std::to_string(i % 7));
        engine.finish();
        EXPECT_EQ(check.next, count);
    }
}

TEST(ReflowEngine, BlankLinesAndTheLastLineAreKept) {
    const auto d = reflow_lines({"one", "", "two", "  \t", "three"});
    ASSERT_EQ(d.size(), 5u);
    for (std::size_t i = 0; i + 1 < d.size(); ++i) EXPECT_EQ(d[i].after.rule, Rule::BlankLine) << i;
    EXPECT_EQ(d[4].after.kind, LineBreak::Keep);
    EXPECT_EQ(d[4].after.rule, Rule::EndOfFile);
}

TEST(ReflowEngine, PiecesOfALongLineAreJoinedWithNothingBetween) {
    testing::RecordingSink sink;
    ReflowEngine engine(sink);
    engine.push_line("first piece", true);
    engine.push_line("second piece");
    engine.finish();
    ASSERT_EQ(sink.lines.size(), 2u);
    EXPECT_EQ(sink.lines[0].after.rule, Rule::LongLine);
}

}  // namespace
}  // namespace ptx::host::reflow
