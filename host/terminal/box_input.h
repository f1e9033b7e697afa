// The rules of a message box at the terminal: a row of push buttons, the
// first one focused. Tab and the arrow keys move the focus, Enter and Space
// press the focused button, Esc and Ctrl-C the box's escape button, and a
// click (down and up on the same button) presses that one.
#pragma once

#include <cstddef>
#include <optional>

#include "terminal/dialog_layout.h"
#include "terminal/input_event.h"

namespace ptx::host {

class BoxInput {
public:
    BoxInput(std::size_t buttons, std::size_t escape) : count_(buttons), escape_(escape) {}
    // The index of the button the event presses, if any.
    std::optional<std::size_t> handle(const BoxLayout& layout, const InputEvent& event);
    std::size_t focus() const { return focus_; }

private:
    std::size_t count_;
    std::size_t escape_;
    std::size_t focus_ = 0;
    std::optional<std::size_t> pressed_;
};

}  // namespace ptx::host
