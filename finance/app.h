// The main window and the frame around the screens: signing in and out, the first-run setup,
// the shell (sidebar and content area). It owns the session (session.h) and the navigation
// (navigator.h) and hands both to the screens as their desk (desk.h); the screens know
// nothing of it.
#pragma once

#include <QMainWindow>
#include <memory>

#include "desk.h"
#include "navigator.h"
#include "session.h"

class AutoBackups;

class App : public QMainWindow {
    Q_OBJECT
  public:
    explicit App(QWidget* parent = nullptr);
    ~App() override;

    Session& session() { return *session_; }
    Navigator& nav() { return nav_; }
    Desk& desk() { return desk_; }

    // ---- sign-in, shell, setup
    void show_signin();
    void sign_in_password();
    void sign_in_pin();
    void start_app(const core::User& u);
    void sign_out();
    void open_demo();
    void leave_demo();
    // "Open a shared book…": asks for one and opens its sign-in; "Open the book on this
    // computer" goes back to the book the program started with.
    void open_shared_book();
    void open_local_book();
    void build_shell();
    void first_run_setup();
    void ask_first_admin();
    // Keeps the main window's size and position for the signed-in user (signing out, closing).
    void keep_geometry();

  private:
    void account_changed(const core::User& u, bool active);
    void set_root(QWidget* w);
    std::unique_ptr<Session> session_;
    Desk desk_;
    Navigator nav_;
    QWidget* root_ = nullptr;
    AutoBackups* backups_ = nullptr;
};
