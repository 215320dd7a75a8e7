// The keyboard rules of every dialog and secondary window.
//
// keys::bind(window, save, cancel): Escape runs `cancel` (closes the window when none is given),
// Ctrl+Return and Ctrl+Enter run `save` (when given); plain Return in an entry or a list moves
// the focus on to the next field, and presses a focused button (the buttons do that). Call it
// once per window; the later screens' dialogs use it too.
#pragma once

#include <functional>

class QWidget;

namespace keys {

void bind(QWidget* window, std::function<void()> save, std::function<void()> cancel = {});
// The property that marks a button Return moves on past (a date's calendar button).
inline constexpr const char* PASSED_BY_RETURN = "passed_by_return";

// Application-wide, once: reaching an entry by Tab puts the cursor at its end and selects
// nothing, so typing never wipes what it holds; Escape in an open popup (a drop-down list, a
// completer) closes the popup only, and the next Escape is the window's.
void install();

}  // namespace keys
