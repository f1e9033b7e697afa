// Runs the reflow engine over lines and records what it decided.
#pragma once

#include <string>
#include <vector>

#include "reflow/reflow_engine.h"

namespace ptx::host::reflow::testing {

struct Decided {
    uint64_t number;
    std::string text;
    LineBreakDecision after;
};

class RecordingSink final : public LineSink {
public:
    void line(uint64_t number, std::string_view text, LineBreakDecision after) override {
        lines.push_back({number, std::string(text), after});
    }
    std::vector<Decided> lines;
};

inline char letter(LineBreak k) {
    switch (k) {
    case LineBreak::Join: return 'J';
    case LineBreak::JoinNoSpace: return 'H';
    case LineBreak::Keep: return 'K';
    }
    return '?';
}

// One letter per line end between two lines (J, H, K), as the labels of a file.
inline std::vector<Decided> reflow_lines(const std::vector<std::string>& lines) {
    RecordingSink sink;
    ReflowEngine engine(sink);
    for (const auto& l : lines) engine.push_line(l);
    engine.finish();
    return sink.lines;
}

inline std::string breaks_of(const std::vector<Decided>& d) {
    std::string s;
    for (std::size_t i = 0; i + 1 < d.size(); ++i) s.push_back(letter(d[i].after.kind));
    return s;
}

}  // namespace ptx::host::reflow::testing
