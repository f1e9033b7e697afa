// What the person at the terminal does, as the dialog's rules see it: keys,
// characters, the left mouse button going down and up on a cell, and the
// screen changing size. The curses part reads these; the rules never see
// curses.
#pragma once

namespace ptx::host {

enum class Key { Tab, BackTab, Up, Down, Left, Right, Enter, Escape, Interrupt, Backspace, Delete, ClearField };

struct InputEvent {
    enum class Kind { Key, Char, MousePress, MouseRelease, Resize } kind = Kind::Key;
    Key key = Key::Escape;
    char ch = 0;  // printable ASCII, for Char
    int row = 0, col = 0;

    static InputEvent of(Key k) { return {Kind::Key, k, 0, 0, 0}; }
    static InputEvent character(char c) { return {Kind::Char, Key::Escape, c, 0, 0}; }
    static InputEvent press(int row, int col) { return {Kind::MousePress, Key::Escape, 0, row, col}; }
    static InputEvent release(int row, int col) { return {Kind::MouseRelease, Key::Escape, 0, row, col}; }
    static InputEvent resize() { return {Kind::Resize, Key::Escape, 0, 0, 0}; }
};

}  // namespace ptx::host
