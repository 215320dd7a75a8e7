// The customers and suppliers screen: the active contacts in name order and a dialog that
// adds one.
#pragma once

#include <QPointer>

#include "screen.h"

class QTableWidget;

class ContactsScreen : public Screen {
    Q_OBJECT
  public:
    explicit ContactsScreen(Desk& desk);
    void refresh() override;
    void _dlg_contact();
    void _send_statement();  // the selected customer's, to the mail program

  private:
    QPointer<QTableWidget> table_;
};
