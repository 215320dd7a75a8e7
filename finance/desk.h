// What every screen and its windows are given: the main window that owns their dialogs, the
// session and the navigation. The frame (app.h) makes the one desk of the program.
#pragma once

class Navigator;
class QWidget;
class Session;

struct Desk {
    QWidget* window;
    Session* session;
    Navigator* nav;
};
