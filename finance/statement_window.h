// The statement window of the transactions screen and of the reconciliation: the file's layout
// (recognised from its headers, built in, or the book's own), its first rows as that layout
// reads them, the layout maker, and the import on a worker thread with progress and Cancel.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quorvel.h"

class QComboBox;
class QLabel;
class QTableWidget;
class FlatButton;
class Screen;
class LayoutMaker;

class StatementWindow : public QWidget {
    Q_OBJECT
  public:
    enum class Purpose { post, reconcile };
    // Over `parent` (a window of its own); `account` is the reconciled account, else chosen here.
    // `done` runs after an import that changed the book.
    StatementWindow(QWidget* parent, Screen& screen, const QString& path, Purpose purpose,
                    std::optional<core::Id> account, std::function<void(const QString&)> done);
    std::string layout() const;  // the chosen layout; empty: recognised from the headers
    void choose_layout(const std::string& name);
    void refill();        // the layout list and the preview
    void show_preview();  // the first rows as the chosen layout reads them
    void import();        // posts (or reconciles) the whole file
    void make_layout();   // opens the layout maker on this file
    // The incoming rows that pay open invoices, in a window of their own to tick and confirm.
    void match_invoices();
    LayoutMaker* maker() const;

  private:
    Screen& screen_;
    QString path_;
    Purpose purpose_;
    std::optional<core::Id> account_;
    std::function<void(const QString&)> done_;
    std::vector<std::string> layout_names_;  // of the choice's items
    std::vector<core::Id> cash_ids_, income_ids_, expense_ids_;
    QPointer<QComboBox> layout_choice_, cash_, income_, expense_;
    QPointer<QTableWidget> preview_;
    QPointer<QLabel> note_;
    QPointer<FlatButton> import_, match_;
    QPointer<LayoutMaker> maker_;
    bool usable_ = false;  // the preview read the file through a layout it can import with
};

namespace statements {
// Opens the file chooser for a statement (CSV, XLSX, or a gzip-compressed CSV); empty when none.
QString choose_file(QWidget* parent, const QString& title);
}  // namespace statements
