#include "tool_windows.h"

#include <QApplication>
#include <QWidget>

namespace tool_windows {

void close_others(const QWidget* main) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != main && w->isVisible() && w->isWindow()) w->close();
}

}  // namespace tool_windows
