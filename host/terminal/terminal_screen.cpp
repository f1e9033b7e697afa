/*
 * Holds the terminal in curses mode for the life of one object, draws dialogs and message boxes on
 * it and turns key codes and mouse reports into input events. The constructor records the modes,
 * starts curses, arms the signal restore and then publishes itself through gCurrent; the
 * destructor takes these steps back. Drawing puts controls where a layout made elsewhere says, so
 * view and layout have to belong together. read hands out queued mouse events before it asks
 * curses for more. run_message_box ties drawing and reading into a loop until a button is chosen.
 */
#include "terminal/terminal_screen.h"

#include <curses.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <stdexcept>

#include "import/ansi_text.h"
#include "terminal/box_input.h"
#include "terminal/control_kind.h"
#include "terminal/terminal_type.h"

namespace ptx::host {

namespace {

// A capability's string, or nothing when the terminal has none.
std::string capability(const char* name) {
    const char* s = tigetstr(name);
    // tigetstr gives null for a capability the terminal lacks and -1 for a name that is no string
    // capability; both become an empty string.
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
    return s;
}

// Blanks the whole rectangle first, so nothing beneath shows through, then draws the edges two
// cells short to leave room for the corners.
void draw_frame(const Frame& f, const std::string& caption) {
    for (int r = 0; r < f.height; ++r) mvhline(f.top + r, f.left, ' ', f.width);
    mvaddch(f.top, f.left, ACS_ULCORNER);
    mvhline(f.top, f.left + 1, ACS_HLINE, f.width - 2);
    mvaddch(f.top, f.left + f.width - 1, ACS_URCORNER);
    mvvline(f.top + 1, f.left, ACS_VLINE, f.height - 2);
    mvvline(f.top + 1, f.left + f.width - 1, ACS_VLINE, f.height - 2);
    mvaddch(f.top + f.height - 1, f.left, ACS_LLCORNER);
    mvhline(f.top + f.height - 1, f.left + 1, ACS_HLINE, f.width - 2);
    mvaddch(f.top + f.height - 1, f.left + f.width - 1, ACS_LRCORNER);
    if (!caption.empty()) {
        const std::string title = " " + caption + " ";
        // Centred on the top edge but never over the corner: "plaintx" with its spaces takes 9
        // columns, so in a frame 40 wide it starts (40 - 9) / 2 = 15 columns in.
        mvaddstr(f.top, f.left + std::max(1, (f.width - width_of(title)) / 2), title.c_str());
    }
}

std::string text_of(const PtxControlView& c) { return ansi_to_utf8(c.text != nullptr ? c.text : ""); }

// The first `width` characters of UTF-8 text.
std::string first_columns(const std::string& utf8, int width) {
    // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut never splits
    // one. For "né!" and width 2 the loop stops at "!" with end = 3, and three bytes are kept.
    std::size_t end = 0;
    for (int n = 0; end < utf8.size(); ++end) {
        if ((static_cast<unsigned char>(utf8[end]) & 0xC0) != 0x80 && n++ == width) break;
    }
    return utf8.substr(0, end);
}

TerminalScreen* gCurrent = nullptr;

}  // namespace

TerminalScreen* TerminalScreen::current() { return gCurrent; }

// restore_ is the first member: it records the modes before newterm changes them, and it is
// destroyed after endwin has run, so a signal during the close is still covered.
TerminalScreen::TerminalScreen() : restore_(STDIN_FILENO, STDOUT_FILENO) {
    // Curses takes the character encoding from the locale, so this has to come before newterm.
    std::setlocale(LC_CTYPE, "");
    // newterm, unlike initscr, lets a terminal it does not know be reported
    // instead of ending the program.
    if (terminal_type_known()) screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) {
        const char* term = std::getenv("TERM");
        throw std::runtime_error(std::string("cannot show the options dialog on this terminal (TERM=") +
                                 (term != nullptr ? term : "") + "); give the options on the command line");
    }
    raw();  // Ctrl-C is the dialog's Cancel, not the end of the program
    noecho();
    keypad(stdscr, TRUE);
    // With keypad on, curses waits after an Esc to see whether the rest of a key's sequence
    // follows; 25 ms keeps a lone Esc quick.
    set_escdelay(25);
    // Both edges of the button: a click is the pair, and no half of it may be
    // left queued for the next key to bring out. Curses reports the pair as
    // one click when they come together, and each edge when they do not.
    const bool mouse = mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON1_CLICKED, nullptr) != 0;
    if (has_colors()) {
        start_color();
        use_default_colors();
    }
    // Built now because the signal handler cannot ask terminfo. The order counts: attributes,
    // cursor, keypad and mouse are reset first, and rmcup leaves the alternate screen last.
    std::string leave = capability("sgr0") + capability("cnorm") + capability("rmkx");
    if (mouse && !capability("kmous").empty()) leave += "\033[?1000l";
    leave += capability("rmcup");
    restore_.arm(leave);
    // Set last, so a constructor that throws leaves no pointer to a dead screen.
    gCurrent = this;
}

TerminalScreen::~TerminalScreen() {
    gCurrent = nullptr;
    mousemask(0, nullptr);
    endwin();
    delscreen(screen_);
}

ScreenSize TerminalScreen::size() const { return {LINES, COLS}; }

InputEvent TerminalScreen::read() {
    for (;;) {
        if (!pending_.empty()) {
            const InputEvent e = pending_.front();
            pending_.pop_front();
            return e;
        }
        const int key = getch();
        switch (key) {
        case '\t': return InputEvent::of(Key::Tab);
        case KEY_BTAB: return InputEvent::of(Key::BackTab);
        case KEY_UP: return InputEvent::of(Key::Up);
        case KEY_DOWN: return InputEvent::of(Key::Down);
        case KEY_LEFT: return InputEvent::of(Key::Left);
        case KEY_RIGHT: return InputEvent::of(Key::Right);
        case '\n':
        case '\r':
        case KEY_ENTER: return InputEvent::of(Key::Enter);
        case 27: return InputEvent::of(Key::Escape);
        case 3: return InputEvent::of(Key::Interrupt);  // Ctrl-C
        case KEY_BACKSPACE:
        case 127:
        case 8: return InputEvent::of(Key::Backspace);
        case KEY_DC: return InputEvent::of(Key::Delete);
        case 21: return InputEvent::of(Key::ClearField);  // Ctrl-U
        case KEY_RESIZE: return InputEvent::resize();
        case KEY_MOUSE: {
            MEVENT ev{};
            if (getmouse(&ev) != OK) break;
            // A BUTTON1_CLICKED report meets both tests and queues a press and a release. The loop
            // then returns the press, and the next call returns the release without reading a key.
            if ((ev.bstate & (BUTTON1_PRESSED | BUTTON1_CLICKED)) != 0) {
                pending_.push_back(InputEvent::press(ev.y, ev.x));
            }
            if ((ev.bstate & (BUTTON1_RELEASED | BUTTON1_CLICKED)) != 0) {
                pending_.push_back(InputEvent::release(ev.y, ev.x));
            }
            break;
        }
        case ERR: break;
        default:
            if (key >= 0x20 && key < 0x7F) return InputEvent::character(static_cast<char>(key));
            break;
        }
    }
}

void TerminalScreen::draw_dialog(const PtxDialogView& view, const DialogLayout& layout, bool fieldSelected) {
    erase();
    draw_frame(layout.frame, "");
    int cursorRow = -1, cursorCol = -1;
    for (uint16_t i = 0; i < view.count; ++i) {
        const PtxControlView& c = view.controls[i];
        const CellRect& r = layout.controls[i];
        const std::string text = text_of(c);
        attr_t attrs = is_disabled(c) ? A_DIM : A_NORMAL;
        switch (kind_of(c)) {
        case ControlKind::Rule: mvhline(r.row, r.col, ACS_HLINE, r.width); break;
        case ControlKind::Label:
            attron(A_BOLD);
            mvaddstr(r.row, r.col, text.c_str());
            attroff(A_BOLD);
            break;
        case ControlKind::CheckBox:
            attron(attrs);
            // Only the words are reversed for the focus, not the box in front of them.
            mvaddstr(r.row, r.col, c.checked != 0 ? "[x] " : "[ ] ");
            if (c.focused != 0) attron(A_REVERSE);
            addstr(text.c_str());
            if (c.focused != 0) attroff(A_REVERSE);
            attroff(attrs);
            break;
        case ControlKind::PushButton:
        case ControlKind::DefaultButton: {
            const bool isDefault = kind_of(c) == ControlKind::DefaultButton;
            const std::string label = button_label(text, isDefault);
            const int pad = std::max(0, (r.width - width_of(label)) / 2);
            if (c.focused != 0) attrs |= A_REVERSE;
            if (isDefault) attrs |= A_BOLD;
            attron(attrs);
            mvaddstr(r.row, r.col + pad, label.c_str());
            attroff(attrs);
            break;
        }
        case ControlKind::Field: {
            // Never wider than its place: the words around it stay whole.
            const std::string shown = first_columns(text, r.width);
            const bool selected = c.focused != 0 && fieldSelected && !shown.empty();
            attron(attrs | A_UNDERLINE);
            // Underlines the full width first, so the field's extent shows even when its text is
            // short or empty.
            mvhline(r.row, r.col, ' ', r.width);
            attroff(attrs | A_UNDERLINE);
            attron(attrs | (selected ? A_REVERSE : A_UNDERLINE));
            mvaddstr(r.row, r.col, shown.c_str());
            attroff(attrs | (selected ? A_REVERSE : A_UNDERLINE));
            if (c.focused != 0) {
                cursorRow = r.row;
                // The cursor stands after the text but stays inside the field: at width 10, four
                // characters put it at col + 4, ten at col + 9.
                cursorCol = r.col + std::min(width_of(shown), r.width - 1);
            }
            break;
        }
        case ControlKind::Other: break;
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

void TerminalScreen::draw_too_small(const std::string& text) {
    erase();
    curs_set(0);
    // Used only to break the text into lines; the frame and positions in the layout are ignored.
    const BoxLayout box = lay_out_box("", text, {}, size());
    // Whatever fits, from the top left: the screen is small.
    for (std::size_t i = 0; i < box.lines.size() && static_cast<int>(i) < LINES; ++i) {
        mvaddstr(static_cast<int>(i), 0, box.lines[i].c_str());
    }
    refresh();
}

void TerminalScreen::draw_box(const std::string& caption, const BoxLayout& layout,
                              const std::vector<std::string>& labels, std::size_t focus) {
    // Over whatever the screen shows (the dialog the message is about).
    draw_frame(layout.frame, caption);
    attron(A_BOLD);
    mvaddstr(layout.textRow, layout.signCol, "/!\\");
    attroff(A_BOLD);
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        mvaddstr(layout.textRow + static_cast<int>(i), layout.textCol, layout.lines[i].c_str());
    }
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (i == focus) attron(A_REVERSE);
        mvaddstr(layout.buttons[i].row, layout.buttons[i].col, button_label(labels[i], false).c_str());
        if (i == focus) attroff(A_REVERSE);
    }
    curs_set(0);
    refresh();
}

std::size_t run_message_box(TerminalScreen& screen, const std::string& caption, const std::string& utf8Text,
                            const std::vector<std::string>& labels, std::size_t escape) {
    BoxInput input(labels.size(), escape);
    for (;;) {
        // Laid out anew on each turn, so the position follows the screen size; input keeps the
        // focus between turns.
        const BoxLayout layout = lay_out_box(caption, utf8Text, labels, screen.size());
        screen.draw_box(caption, layout, labels, input.focus());
        if (const auto chosen = input.handle(layout, screen.read())) return *chosen;
    }
}

}  // namespace ptx::host
