// Tests that run on every expansion of the line-end view in turn, as the
// module would run on a processor whose widest one is that one: derive the
// fixture from EveryLfExpander and instantiate it with
// PTX_ON_EVERY_LF_EXPANDER, or hold one with UsingLfExpander inside a loop
// over supportedLfExpanders(). An expander the processor lacks is skipped.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "lf_expanders.h"

namespace ptx::plat {
// Names the expander in test reports.
inline void PrintTo(const LfExpander* expander, std::ostream* os) { *os << expander->name; }
}  // namespace ptx::plat

namespace ptx::test {

// Makes expander the one in use for its lifetime.
class UsingLfExpander {
public:
    explicit UsingLfExpander(const ptx::plat::LfExpander& expander)
        : was_(ptx::plat::use_lf_expander(expander)) {}
    ~UsingLfExpander() { ptx::plat::use_lf_expander(was_); }
    UsingLfExpander(const UsingLfExpander&) = delete;
    UsingLfExpander& operator=(const UsingLfExpander&) = delete;

private:
    const ptx::plat::LfExpander& was_;
};

inline std::vector<const ptx::plat::LfExpander*> allLfExpanders() {
    std::vector<const ptx::plat::LfExpander*> all;
    for (const auto& e : ptx::plat::lf_expanders()) all.push_back(&e);
    return all;
}

inline std::vector<const ptx::plat::LfExpander*> supportedLfExpanders() {
    std::vector<const ptx::plat::LfExpander*> all;
    for (const auto& e : ptx::plat::lf_expanders()) {
        if (e.supported()) all.push_back(&e);
    }
    return all;
}

class EveryLfExpander : public testing::TestWithParam<const ptx::plat::LfExpander*> {
protected:
    void SetUp() override {
        if (!GetParam()->supported()) GTEST_SKIP() << GetParam()->name << " is not supported here";
        was_ = &ptx::plat::use_lf_expander(*GetParam());
    }
    void TearDown() override {
        if (was_) ptx::plat::use_lf_expander(*was_);
    }

private:
    const ptx::plat::LfExpander* was_ = nullptr;
};

}  // namespace ptx::test

#define PTX_ON_EVERY_LF_EXPANDER(fixture)                                                          \
    INSTANTIATE_TEST_SUITE_P(LfExpanders, fixture, testing::ValuesIn(ptx::test::allLfExpanders()), \
                             [](const auto& info) { return std::string(info.param->name); })
