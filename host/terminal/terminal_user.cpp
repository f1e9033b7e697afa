#include "terminal/terminal_user.h"

#include <curses.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <stdexcept>

#include "import/ansi_text.h"
#include "cli/conversion_options.h"
#include "terminal/terminal_type.h"

namespace ptx::host {

namespace {

// Window and control styles the drawing depends on.
constexpr uint32_t kWsTabStop = 0x00010000u;
constexpr uint32_t kWsDisabled = 0x08000000u;
constexpr uint32_t kTypeMask = 0x0Fu;
constexpr uint32_t kBsPushButton = 0x0u;
constexpr uint32_t kBsDefPushButton = 0x1u;
constexpr uint32_t kBsCheckBox = 0x2u;
constexpr uint32_t kBsAutoCheckBox = 0x3u;
constexpr uint32_t kSsBlackRect = 0x4u;
constexpr int kIdCancel = 2;

// Dialog units to character cells. A cell of the system font is about 4 by
// 8 units, but the texts of a check box then run into the buttons beside
// them; 3.5 by 7 keeps every text whole, spaces the check boxes two rows
// apart, and still puts the number field over the blanks of "Replace    or
// more spaces with a tab".
int du_to_col(int x) { return (x * 2 + 3) / 7; }
int du_to_row(int y) { return (y + 3) / 7; }

bool is_check_box(const PtxControlView& c) {
    const uint32_t t = c.style & kTypeMask;
    return c.classId == PTX_CLASS_BUTTON && (t == kBsCheckBox || t == kBsAutoCheckBox);
}
bool is_push_button(const PtxControlView& c) {
    const uint32_t t = c.style & kTypeMask;
    return c.classId == PTX_CLASS_BUTTON && (t == kBsPushButton || t == kBsDefPushButton);
}
bool takes_focus(const PtxControlView& c) { return c.classId != PTX_CLASS_STATIC && c.enabled; }

std::string to_utf8(const char* ansi) { return ansi_to_utf8(ansi != nullptr ? ansi : ""); }

// Lines of a message text: CR LF ends a line, tabs go to the next multiple
// of eight columns.
std::vector<std::string> message_lines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') continue;
        if (c == '\n') {
            lines.emplace_back();
        } else if (c == '\t') {
            do lines.back().push_back(' ');
            while (lines.back().size() % 8 != 0);
        } else {
            lines.back().push_back(c);
        }
    }
    return lines;
}

// Display width of UTF-8 text, one column per character.
int width_of(const std::string& utf8) {
    int n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

// Lines no wider than width: broken at blanks, long words (paths) cut.
std::vector<std::string> wrap_lines(const std::vector<std::string>& lines, int width) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
        std::u32string rest = decode_utf8_lossy(line);
        do {
            std::size_t cut = rest.size();
            if (cut > static_cast<std::size_t>(width)) {
                cut = rest.rfind(U' ', static_cast<std::size_t>(width));
                if (cut == std::u32string::npos || cut == 0) cut = static_cast<std::size_t>(width);
            }
            std::string piece;
            for (std::size_t i = 0; i < cut; ++i) append_utf8(piece, rest[i]);
            out.push_back(piece);
            rest.erase(0, cut);
            if (!rest.empty() && rest.front() == U' ') rest.erase(0, 1);
        } while (!rest.empty());
    }
    return out;
}

struct Rect {
    int row = 0, col = 0, width = 0;
    bool contains(int r, int c) const { return r == row && c >= col && c < col + width; }
};

}  // namespace

// The terminal in curses mode for as long as this object lives.
class TerminalScreen {
public:
    TerminalScreen() {
        std::setlocale(LC_CTYPE, "");
        // newterm, unlike initscr, lets a terminal it does not know be
        // reported instead of ending the program.
        if (terminal_type_known()) screen_ = newterm(nullptr, stdout, stdin);
        if (screen_ == nullptr) {
            const char* term = std::getenv("TERM");
            throw std::runtime_error(std::string("cannot show the options dialog on this terminal (TERM=") +
                                     (term != nullptr ? term : "") + "); give the options on the command line");
        }
        raw();  // Ctrl-C is the dialog's Cancel, not the end of the program
        noecho();
        keypad(stdscr, TRUE);
        set_escdelay(25);
        mousemask(BUTTON1_PRESSED | BUTTON1_CLICKED, nullptr);
        mouseinterval(0);
        if (has_colors()) {
            start_color();
            use_default_colors();
        }
    }
    ~TerminalScreen() {
        mousemask(0, nullptr);
        endwin();
        delscreen(screen_);
    }
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

private:
    SCREEN* screen_ = nullptr;
};

namespace {

// A framed box in the middle of the screen.
struct Frame {
    int top = 0, left = 0, height = 0, width = 0;

    static Frame centred(int height, int width) {
        Frame f;
        f.height = height;
        f.width = width;
        f.top = std::max(0, (LINES - height) / 2);
        f.left = std::max(0, (COLS - width) / 2);
        return f;
    }

    void draw(const std::string& caption) const {
        for (int r = 0; r < height; ++r) mvhline(top + r, left, ' ', width);
        mvaddch(top, left, ACS_ULCORNER);
        mvhline(top, left + 1, ACS_HLINE, width - 2);
        mvaddch(top, left + width - 1, ACS_URCORNER);
        mvvline(top + 1, left, ACS_VLINE, height - 2);
        mvvline(top + 1, left + width - 1, ACS_VLINE, height - 2);
        mvaddch(top + height - 1, left, ACS_LLCORNER);
        mvhline(top + height - 1, left + 1, ACS_HLINE, width - 2);
        mvaddch(top + height - 1, left + width - 1, ACS_LRCORNER);
        if (!caption.empty()) {
            const std::string title = " " + caption + " ";
            mvaddstr(top, left + std::max(1, (width - width_of(title)) / 2), title.c_str());
        }
    }
};

// A row of push buttons at the foot of a message box.
struct ButtonRow {
    std::vector<std::pair<int, std::string>> buttons;  // id, label
    std::vector<Rect> rects;

    void draw(int row, int left, int width, std::size_t focus) {
        int total = 0;
        for (const auto& b : buttons) total += width_of(b.second) + 6;
        int col = left + std::max(1, (width - total) / 2);
        rects.clear();
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const std::string label = "[ " + buttons[i].second + " ]";
            if (i == focus) attron(A_REVERSE);
            mvaddstr(row, col, label.c_str());
            if (i == focus) attroff(A_REVERSE);
            rects.push_back({row, col, width_of(label)});
            col += width_of(label) + 2;
        }
    }
};

// Shows a box with caption, text and buttons; returns the id chosen.
// escape: the id that Esc chooses.
int run_box(const std::string& caption, const std::string& utf8Text, ButtonRow row, int escape) {
    const auto lines = wrap_lines(message_lines(utf8Text), std::max(20, COLS - 12));
    int textWidth = 0;
    for (const auto& l : lines) textWidth = std::max(textWidth, width_of(l));
    int buttonsWidth = 0;
    for (const auto& b : row.buttons) buttonsWidth += width_of(b.second) + 6;
    const int width = std::max({textWidth + 10, buttonsWidth + 4, width_of(caption) + 6});
    const int height = static_cast<int>(lines.size()) + 6;
    std::size_t focus = 0;
    for (;;) {
        const Frame f = Frame::centred(height, width);
        f.draw(caption);
        attron(A_BOLD);
        mvaddstr(f.top + 2, f.left + 2, "/!\\");
        attroff(A_BOLD);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            mvaddstr(f.top + 2 + static_cast<int>(i), f.left + 7, lines[i].c_str());
        }
        row.draw(f.top + height - 2, f.left, width, focus);
        curs_set(0);
        refresh();
        const int key = getch();
        switch (key) {
        case '\n':
        case '\r':
        case KEY_ENTER:
        case ' ':
            return row.buttons[focus].first;
        case 27:
        case 3:  // Ctrl-C
            return escape;
        case '\t':
        case KEY_RIGHT:
        case KEY_DOWN:
            focus = (focus + 1) % row.buttons.size();
            break;
        case KEY_BTAB:
        case KEY_LEFT:
        case KEY_UP:
            focus = (focus + row.buttons.size() - 1) % row.buttons.size();
            break;
        case KEY_MOUSE: {
            MEVENT ev{};
            if (getmouse(&ev) != OK) break;
            for (std::size_t i = 0; i < row.rects.size(); ++i) {
                if (row.rects[i].contains(ev.y, ev.x)) return row.buttons[i].first;
            }
            break;
        }
        default:
            break;
        }
    }
}

struct Layout {
    Frame frame;
    std::vector<Rect> rects;  // per control, screen cells
};

Layout lay_out(const PtxDialogView& view) {
    Layout l;
    l.frame = Frame::centred(du_to_row(view.cy) + 2, du_to_col(view.cx) + 2);
    for (uint16_t i = 0; i < view.count; ++i) {
        const PtxControlView& c = view.controls[i];
        Rect r;
        r.row = l.frame.top + 1 + du_to_row(c.y);
        r.col = l.frame.left + 1 + du_to_col(c.x);
        r.width = std::max(1, du_to_col(c.cx));
        if (is_check_box(c)) r.width = std::max(r.width, 4 + width_of(to_utf8(c.text)));
        if (c.classId == PTX_CLASS_EDIT) {
            // The field stands over the blanks its box leaves for it, a blank
            // away from the word before it.
            r.col += 1;
            r.width = std::max(2, r.width - 1);
        }
        l.rects.push_back(r);
    }
    return l;
}

void draw_dialog(const PtxDialogView& view, const Layout& l) {
    l.frame.draw("");
    int cursorRow = -1, cursorCol = -1;
    for (uint16_t i = 0; i < view.count; ++i) {
        const PtxControlView& c = view.controls[i];
        const Rect& r = l.rects[i];
        const std::string text = to_utf8(c.text);
        const bool disabled = !c.enabled || (c.style & kWsDisabled) != 0;
        attr_t attrs = disabled ? A_DIM : A_NORMAL;
        if (c.classId == PTX_CLASS_STATIC) {
            if ((c.style & kTypeMask) == kSsBlackRect) {
                mvhline(r.row, r.col, ACS_HLINE, r.width);
            } else {
                attron(A_BOLD);
                mvaddstr(r.row, r.col, text.c_str());
                attroff(A_BOLD);
            }
        } else if (is_check_box(c)) {
            attron(attrs);
            mvaddstr(r.row, r.col, c.checked ? "[x] " : "[ ] ");
            if (c.focused) attron(A_REVERSE);
            addstr(text.c_str());
            if (c.focused) attroff(A_REVERSE);
            attroff(attrs);
        } else if (is_push_button(c)) {
            const bool isDefault = (c.style & kTypeMask) == kBsDefPushButton;
            std::string label = isDefault ? "< " + text + " >" : "[ " + text + " ]";
            const int pad = std::max(0, (r.width - width_of(label)) / 2);
            if (c.focused) attrs |= A_REVERSE;
            if (isDefault) attrs |= A_BOLD;
            attron(attrs);
            mvaddstr(r.row, r.col + pad, label.c_str());
            attroff(attrs);
        } else if (c.classId == PTX_CLASS_EDIT) {
            // A longer number widens the field a little, then scrolls.
            const int col = r.col;
            const int w = std::max(r.width, std::min(width_of(text), 3));
            std::string shown = text;
            if (width_of(shown) > w) shown = shown.substr(shown.size() - static_cast<std::size_t>(w));
            attrs |= c.focused ? A_REVERSE : A_UNDERLINE;
            attron(attrs);
            mvhline(r.row, col, ' ', w);
            mvaddstr(r.row, col, shown.c_str());
            attroff(attrs);
            if (c.focused) {
                cursorRow = r.row;
                cursorCol = col + std::min(width_of(shown), w - 1);
            }
        }
    }
    if (cursorRow >= 0) {
        curs_set(1);
        move(cursorRow, cursorCol);
    } else {
        curs_set(0);
    }
    refresh();
}

// The next control that takes the focus from index `from`, stepping by
// `step`; only tab stops when tabStops is set.
int step_focus(const PtxDialogView& view, int from, int step, bool tabStops) {
    const int n = view.count;
    for (int k = 1; k <= n; ++k) {
        const int i = ((from + step * k) % n + n) % n;
        const PtxControlView& c = view.controls[i];
        if (takes_focus(c) && (!tabStops || (c.style & kWsTabStop) != 0)) return i;
    }
    return -1;
}

int focused_index(const PtxDialogView& view) {
    for (uint16_t i = 0; i < view.count; ++i) {
        if (view.controls[i].focused) return i;
    }
    return -1;
}

int default_button(const PtxDialogView& view) {
    for (uint16_t i = 0; i < view.count; ++i) {
        const PtxControlView& c = view.controls[i];
        if (c.classId == PTX_CLASS_BUTTON && (c.style & kTypeMask) == kBsDefPushButton) return c.id;
    }
    return kIdOk;
}

bool has_control(const PtxDialogView& view, int id) {
    for (uint16_t i = 0; i < view.count; ++i) {
        if (view.controls[i].id == id) return true;
    }
    return false;
}

// The actions that bring a fresh dialog to the state of this one.
std::vector<ScriptAction> actions_for(const PtxDialogView& view) {
    auto checked = [&](int id) {
        for (uint16_t i = 0; i < view.count; ++i) {
            if (view.controls[i].id == id) return view.controls[i].checked != 0;
        }
        return false;
    };
    auto text = [&](int id) {
        for (uint16_t i = 0; i < view.count; ++i) {
            if (view.controls[i].id == id && view.controls[i].text != nullptr) return std::string(view.controls[i].text);
        }
        return std::string();
    };
    std::vector<ScriptAction> a;
    auto click = [&a](int id) { a.push_back({ScriptAction::Kind::Click, id, {}}); };
    if (checked(kIdStripCr)) click(kIdStripCr);
    if (checked(kIdKeepTables)) click(kIdKeepTables);
    if (checked(kIdSpaces)) {
        click(kIdSpaces);
        a.push_back({ScriptAction::Kind::Type, kIdSpacesField, text(kIdSpacesField)});
    }
    if (checked(kIdMono)) click(kIdMono);
    click(kIdOk);
    return a;
}

void set_action(PtxDialogAction* action, uint16_t kind, int id, const std::string& text = {}) {
    *action = PtxDialogAction{};
    action->kind = kind;
    action->id = static_cast<int16_t>(id);
    std::strncpy(action->text, text.c_str(), PTX_ACTION_TEXT_MAX - 1);
}

}  // namespace

TerminalDialog::TerminalDialog() {
    user_.ctx = this;
    user_.nextAction = &TerminalDialog::next_action;
    user_.messageBox = &TerminalDialog::message_box;
}

TerminalDialog::~TerminalDialog() = default;

const PtxUser* TerminalDialog::begin_import() {
    messages_.clear();
    pendingOk_.reset();
    return &user_;
}

PtxFilePrompt TerminalDialog::file_prompt() { return &TerminalDialog::prompt; }

void TerminalDialog::naming(const std::string& display, const std::string& ansi) {
    displayName_ = display;
    ansiName_ = ansi;
}

void TerminalDialog::end_import() {
    if (pendingOk_) accepted_ = pendingOk_;
    pendingOk_.reset();
    screen_.reset();
}

// The callbacks run inside the filter: nothing may be thrown through it.
int TerminalDialog::next_action(void* ctx, const PtxDialogView* view, PtxDialogAction* action) {
    try {
        return static_cast<TerminalDialog*>(ctx)->on_next_action(*view, action);
    } catch (const std::exception& e) {
        std::cerr << "plaintx: " << e.what() << "\n";
        return 0;
    }
}

int TerminalDialog::message_box(void* ctx, const char* caption, const char* text, uint16_t style) {
    try {
        return static_cast<TerminalDialog*>(ctx)->on_message_box(caption, text, style);
    } catch (const std::exception& e) {
        std::cerr << "plaintx: " << e.what() << "\n";
        return PTX_IDOK;
    }
}

int TerminalDialog::prompt(void* ctx, const char* text, const char* fileName) {
    try {
        return static_cast<TerminalDialog*>(ctx)->on_prompt(text, fileName);
    } catch (const std::exception& e) {
        std::cerr << "plaintx: " << e.what() << "\n";
        return PTX_IDCANCEL;
    }
}

int TerminalDialog::on_next_action(const PtxDialogView& view, PtxDialogAction* action) {
    // Asked again: the last OK, if any, did not end the dialog.
    pendingOk_.reset();
    if (!screen_) screen_ = std::make_unique<TerminalScreen>();
    for (;;) {
        clear();
        const Layout layout = lay_out(view);
        draw_dialog(view, layout);
        const int focus = focused_index(view);
        const PtxControlView* fc = focus >= 0 ? &view.controls[focus] : nullptr;
        const int key = getch();

        auto click = [&](int id) {
            set_action(action, PTX_ACTION_CLICK, id);
            if (id == kIdOk) pendingOk_ = actions_for(view);
            return 1;
        };
        auto move_focus = [&](int step, bool tabStops) {
            const int to = step_focus(view, focus < 0 ? (step > 0 ? -1 : 0) : focus, step, tabStops);
            if (to < 0 || to == focus) return 0;
            set_action(action, PTX_ACTION_FOCUS, view.controls[to].id);
            return 1;
        };

        switch (key) {
        case '\t':
            if (move_focus(+1, true)) return 1;
            break;
        case KEY_BTAB:
            if (move_focus(-1, true)) return 1;
            break;
        case KEY_DOWN:
        case KEY_RIGHT:
            if (move_focus(+1, false)) return 1;
            break;
        case KEY_UP:
        case KEY_LEFT:
            if (move_focus(-1, false)) return 1;
            break;
        case '\n':
        case '\r':
        case KEY_ENTER:
            if (fc != nullptr && is_push_button(*fc)) return click(fc->id);
            return click(default_button(view));
        case 27:
        case 3:  // Ctrl-C
            if (has_control(view, kIdCancel)) return click(kIdCancel);
            return 0;
        case KEY_MOUSE: {
            MEVENT ev{};
            if (getmouse(&ev) != OK) break;
            // Later controls lie on top of earlier ones (the field on its box).
            for (int i = view.count - 1; i >= 0; --i) {
                const PtxControlView& c = view.controls[i];
                if (c.classId == PTX_CLASS_STATIC || !layout.rects[i].contains(ev.y, ev.x)) continue;
                if (!c.enabled) break;  // a disabled control takes no click
                if (c.classId == PTX_CLASS_EDIT) {
                    if (c.focused) break;
                    set_action(action, PTX_ACTION_FOCUS, c.id);
                    return 1;
                }
                return click(c.id);
            }
            break;
        }
        case KEY_RESIZE:
            break;
        default:
            if (fc != nullptr && fc->classId == PTX_CLASS_EDIT) {
                std::string text = fc->text != nullptr ? fc->text : "";
                if (key == KEY_BACKSPACE || key == 127 || key == 8) {
                    if (text.empty()) break;
                    text.pop_back();
                } else if (key == KEY_DC || key == 21) {  // Delete, Ctrl-U
                    text.clear();
                } else if (key >= 0x20 && key < 0x7F) {
                    if (text.size() + 1 >= PTX_ACTION_TEXT_MAX) break;
                    text.push_back(static_cast<char>(key));
                } else {
                    break;
                }
                set_action(action, PTX_ACTION_TYPE, fc->id, text);
                return 1;
            }
            if (key == ' ' && fc != nullptr) return click(fc->id);
            break;
        }
    }
}

int TerminalDialog::on_message_box(const char* caption, const char* text, uint16_t style) {
    messages_.push_back({caption != nullptr ? caption : "", text != nullptr ? text : ""});
    const bool created = !screen_;
    if (created) screen_ = std::make_unique<TerminalScreen>();
    ButtonRow row;
    int escape = PTX_IDOK;
    if ((style & 0x000Fu) == PTX_MB_RETRYCANCEL) {
        row.buttons = {{PTX_IDRETRY, "Retry"}, {PTX_IDCANCEL, "Cancel"}};
        escape = PTX_IDCANCEL;
    } else {
        row.buttons = {{PTX_IDOK, "OK"}};
    }
    const int answer = run_box(to_utf8(caption), to_utf8(text), row, escape);
    if (created) screen_.reset();
    return answer;
}

int TerminalDialog::on_prompt(const char* text, const char* fileName) {
    std::string message = to_utf8(text);
    // The filter may know the file by a name this program arranged for it;
    // the person knows it by their own.
    if (fileName != nullptr && !ansiName_.empty()) {
        const std::string arranged = to_utf8(ansiName_.c_str());
        for (std::size_t at = message.find(arranged); at != std::string::npos;
             at = message.find(arranged, at + displayName_.size())) {
            message.replace(at, arranged.size(), displayName_);
        }
    }
    const bool created = !screen_;
    if (created) screen_ = std::make_unique<TerminalScreen>();
    ButtonRow row;
    row.buttons = {{PTX_IDRETRY, "Retry"}, {PTX_IDCANCEL, "Cancel"}};
    const int answer = run_box("plaintx", message, row, PTX_IDCANCEL);
    if (created) screen_.reset();
    return answer;
}

}  // namespace ptx::host
