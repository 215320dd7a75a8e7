// The fixed-asset window of the chart of accounts screen: the register, adding an asset and
// the monthly depreciation run.
#pragma once

#include <QPointer>
#include <QWidget>

class QTableWidget;
class Screen;

class AssetsWindow : public QWidget {
    Q_OBJECT
  public:
    explicit AssetsWindow(Screen& screen);  // a window of its own, closed with the screen
    void refill();
    void _dlg_add_asset();
    // Asks the question, then runs this month's depreciation and tells what it posted.
    void _run_depreciation();
    // The run itself, after a "Yes" (tests call it directly); returns the message shown.
    QString run_now();

  private:
    Screen& screen_;
    QPointer<QTableWidget> table_;
};
