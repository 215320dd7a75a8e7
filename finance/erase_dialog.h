// The dialog that erases the recorded data of the open book behind a typed "ERASE".
#pragma once

#include <QDialog>

struct Desk;
class QLabel;
class QLineEdit;
class QRadioButton;

class EraseDialog : public QDialog {
    Q_OBJECT
  public:
    explicit EraseDialog(Desk& desk);
    // The typed word accepted: "ERASE" in any case between blanks.
    static bool confirmed(const QString& typed);
    void erase_now();

  private:
    Desk& desk_;
    QRadioButton* keep_ = nullptr;
    QLineEdit* word_ = nullptr;
    QLabel* message_ = nullptr;
};
