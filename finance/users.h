// The users screen (administrators only, checked here as well as in the sidebar): every
// user account, a dialog that adds one and one that changes the selected user.
#pragma once

#include <QPointer>
#include <string>
#include <vector>

#include "screen.h"

class QTableWidget;

namespace users {
// The role choices of the edit dialog: ROLES, with a stored role outside them kept first so
// that saving unchanged never changes it.
std::vector<std::string> role_choices(const std::string& stored);
}  // namespace users

class UsersScreen : public Screen {
    Q_OBJECT
  public:
    explicit UsersScreen(Desk& desk);
    void refresh() override;
    void _dlg_add_user();
    void _dlg_edit_user();  // for the selected row; nothing when none is selected
    void edit_user(core::Id user_id);

  private:
    QPointer<QTableWidget> table_;
};
