#include "users.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "flow.h"

using theme::q;

namespace users {

// With a stored "Clerk" that is not in ROLES the result is "Clerk" followed by ROLES; a stored
// role that is in ROLES gives ROLES in its usual order, without a duplicate.
std::vector<std::string> role_choices(const std::string& stored) {
    std::vector<std::string> out = core::ROLES;
    if (std::find(out.begin(), out.end(), stored) == out.end()) out.insert(out.begin(), stored);
    return out;
}

}  // namespace users

namespace {

const char* const PASSWORDS_DIFFER = "The two passwords differ.";

std::optional<core::User> user_by_id(core::Id id) {
    for (const auto& u : core::list_users())
        if (u.id == id) return u;
    return std::nullopt;
}

}  // namespace

UsersScreen::UsersScreen(Desk& desk) : Screen(desk, "users") {
    _header("🔑  Users",
            "Give each team member their own login — good practice and required for capacity "
            "building.");
    if (!is_admin()) {  // reached without the sidebar entry
        auto* note = theme::label(this, core::ADMIN_ONLY, theme::ui(10), theme::MUT);
        note->setObjectName("users_admin_only");
        note->setContentsMargins(24, 8, 24, 4);
        column()->addWidget(note);
        column()->addStretch(1);
        return;
    }
    auto* bar = new QWidget(this);
    auto* h = new Flow(bar);  // wraps in a narrow window
    h->setContentsMargins(24, 6, 24, 6);
    auto* add = _flat(bar, "＋ Add user", [this] { _dlg_add_user(); }, theme::GREEN);
    add->setObjectName("btn_add_user");
    h->addWidget(add);
    column()->addWidget(bar);
    table_ = theme::table(this,
                          {{"Username", 160}, {"Full name", 220}, {"Role", 120}, {"PIN", 70},
                           {"Active", 80}},
                          14, "users_table");
    QObject::connect(table_, &QTableWidget::cellDoubleClicked, table_,
                     [this] { guarded([this] { _dlg_edit_user(); }); });
    auto* wrap = new QWidget(this);
    auto* wl = new QVBoxLayout(wrap);
    wl->setContentsMargins(24, 0, 24, 4);
    wl->addWidget(table_);
    column()->addWidget(wrap);
    auto* hint = theme::label(this,
                              "Double-click a user to edit. Roles: Admin (full), Accountant "
                              "(record + report), Viewer (reports only).",
                              theme::ui(9), theme::MUT);
    hint->setObjectName("users_hint");
    hint->setContentsMargins(24, 2, 24, 8);
    column()->addWidget(hint);
    column()->addStretch(1);
}

void UsersScreen::refresh() {
    if (!table_) return;
    table_->setRowCount(0);
    for (const auto& u : core::list_users())
        theme::add_row(table_,
                       {q(u.username), q(u.full_name), q(u.role),
                        u.has_pin ? "✓" : "—", u.active ? "Yes" : "No"},
                       u.id);
}

void UsersScreen::_dlg_add_user() {
    std::vector<Field> fields = {
        {"username", "Username", FieldKind::text, std::string()},
        {"full_name", "Full name", FieldKind::text, std::string()},
        {"password", "Password", FieldKind::text, std::string(), true},
        {"password2", "Repeat password", FieldKind::text, std::string(), true},
        {"role", "Role", FieldKind::combo, ComboChoice{core::ROLES, "Accountant"}},
        {"pin", "PIN (optional, for quick unlock)", FieldKind::text, std::string(), true},
    };
    Session& session = this->session();
    _form("Add user", fields, [&session](const FormValues& v) {
        core::require_admin(session.role());
        // Masked texts as typed: blanks in a password count.
        std::string name = v.text("username"), pw = v.text("password");
        if (name.empty() || pw.empty()) return std::string("Enter username and password.");
        if (pw != v.text("password2")) return std::string(PASSWORDS_DIFFER);
        core::add_user(name, pw, v.text("full_name"), v.text("role"), v.text("pin"));
        core::log_audit(session.name(), "Added user", name);
        return std::string();
    });
}

void UsersScreen::_dlg_edit_user() {
    if (!table_) return;
    auto rows = table_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    edit_user(theme::row_key(table_, rows.first().row()));
}

void UsersScreen::edit_user(core::Id user_id) {
    auto row = user_by_id(user_id);
    if (!row) return;
    bool has_pin = row->has_pin;
    std::string stored_role = row->role;
    std::vector<Field> fields = {
        {"username", "Username", FieldKind::text, row->username},
        {"full_name", "Full name", FieldKind::text, row->full_name},
        {"password", "New password (blank = keep)", FieldKind::text, std::string(), true},
        {"password2", "Repeat new password", FieldKind::text, std::string(), true},
        {"role", "Role", FieldKind::combo, ComboChoice{users::role_choices(stored_role), stored_role}},
        {"pin", "New PIN (blank = keep)", FieldKind::text, std::string(), true},
    };
    if (has_pin)
        fields.push_back({"remove_pin", "Remove the PIN", FieldKind::combo,
                          ComboChoice{{"No", "Yes"}, "No"}});
    fields.push_back({"active", "Active", FieldKind::combo,
                      ComboChoice{{"Yes", "No"}, row->active ? "Yes" : "No"}});
    Session& session = this->session();
    _form("Edit user", fields, [&session, user_id](const FormValues& v) {
        core::require_admin(session.role());
        auto before = user_by_id(user_id);
        if (!before) return std::string("User not found");
        std::string pw = v.text("password");
        if (pw != v.text("password2")) return std::string(PASSWORDS_DIFFER);
        bool remove_pin = v.text("remove_pin") == "Yes";
        if (remove_pin && !v.text("pin").empty())
            return std::string("Either type a new PIN or remove the PIN.");
        bool active = v.text("active") == "Yes";
        core::tx([&] {
            core::update_user(user_id, v.text("username"), v.text("full_name"),
                              pw.empty() ? std::nullopt : std::optional<std::string>(pw),
                              v.text("pin").empty() ? std::nullopt
                                                    : std::optional<std::string>(v.text("pin")),
                              v.text("role"), active);
            auto after = user_by_id(user_id);
            if (remove_pin) core::set_pin(after->username, "");
            core::log_audit(session.name(), "Edited user", after->username);
        });
        auto after = user_by_id(user_id);
        if (session.user() == before->username)
            session.own_account_changed({after->username, after->full_name, after->role},
                                        after->active);
        return std::string();
    });
}

QUORVEL_SCREEN("users", UsersScreen);
