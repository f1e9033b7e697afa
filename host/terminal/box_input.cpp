/*
 * Turns one input event into the index of the pressed button, or nothing. The focus and the button
 * under a mouse press are kept between calls, so a click takes two events, while a key is answered
 * at once.
 */
#include "terminal/box_input.h"

namespace ptx::host {

std::optional<std::size_t> BoxInput::handle(const BoxLayout& layout, const InputEvent& event) {
    auto button_at = [&](int row, int col) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < layout.buttons.size(); ++i) {
            if (layout.buttons[i].contains(row, col)) return i;
        }
        return std::nullopt;
    };
    switch (event.kind) {
    case InputEvent::Kind::MousePress:
        pressed_ = button_at(event.row, event.col);
        return std::nullopt;
    case InputEvent::Kind::MouseRelease: {
        // Taken and cleared first, so a release anywhere ends the press.
        const auto pressed = pressed_;
        pressed_.reset();
        const auto at = button_at(event.row, event.col);
        return at && at == pressed ? at : std::nullopt;
    }
    case InputEvent::Kind::Resize:
        // The layout changes with the screen, so a press begun on the old one no longer counts.
        pressed_.reset();
        return std::nullopt;
    case InputEvent::Kind::Char:
        if (event.ch == ' ') return focus_;
        return std::nullopt;
    case InputEvent::Kind::Key:
        break;
    }
    switch (event.key) {
    case Key::Enter: return focus_;
    case Key::Escape:
    case Key::Interrupt: return escape_;
    case Key::Tab:
    case Key::Right:
    // Wraps round: of three buttons, 2 goes to 0. The count must not be zero.
    case Key::Down: focus_ = (focus_ + 1) % count_; break;
    case Key::BackTab:
    case Key::Left:
    // Adding the count first keeps the unsigned value from dropping below zero: (0 + 3 - 1) % 3 =
    // 2.
    case Key::Up: focus_ = (focus_ + count_ - 1) % count_; break;
    default: break;
    }
    return std::nullopt;
}

}  // namespace ptx::host
