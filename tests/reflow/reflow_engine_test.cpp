// The engine as a stream: every line out once, in order, each while still
// in the window, whatever the file's length; blank lines and the last line;
// the same decisions however a line's shape reaches it.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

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

// A kept shape is the caller's again once its line has reached the sink:
// this sink spoils it then, so that an engine still reading it decides
// otherwise.
class SpoilingSink final : public LineSink {
public:
    explicit SpoilingSink(std::vector<LineShape>& s) : shapes(s) {}
    void line(uint64_t number, std::string_view, LineBreakDecision after) override {
        std::memset(static_cast<void*>(&shapes[number]), 0x5A, sizeof(LineShape));
        decisions.push_back(after);
    }
    std::vector<LineShape>& shapes;
    std::vector<LineBreakDecision> decisions;
};

TEST(ReflowEngine, EveryWayOfPushingALineDecidesAlike) {
    std::mt19937 rng(11);
    const char* pieces[] = {"word", "Word", "the", "1.", "-", "--------", "f(a,", "b);", ":", "  ", "\t", "x-",
                            ".", "NAME.EXT", "|", "=", "    "};
    std::vector<std::string> lines;
    for (int l = 0; l < 3000; ++l) {
        std::string line(rng() % 6, ' ');
        const int words = static_cast<int>(rng() % 14);
        for (int k = 0; k < words; ++k) line += std::string(pieces[rng() % std::size(pieces)]) + " ";
        lines.push_back(line);
    }
    std::vector<LineBreakDecision> expected;
    for (const auto& d : testing::reflow_lines(lines)) expected.push_back(d.after);
    const auto same = [&](const std::vector<LineBreakDecision>& got, const char* way) {
        ASSERT_EQ(got.size(), expected.size()) << way;
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].kind, expected[i].kind) << way << ", line " << i;
            ASSERT_EQ(got[i].rule, expected[i].rule) << way << ", line " << i;
        }
    };
    std::vector<LineShape> shapes;
    for (const auto& l : lines) shapes.push_back(measure_line(l));
    {
        testing::RecordingSink sink;
        ReflowEngine engine(sink);
        for (const auto& shape : shapes) engine.push_measured(shape);
        engine.finish();
        std::vector<LineBreakDecision> got;
        for (const auto& d : sink.lines) got.push_back(d.after);
        same(got, "push_measured");
    }
    {
        testing::RecordingSink sink;
        ReflowEngine engine(sink);
        for (const auto& shape : shapes) {
            engine.next_shape() = shape;
            engine.push_shape();
        }
        engine.finish();
        std::vector<LineBreakDecision> got;
        for (const auto& d : sink.lines) got.push_back(d.after);
        same(got, "next_shape");
    }
    {
        std::vector<LineShape> kept = shapes;
        SpoilingSink sink(kept);
        ReflowEngine engine(sink);
        for (const auto& shape : kept) engine.push_kept(shape);
        engine.finish();
        same(sink.decisions, "push_kept");
    }
    {
        // With the signs of each line and the next, given for some lines
        // and not others (the last line a measurer took has none), and
        // spoiled, like the shapes, once their line is decided.
        std::vector<LineShape> kept = shapes;
        std::vector<LinePairSigns> pairs(kept.size());
        for (std::size_t i = 0; i + 1 < kept.size(); ++i) pairs[i] = line_pair_signs(kept[i], kept[i + 1]);
        struct PairSpoilingSink final : LineSink {
            std::vector<LineShape>* shapes;
            std::vector<LinePairSigns>* pairs;
            std::vector<LineBreakDecision> decisions;
            void line(uint64_t number, std::string_view, LineBreakDecision after) override {
                std::memset(static_cast<void*>(&(*shapes)[number]), 0x5A, sizeof(LineShape));
                std::memset(static_cast<void*>(&(*pairs)[number]), 0x5A, sizeof(LinePairSigns));
                decisions.push_back(after);
            }
        } sink;
        sink.shapes = &kept;
        sink.pairs = &pairs;
        ReflowEngine engine(sink);
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const bool given = i + 1 < kept.size() && rng() % 8 != 0;
            engine.push_kept(kept[i], false, given ? &pairs[i] : nullptr);
        }
        engine.finish();
        same(sink.decisions, "push_kept with the lines' signs");
    }
    {
        // In runs, as the measurers leave them: each line's facts (with
        // what it adds to the file's layout or not), and of each line end
        // within a run its signs and the decisions presumed
        // under the layout the engine had as the run was measured, or under
        // another (the file's margin moved since), or none. The shapes at
        // either end of a run, the only ones read, are spoiled once their
        // line is decided, and the decisions come back in runs, in order.
        std::vector<LineShape> kept = shapes;
        struct RunSink final : LineSink {
            std::vector<LineShape>* shapes;
            std::vector<LineBreakDecision> decisions;
            void line(uint64_t number, std::string_view, LineBreakDecision after) override {
                ADD_FAILURE() << "line " << number << " came alone";
                decisions.push_back(after);
            }
            void decided(uint64_t first, std::span<const LineBreakDecision> after) override {
                ASSERT_EQ(first, decisions.size());
                for (std::size_t i = 0; i < after.size(); ++i) {
                    std::memset(static_cast<void*>(&(*shapes)[first + i]), 0x5A, sizeof(LineShape));
                    decisions.push_back(after[i]);
                }
            }
        } sink;
        sink.shapes = &kept;
        ReflowEngine engine(sink);
        std::vector<LineFacts> facts;
        std::vector<LinePairSigns> pairs;
        std::vector<PresumedBreak> presumed;
        for (std::size_t i = 0; i < kept.size();) {
            const std::size_t n = std::min<std::size_t>(rng() % 4 == 0 ? 1 + rng() % 3 : 1 + rng() % 600, kept.size() - i);
            const LayoutWord now = engine.layout_now();
            const LayoutWord layout = rng() % 5 == 0 ? layout_word(static_cast<uint16_t>(40 + rng() % 60), rng() % 2, rng() % 2)
                                      : rng() % 6 == 0 ? kNoLayout
                                                       : now;
            facts.clear();
            pairs.clear();
            presumed.clear();
            for (std::size_t k = i; k < i + n; ++k) {
                facts.push_back(line_facts(shapes[k], false));
                // What the line adds to the file's layout, where the lines
                // before it are in the run, and not always even there.
                if (k >= i + 2 && rng() % 4 != 0) {
                    facts.back().step = FileLayout::step(facts[k - i - 2], facts[k - i - 1], facts.back());
                }
            }
            for (std::size_t k = i; k + 1 < i + n; ++k) {
                pairs.push_back(line_pair_signs(shapes[k], shapes[k + 1]));
                presumed.push_back(presume_line_break(facts[k - i], facts[k - i + 1], pairs.back(), layout));
            }
            engine.push_lines(facts, pairs, presumed, kept[i], kept[i + n - 1]);
            i += n;
        }
        engine.finish();
        same(sink.decisions, "push_lines");
    }
}

// Runs of lines after lines pushed with their texts: every line reaches
// the sink once and in order, those with a text with it, also where they
// are decided while a run is pushed.
TEST(ReflowEngine, RunsOfLinesComeOutInOrderAmongLinesWithTheirTexts) {
    struct OrderSink final : LineSink {
        uint64_t next = 0;
        void line(uint64_t number, std::string_view text, LineBreakDecision) override {
            EXPECT_EQ(number, next++);
            EXPECT_EQ(text, number < 100 ? "text " + std::to_string(number) : "");
        }
        void decided(uint64_t first, std::span<const LineBreakDecision> after) override {
            EXPECT_EQ(first, next);
            next += after.size();
        }
    } sink;
    ReflowEngine engine(sink);
    for (int i = 0; i < 100; ++i) engine.push_line("text " + std::to_string(i));
    const LineShape shape = measure_line("a line of words");
    const std::vector<LineFacts> facts(1500, line_facts(shape));
    const std::vector<LinePairSigns> pairs(1499, line_pair_signs(shape, shape));
    const std::vector<PresumedBreak> presumed(1499, PresumedBreak{});
    for (std::size_t n : {1u, 2u, 300u, 1000u, 1500u}) {
        engine.push_lines({facts.data(), n}, {pairs.data(), n - 1}, {presumed.data(), n - 1}, shape, shape);
    }
    engine.finish();
    EXPECT_EQ(sink.next, 100u + 1 + 2 + 300 + 1000 + 1500);
}

}  // namespace
}  // namespace ptx::host::reflow
