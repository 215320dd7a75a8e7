// The tool windows of the main window (fixed assets, reconciliation, payslip, the ledger's
// account chooser...) and the window sizes and positions remembered for each user.
#pragma once

#include <QSize>
#include <QString>
#include <string>

class QWidget;

namespace tool_windows {
// Closes every visible window but the main one (the tool windows), before the shell changes.
void close_others(const QWidget* main);

// Makes `w` (made with a parent and Qt::Window) a tool window: white, deleted on closing, with
// its object name, title and first size.
void setup(QWidget* w, const QString& name, const QString& title, QSize size);
// A new tool window over `parent` set up so.
QWidget* make(QWidget* parent, const QString& name, const QString& title, QSize size);
// Keeps `w` (its size and its minimum size) within the screen that shows `main`, borders
// included: a small laptop screen shows the whole window.
void fit_screen(QWidget* w, const QWidget* main);
// Shows a tool window once its content is added: transient for the main window (it stays above
// it), a "Close" button at its foot, Escape closes it; it opens where `user` last left it,
// else centred over the main window and inside its screen. Closing keeps where it was.
void show(QWidget* w, const std::string& user);
}  // namespace tool_windows

// Window sizes and positions, kept per user of the book in the desktop's own settings file
// (QSettings, "Quorvel/Finance Manager.ini" of the system account): they belong to a screen
// and a person, not to the book, and a Viewer keeps them too.
namespace geometry {
void save(const QWidget* w, const std::string& user, const QString& name);
// Restores what was saved (moved inside a screen when that changed); false when nothing was.
bool restore(QWidget* w, const std::string& user, const QString& name);
}  // namespace geometry
