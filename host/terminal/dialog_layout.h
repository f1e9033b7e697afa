// Where the options dialog and the message boxes stand on a screen of a
// given size, in character cells. Worked out from the dialog manager's view
// alone, so that what is drawn and where the mouse lands agree, and a table
// of cases can check both without a terminal.
#pragma once

#include <string>
#include <vector>

#include "plaintx.h"

namespace ptx::host {

struct ScreenSize {
    int rows = 0;
    int cols = 0;
};

struct CellRect {
    int row = 0, col = 0, width = 0;
    bool contains(int r, int c) const { return r == row && c >= col && c < col + width; }
};

// A framed box, borders included.
struct Frame {
    int top = 0, left = 0, height = 0, width = 0;
};

struct DialogLayout {
    bool fits = false;  // the screen holds the whole dialog
    ScreenSize needed;  // the smallest screen that does
    Frame frame;
    std::vector<CellRect> controls;  // one per control of the view, in its order
};

DialogLayout lay_out_dialog(const PtxDialogView& view, ScreenSize screen);

// The control a click on a cell is meant for: the topmost (later controls lie
// on earlier ones, the number field on its check box) that is not a static,
// whether or not it is enabled. -1 for none.
int control_at(const PtxDialogView& view, const DialogLayout& layout, int row, int col);

// Display width of UTF-8 text, one column per character.
int width_of(const std::string& utf8);

struct BoxLayout {
    Frame frame;
    std::vector<std::string> lines;  // the text, wrapped to the screen
    int textRow = 0, textCol = 0;    // where the first line starts
    int signCol = 0;                 // the exclamation sign
    std::vector<CellRect> buttons;   // in the order of the labels
};

// A message box: caption, text (CR LF ends a line, tabs to multiples of
// eight) and a row of push buttons, in the middle of the screen.
BoxLayout lay_out_box(const std::string& caption, const std::string& utf8Text,
                      const std::vector<std::string>& buttonLabels, ScreenSize screen);

// The label a push button is drawn with: "< OK >" for the default button,
// "[ Cancel ]" for the others.
std::string button_label(const std::string& text, bool isDefault);

// What the screen shows instead of a dialog it cannot hold.
std::string too_small_text(ScreenSize screen, ScreenSize needed);

}  // namespace ptx::host
