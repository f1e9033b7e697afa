// The options dialog under random clicks, typing and focus moves. The input
// is a list of actions, two bytes each (a TYPE takes its text from the bytes
// that follow); when it runs out the user has nothing more to do and the
// dialog is cancelled.
//
// Between any two actions the dialog must show what a model of its rules
// says: box 8 checked and enabled exactly when none of boxes 3, 5 and 7 is;
// box 9 enabled only while box 3 is checked and unchecked whenever box 3 is
// not; field 6 enabled only while box 5 is checked, keeping its text while
// disabled; the focus in field 6 after box 5 is checked or a number is
// refused. Refusals show the right message. An OK that is accepted records
// exactly what the boxes showed, Cancel records nothing, and the dialog's
// selection record goes back to the heap. Any breach aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "options_dialog.h"
#include "local_heap.h"
#include "plaintx.h"
#include "support/import_run.h"

namespace {

constexpr const char* kCaption = "Ascii import filter";
constexpr const char* kTooFew = "Number of spaces must be greater \r\n\t than 2.";
constexpr const char* kTooMany = "Number of spaces must be less than 80.";
constexpr const char* kInvalid = "Number of spaces invalid.";
constexpr int kMaxActions = 4096;

// The dialog as its rules say it must look.
struct Model {
    bool checked[10] = {};
    bool enabled[10] = {};
    std::string field = "3";
    bool ended = false;
    bool ok = false;
    // What an accepted OK recorded.
    bool strip = false, tables = false, mono = false, spaces = false;
    uint16_t nbr = 0;
    bool focusInField = false;     // the next view must show the focus in field 6
    std::string expectMessage;     // the message box the last OK must raise
    bool numberUnsure = false;     // the field's text is one the model does not judge

    Model() {
        for (int id : {1, 2, 3, 5, 7, 8}) enabled[id] = true;
        checked[8] = true;
    }
    void no_conversion_rule() {
        if (!checked[3] && !checked[5] && !checked[7]) {
            enabled[8] = true;
            checked[8] = true;
        }
    }
    void drop_box8() {
        checked[8] = false;
        enabled[8] = false;
    }
};

// 0..65535 when the text is plainly a number, -1 when plainly not, -2 when
// the rules leave it to the platform (blanks or signs around digits).
long judge_number(const std::string& text) {
    if (text.empty()) return -1;
    bool digitsOnly = true;
    bool plainlyNot = false;
    for (char c : text) {
        if (c < '0' || c > '9') {
            digitsOnly = false;
            if (c != ' ' && c != '+' && c != '-' && c != '\t') plainlyNot = true;
        }
    }
    if (plainlyNot) return -1;
    if (!digitsOnly) return -2;
    long v = 0;
    for (char c : text) {
        v = v * 10 + (c - '0');
        if (v > 65535) return -1;
    }
    return v;
}

struct Fuzz {
    Fuzz(const uint8_t* d, std::size_t n) : data(d), size(n) {}
    const uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
    Model model;
    int actions = 0;
    std::string failure;

    bool take(uint8_t& b) {
        if (pos >= size) return false;
        b = data[pos++];
        return true;
    }
    void fail(const std::string& what) {
        if (failure.empty()) failure = what + " (after " + std::to_string(actions) + " actions)";
    }
};

const PtxControlView* find(const PtxDialogView* v, int id) {
    for (uint16_t i = 0; i < v->count; ++i)
        if (v->controls[i].id == id) return &v->controls[i];
    return nullptr;
}

void check_view(Fuzz& f, const PtxDialogView* v) {
    Model& m = f.model;
    for (int id : {1, 2, 3, 5, 6, 7, 8, 9}) {
        const PtxControlView* c = find(v, id);
        if (!c) return f.fail("control " + std::to_string(id) + " missing from the view");
        if (id != 1 && id != 2 && id != 6 && bool(c->checked) != m.checked[id])
            f.fail("box " + std::to_string(id) + (c->checked ? " checked" : " unchecked") + ", the rules say otherwise");
        if (bool(c->enabled) != m.enabled[id])
            f.fail("control " + std::to_string(id) + (c->enabled ? " enabled" : " disabled") +
                   ", the rules say otherwise");
    }
    const PtxControlView* field = find(v, 6);
    const PtxControlView* b3 = find(v, 3);
    const PtxControlView* b5 = find(v, 5);
    const PtxControlView* b7 = find(v, 7);
    const PtxControlView* b8 = find(v, 8);
    const PtxControlView* b9 = find(v, 9);
    // The three rules, read off the view alone.
    const bool none = !b3->checked && !b5->checked && !b7->checked;
    if (bool(b8->checked) != none || bool(b8->enabled) != none) f.fail("box 8 breaks its rule");
    if (!b3->checked && (b9->enabled || b9->checked)) f.fail("box 9 enabled or checked without box 3");
    if (!b5->checked && field->enabled) f.fail("field 6 enabled without box 5");
    if (std::string(field->text ? field->text : "") != m.field)
        f.fail("field 6 shows \"" + std::string(field->text ? field->text : "") + "\", not \"" + m.field + "\"");
    if (m.focusInField && !field->focused) f.fail("the focus is not in field 6");
    m.focusInField = false;
    if (!m.expectMessage.empty() && !m.numberUnsure) f.fail("no message box for a refused number");
    m.expectMessage.clear();
    m.numberUnsure = false;
}

void click(Model& m, int id) {
    if (id < 0 || id > 9 || !m.enabled[id] || id == 4) return;
    switch (id) {
        case 1: {
            if (m.checked[5]) {
                const long n = judge_number(m.field);
                if (n == -2) {
                    m.numberUnsure = true;
                    m.expectMessage = "?";
                    return;  // judged when the dialog answers
                }
                if (n == -1) {
                    m.expectMessage = kInvalid;
                    m.focusInField = true;
                    return;
                }
                if (n < 3 || n >= 80) {
                    m.expectMessage = n < 3 ? kTooFew : kTooMany;
                    m.focusInField = true;
                    return;
                }
                m.spaces = true;
                m.nbr = static_cast<uint16_t>(n);
            }
            m.strip = m.checked[3];
            m.tables = m.checked[3] && m.checked[9];
            m.mono = m.checked[7];
            m.ended = true;
            m.ok = true;
            return;
        }
        case 2: m.ended = true; return;
        case 3:
            m.checked[3] = !m.checked[3];
            if (m.checked[3]) {
                m.enabled[9] = true;
            } else {
                m.checked[9] = false;
                m.enabled[9] = false;
            }
            m.drop_box8();
            break;
        case 5:
            m.checked[5] = !m.checked[5];
            if (m.checked[5]) {
                m.enabled[6] = true;
                m.focusInField = true;
            } else {
                m.enabled[6] = false;
            }
            m.drop_box8();
            break;
        case 6: break;
        case 7:
            m.checked[7] = !m.checked[7];
            m.drop_box8();
            break;
        case 8:
            m.checked[8] = !m.checked[8];
            m.checked[3] = m.checked[9] = m.checked[5] = m.checked[7] = false;
            m.enabled[9] = false;
            m.enabled[8] = true;
            break;
        case 9:
            m.checked[9] = !m.checked[9];
            m.drop_box8();
            break;
    }
    m.no_conversion_rule();
}

int next_action(void* ctx, const PtxDialogView* view, PtxDialogAction* action) {
    Fuzz& f = *static_cast<Fuzz*>(ctx);
    check_view(f, view);
    if (!f.failure.empty() || f.model.ended || f.actions >= kMaxActions) return 0;
    uint8_t op, arg;
    if (!f.take(op) || !f.take(arg)) return 0;
    static const int kIds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, -1, 0, 100};
    std::memset(action, 0, sizeof *action);
    ++f.actions;
    switch (op % 4) {
        case 0:
        case 1:
            action->kind = PTX_ACTION_CLICK;
            action->id = static_cast<int16_t>(kIds[arg % 12]);
            // Ending the dialog is rarer than changing it.
            if ((action->id == 1 || action->id == 2) && op % 4 == 1) action->id = 3;
            click(f.model, action->id);
            return 1;
        case 2: {
            action->kind = PTX_ACTION_TYPE;
            action->id = 6;
            static const char kChars[] = "0123456789 +-a";
            const std::size_t len = arg % 8;
            std::string text;
            for (std::size_t i = 0; i < len; ++i) {
                uint8_t c;
                if (!f.take(c)) break;
                text.push_back(c < 224 ? kChars[c % 14] : static_cast<char>(c - 223));
            }
            std::memcpy(action->text, text.c_str(), text.size() + 1);
            if (f.model.enabled[6]) f.model.field = text;
            return 1;
        }
        default:
            action->kind = PTX_ACTION_FOCUS;
            action->id = static_cast<int16_t>(kIds[arg % 12]);
            return 1;
    }
}

int message_box(void* ctx, const char* caption, const char* text, uint16_t style) {
    Fuzz& f = *static_cast<Fuzz*>(ctx);
    Model& m = f.model;
    if (std::strcmp(caption, kCaption) != 0) f.fail(std::string("message box caption \"") + caption + "\"");
    if (style != (PTX_MB_OK | PTX_MB_ICONEXCLAMATION | PTX_MB_SYSTEMMODAL))
        f.fail("message box style " + std::to_string(style));
    if (m.numberUnsure) {
        // The platform judged the text; the message must still be one of the three.
        if (std::strcmp(text, kInvalid) != 0 && std::strcmp(text, kTooFew) != 0 && std::strcmp(text, kTooMany) != 0)
            f.fail(std::string("unknown message \"") + text + "\"");
        m.numberUnsure = false;
        m.focusInField = true;
    } else if (m.expectMessage.empty()) {
        f.fail(std::string("unexpected message \"") + text + "\"");
    } else if (m.expectMessage != text) {
        f.fail(std::string("message \"") + text + "\", not \"" + m.expectMessage + "\"");
    }
    m.expectMessage.clear();
    return PTX_IDOK;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ptx::test::ensure_module_started();
    Fuzz f(data, size);
    PtxUser user{&f, &next_action, &message_box};
    ptxplat_set_user(&user);
    const ptx::plat::LocalHeapStats before = ptx::plat::local_heap_stats();
    auto state = std::make_unique<ImportState>();
    std::memset(state.get(), 0, sizeof(ImportState));
    const int16_t result = SetupDialog(state.get());
    ptxplat_set_user(nullptr);
    const ptx::plat::LocalHeapStats after = ptx::plat::local_heap_stats();

    const Model& m = f.model;
    if (after.usedBlocks != before.usedBlocks || after.freeBytes != before.freeBytes)
        f.fail("the dialog left memory on the local heap");
    if (m.numberUnsure && result == 1) {
        // An OK on a text the model left open was accepted: it must have held a number in range.
    } else if (result == 1 && !(m.ended && m.ok)) {
        f.fail("the dialog ended with OK where the model did not");
    } else if (result != 1 && m.ended && m.ok) {
        f.fail("the model accepted OK, the dialog returned " + std::to_string(result));
    }
    const ImportState& s = *state;
    const int16_t doInit = s.doInit, strip = s.bStripCR, tables = s.bTablesLists, mono = s.bMonoSpace;
    const int16_t spaces = s.bSpacesWithTab, nbr = s.nbrSpaces;
    if (result == 1) {
        if (doInit != 1) f.fail("OK without the preamble armed");
        if (m.ended && m.ok) {
            if (strip != m.strip || tables != m.tables || mono != m.mono || spaces != m.spaces || nbr != m.nbr)
                f.fail("OK recorded other options than the boxes showed");
        } else if (spaces != 1 || nbr < 3 || nbr > 79) {
            f.fail("OK accepted a number out of range: " + std::to_string(nbr));
        }
    } else if (doInit || strip || tables || mono || spaces || nbr) {
        f.fail("a dialog that did not end with OK changed the import's options");
    }
    if (!f.failure.empty()) {
        std::fprintf(stderr, "fuzz_dialog: %s\n", f.failure.c_str());
        std::abort();
    }
    return 0;
}
