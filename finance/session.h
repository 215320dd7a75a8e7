// Who is signed in and in which role: what the screens ask before they offer or record.
// The frame (app.h) starts and ends it and carries out what a screen asks of it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "quorvel.h"

class AutoBackups;

class Session {
  public:
    Session(bool pdf_available, AutoBackups* backups)
        : pdf_available_(pdf_available), backups_(backups) {}

    const std::optional<std::string>& user() const { return user_; }  // signed-in user name
    std::string name() const { return user_.value_or(""); }           // "created_by" of entries
    const std::string& role() const { return role_; }                 // "Viewer" until signed in
    bool may_record() const { return core::can_record(role_); }
    bool is_admin() const { return core::is_admin(role_); }
    bool pdf_available() const { return pdf_available_; }  // the PDF module loaded at start-up
    AutoBackups* backups() const { return backups_; }      // the book's automatic local copies

    // Asks the frame to sign out (settings after a restore, the users screen).
    void sign_out() const {
        if (on_sign_out) on_sign_out();
    }
    // The signed-in user's own account changed: the session and the sidebar take the new name
    // and role; signing out when the account was made inactive.
    void own_account_changed(const core::User& u, bool active) const {
        if (on_account_changed) on_account_changed(u, active);
    }

    // ---- the frame's side
    void start(const core::User& u) {
        user_ = u.username;
        role_ = u.role;
    }
    void end() {
        user_.reset();
        role_ = "Viewer";
    }
    std::function<void()> on_sign_out;
    std::function<void(const core::User&, bool)> on_account_changed;

  private:
    std::optional<std::string> user_;
    std::string role_ = "Viewer";
    bool pdf_available_;
    AutoBackups* backups_;
};
