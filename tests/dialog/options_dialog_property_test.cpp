// Random users: thousands of seeded click and type sequences. Between any two
// actions the dialog keeps its three rules, and an OK that ends the dialog
// hands the import exactly what the boxes showed at that moment.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dialog_harness.h"

namespace {

using namespace dlgtest;

// Texts a user may type, with the number each one means (none: invalid).
struct Typed {
    const char* text;
    std::optional<uint16_t> number;
};
const Typed kTexts[] = {
    {"", {}},      {"abc", {}},   {"0", 0},          {"2", 2},        {"3", 3},     {"12", 12},
    {"79", 79},    {"80", 80},    {"65535", 65535},  {"65536", {}},   {"7x", {}},   {"0042", 42},
    {"-5", {}},    {"99999999999", {}},
};

std::optional<uint16_t> meaning(const std::string& text) {
    for (const Typed& t : kTexts)
        if (text == t.text) return t.number;
    return 3;  // the dialog's own "3"
}

// What the user expects of the dialog, kept from the actions alone.
struct Expect {
    std::string field = "3";
    bool focusField = false;  // the last action checked box 5
    bool pendingOk = false;   // the last action was a click on OK
    Snapshot atOk;            // the dialog as the user saw it when clicking OK
    std::vector<std::string> messages;
};

void check_rules(const Snapshot& s, const Expect& e, uint32_t seed, std::size_t step) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step));
    const bool any = s[kStripCR].checked || s[kSpaces].checked || s[kMono].checked;
    EXPECT_EQ(s[kNoConv].checked, !any);
    EXPECT_EQ(s[kNoConv].enabled, !any);
    if (!s[kStripCR].checked) {
        EXPECT_FALSE(s[kTables].enabled);
        EXPECT_FALSE(s[kTables].checked);
    } else {
        EXPECT_TRUE(s[kTables].enabled);
    }
    EXPECT_EQ(s[kField].enabled, s[kSpaces].checked);
    EXPECT_EQ(s[kField].text, e.field);  // kept while disabled, changed only by typing
    if (e.focusField) {
        EXPECT_TRUE(s[kField].focused);
    }
    // Nobody else moves: statics, OK and Cancel stay as created.
    EXPECT_TRUE(s[kOk].enabled);
    EXPECT_TRUE(s[kCancel].enabled);
}

TEST(DialogProperty, RulesHoldAfterEveryActionAndOkRecordsWhatWasShown) {
    constexpr uint32_t kSeeds = 3000;
    const int16_t ids[] = {1, 3, 3, 5, 5, 6, 7, 7, 8, 8, 9, 9, 4, -1, 10};
    std::size_t oks = 0, refused = 0;
    for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
        std::mt19937 rng(seed);
        Expect e;
        const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 40)(rng);
        std::size_t step = 0;
        CallbackUser user([&](const PtxDialogView& view, PtxDialogAction& a) {
            const Snapshot s = snapshot(view);
            if (e.pendingOk) {
                // OK did not end the dialog: only a refused number does that,
                // and then with one message and the focus in the field.
                e.pendingOk = false;
                const auto n = meaning(e.atOk[kField].text);
                EXPECT_TRUE(e.atOk[kSpaces].checked) << "seed " << seed;
                EXPECT_FALSE(n && *n >= 3 && *n <= 79) << "seed " << seed;
                e.messages.push_back(!n ? kInvalid : *n < 3 ? kTooFew : kTooMany);
                EXPECT_TRUE(s[kField].focused) << "seed " << seed;
                ++refused;
            }
            check_rules(s, e, seed, step);
            e.focusField = false;
            if (step++ >= length) return false;
            if (std::uniform_int_distribution<int>(0, 3)(rng) == 0) {
                const Typed& t = kTexts[std::uniform_int_distribution<std::size_t>(0, std::size(kTexts) - 1)(rng)];
                a = type(kField, t.text);
                if (s[kField].enabled) e.field = t.text;
                return true;
            }
            const int16_t id = ids[std::uniform_int_distribution<std::size_t>(0, std::size(ids) - 1)(rng)];
            a = click(id);
            if (id == kSpaces && s[kSpaces].enabled && !s[kSpaces].checked) e.focusField = true;
            if (id == kOk) {
                e.pendingOk = true;
                e.atOk = s;
            }
            return true;
        });
        const DialogRun r = run_setup(user.user());
        ASSERT_TRUE(r.heapRestored) << "seed " << seed;
        std::vector<std::string> shown;
        for (const Shown& m : user.shown) {
            EXPECT_EQ(m.caption, kCaption);
            EXPECT_EQ(m.style, 0x1030);
            shown.push_back(m.text);
        }
        if (r.result == 1) {
            ASSERT_TRUE(e.pendingOk) << "seed " << seed << ": ended with 1 but OK was not the last action";
            ++oks;
            const Snapshot& s = e.atOk;
            const auto n = meaning(s[kField].text);
            const bool spaces = s[kSpaces].checked;
            // Packed fields are read through locals.
            const int strip = r.state.bStripCR, tables = r.state.bTablesLists, mono = r.state.bMonoSpace,
                      withTab = r.state.bSpacesWithTab, nbr = r.state.nbrSpaces, doInit = r.state.doInit;
            EXPECT_EQ(strip, s[kStripCR].checked) << "seed " << seed;
            EXPECT_EQ(tables, s[kStripCR].checked && s[kTables].checked) << "seed " << seed;
            EXPECT_EQ(mono, s[kMono].checked) << "seed " << seed;
            EXPECT_EQ(withTab, spaces ? 1 : 0) << "seed " << seed;
            EXPECT_EQ(nbr, spaces ? *n : 0) << "seed " << seed;
            EXPECT_EQ(doInit, 1);
        } else {
            EXPECT_EQ(r.result, 0) << "seed " << seed;
            EXPECT_EQ(r.state.bStripCR | r.state.bTablesLists | r.state.bMonoSpace | r.state.bSpacesWithTab |
                          r.state.nbrSpaces | r.state.doInit,
                      0)
                << "seed " << seed;
        }
        EXPECT_EQ(shown, e.messages) << "seed " << seed;
        if (::testing::Test::HasFailure()) break;
    }
    // The walk reached both endings often enough to mean something.
    EXPECT_GT(oks, kSeeds / 10);
    EXPECT_GT(refused, kSeeds / 20);
}

}  // namespace
