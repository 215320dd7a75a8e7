// Opening a shared book on a PostgreSQL server from the sign-in screen: the dialog that asks
// for its server, database and user (the recent ones offered), the password prompt the engine
// calls when the server wants one that libpq finds nowhere, and the list of recent shared books
// kept in the desktop's own settings file without any password.
#pragma once

#include <QStringList>
#include <functional>
#include <string>

class QWidget;

namespace shared_book {
// Asks the engine's password questions in a dialog over `owner`; the typed password is kept in
// memory only, by the engine, for the rest of the run.
void install_password_prompt(QWidget* owner);

// The shared books opened on this computer, the latest first (addresses without passwords).
QStringList recent();
// Puts `address` first in that list (without any password), at most eight kept.
void remember(const std::string& address);

// Shows the "Open a shared book" dialog over `owner`. `open` is given the address made of what
// was typed and returns "" once that book is open, else the words of why it is not (shown in
// the dialog, which stays open).
void ask(QWidget* owner, const std::function<std::string(const std::string& address)>& open);
}  // namespace shared_book
