// The secondary windows of the main one.
#pragma once

class QWidget;

namespace tool_windows {
// Closes every visible window but the main one (the tool windows), before the shell changes.
void close_others(const QWidget* main);
}  // namespace tool_windows
