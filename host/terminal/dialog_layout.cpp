#include "terminal/dialog_layout.h"

#include <algorithm>

#include "import/ansi_text.h"
#include "terminal/control_kind.h"

namespace ptx::host {

namespace {

// Dialog units to character cells. A cell of the system font is about 4 by
// 8 units, but the texts of a check box then run into the buttons beside
// them; 3.5 by 7 keeps every text whole, spaces the check boxes two rows
// apart, and still puts the number field over the blanks of "Replace    or
// more spaces with a tab".
int du_to_col(int x) { return (x * 2 + 3) / 7; }
int du_to_row(int y) { return (y + 3) / 7; }

Frame centred(int height, int width, ScreenSize screen) {
    Frame f;
    f.height = height;
    f.width = width;
    f.top = std::max(0, (screen.rows - height) / 2);
    f.left = std::max(0, (screen.cols - width) / 2);
    return f;
}

std::string text_of(const PtxControlView& c) { return ansi_to_utf8(c.text != nullptr ? c.text : ""); }

// Lines of a message text: CR LF ends a line, tabs go to the next multiple
// of eight columns.
std::vector<std::string> message_lines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (const char c : text) {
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

// Lines no wider than width: broken at blanks, long words (paths) cut.
std::vector<std::string> wrap_lines(const std::vector<std::string>& lines, int width) {
    std::vector<std::string> out;
    const auto w = static_cast<std::size_t>(std::max(1, width));
    for (const auto& line : lines) {
        std::u32string rest = decode_utf8_lossy(line);
        do {
            std::size_t cut = rest.size();
            if (cut > w) {
                cut = rest.rfind(U' ', w);
                if (cut == std::u32string::npos || cut == 0) cut = w;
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

}  // namespace

int width_of(const std::string& utf8) {
    int n = 0;
    for (const unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

std::string button_label(const std::string& text, bool isDefault) {
    return isDefault ? "< " + text + " >" : "[ " + text + " ]";
}

DialogLayout lay_out_dialog(const PtxDialogView& view, ScreenSize screen) {
    DialogLayout l;
    l.needed = {du_to_row(view.cy) + 2, du_to_col(view.cx) + 2};
    l.fits = screen.rows >= l.needed.rows && screen.cols >= l.needed.cols;
    l.frame = centred(l.needed.rows, l.needed.cols, screen);
    for (uint16_t i = 0; i < view.count; ++i) {
        const PtxControlView& c = view.controls[i];
        CellRect r;
        r.row = l.frame.top + 1 + du_to_row(c.y);
        r.col = l.frame.left + 1 + du_to_col(c.x);
        r.width = std::max(1, du_to_col(c.cx));
        switch (kind_of(c)) {
        case ControlKind::CheckBox:
            // The mark and the whole text, however narrow the template made it.
            r.width = std::max(r.width, 4 + width_of(text_of(c)));
            break;
        case ControlKind::Field:
            // The field stands over the blanks its box leaves for it, a blank
            // away from the word before it; it holds no more than fits there.
            r.col += 1;
            r.width = std::max(1, r.width - 1);
            break;
        default:
            break;
        }
        l.controls.push_back(r);
    }
    return l;
}

int control_at(const PtxDialogView& view, const DialogLayout& layout, int row, int col) {
    for (int i = view.count - 1; i >= 0; --i) {
        if (view.controls[i].classId == PTX_CLASS_STATIC) continue;
        if (layout.controls[static_cast<std::size_t>(i)].contains(row, col)) return i;
    }
    return -1;
}

BoxLayout lay_out_box(const std::string& caption, const std::string& utf8Text,
                      const std::vector<std::string>& buttonLabels, ScreenSize screen) {
    BoxLayout b;
    // Room for the frame, the sign and a margin; never narrower than a word.
    b.lines = wrap_lines(message_lines(utf8Text), std::max(20, screen.cols - 12));
    int textWidth = 0;
    for (const auto& line : b.lines) textWidth = std::max(textWidth, width_of(line));
    int buttonsWidth = 0;
    for (const auto& label : buttonLabels) buttonsWidth += width_of(button_label(label, false)) + 2;
    const int width = std::max({textWidth + 10, buttonsWidth + 2, width_of(caption) + 6});
    const int height = static_cast<int>(b.lines.size()) + 6;
    b.frame = centred(height, width, screen);
    b.signCol = b.frame.left + 2;
    b.textRow = b.frame.top + 2;
    b.textCol = b.frame.left + 7;
    int col = b.frame.left + std::max(1, (width - buttonsWidth + 2) / 2);
    for (const auto& label : buttonLabels) {
        const int w = width_of(button_label(label, false));
        b.buttons.push_back({b.frame.top + height - 2, col, w});
        col += w + 2;
    }
    return b;
}

std::string too_small_text(ScreenSize screen, ScreenSize needed) {
    return "The options dialog needs a terminal of " + std::to_string(needed.cols) + " columns and " +
           std::to_string(needed.rows) + " rows; this one has " + std::to_string(screen.cols) + " and " +
           std::to_string(screen.rows) +
           ". Make it larger, or press Esc and give the options on the command line: "
           "--strip-cr, --keep-tables, --spaces N, --mono.";
}

}  // namespace ptx::host
