// The dialog that erases the recorded data of the open book behind a typed "ERASE".
#pragma once

#include <QDialog>

class App;
class QLabel;
class QLineEdit;
class QRadioButton;

class EraseDialog : public QDialog {
    Q_OBJECT
  public:
    explicit EraseDialog(App& app);
    // The typed word accepted: "ERASE" in any case between blanks.
    static bool confirmed(const QString& typed);
    void erase_now();

  private:
    App& app_;
    QRadioButton* keep_ = nullptr;
    QLineEdit* word_ = nullptr;
    QLabel* message_ = nullptr;
};
