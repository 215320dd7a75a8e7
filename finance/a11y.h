// Accessible names: every control a keyboard or screen-reader user reaches is named.
#pragma once

#include <QString>

class QWidget;

namespace a11y {
// Application-wide, once: a control shown without an accessible name takes the text of the
// label beside it (a form's row, a bar's caption), else its placeholder or tooltip, else its
// object name in words ("history_table" reads "history table").
void install();
// The name a control would take (empty for a widget that is no control).
QString name_for(const QWidget* w);
}  // namespace a11y
