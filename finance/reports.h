// The reports screen: the period, the nine report buttons and the report area, with CSV
// export of what is shown and printing of the four statements through the PDF module.
#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "screen.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace reports_ui {

// Which of the four statements a view is (none for the other views).
enum class Statement { none, income, balance, cash_flow, trial_balance };

// The table behind the view shown, as the CSV export writes it.
struct Export {
    std::string title;
    std::vector<std::string> headings;
    std::vector<std::vector<core::Value>> rows;
};

// The period a view was drawn for: the From and To texts as they were then.
struct Period {
    std::string from, to;
};

// The CSV file name offered for an export title: blanks become "_", characters a file name
// cannot carry are dropped, ".csv" is added ("General Ledger 1000" → General_Ledger_1000.csv).
QString csv_file_name(const std::string& title);
// What is wrong with the period typed, or nothing: a date that is not a real YYYY-MM-DD
// date (an empty one is no bound), or From after To.
std::optional<QString> period_problem(const std::string& from, const std::string& to);
// "2026-03" for the twelve months up to a To date (empty: today).
std::string trend_last_month(const std::string& to);

}  // namespace reports_ui

class ReportsScreen : public Screen {
    Q_OBJECT
  public:
    explicit ReportsScreen(Desk& desk);
    // The view last drawn, over the fields' period (the income statement when none was).
    void refresh() override;

    // The views; each reads the From and To fields as they are now.
    void _rep_pl();
    void _rep_bs();
    void _rep_cf();
    void _rep_tb();
    void _rep_gl();  // the account chooser; "Show" draws the ledger
    void show_ledger(core::Id account_id);
    void _rep_budget();
    void _dlg_budget();
    void _rep_aged();
    void _rep_aged_creditors();
    void _rep_statement();                  // chooses the customer, then shows the statement
    void show_statement(core::Id contact);  // a customer's statement of account over the period
    void _rep_ratios();
    void _rep_credit();  // the credit-readiness summary, from the ratios view
    void _rep_trends();

    void _export_csv();
    void export_to(const QString& path);  // the step after the save-file chooser
    void _print();

    // What the view shown holds (tests read these).
    reports_ui::Statement statement() const { return kind_; }
    const std::optional<reports_ui::Export>& current_export() const { return export_; }
    const reports_ui::Period& drawn_period() const { return period_; }
    // The report shown, as the PDF module is asked for it; none while a message is shown.
    struct Printed {
        std::string name;
        core::ReportRequest request;
    };
    const std::optional<Printed>& printed() const { return printed_; }
    QWidget* ledger_chooser() const { return chooser_; }

    // ---- drawing helpers for the views
    // Clears the report area and draws its frame for `title`; the body to fill is returned.
    QVBoxLayout* frame(const QString& title, reports_ui::Statement kind, bool csv = true);
    // The fields' period, or nothing after saying in the report area what is wrong with it.
    std::optional<reports_ui::Period> read_period(const QString& title);
    void set_export(reports_ui::Export e) { export_ = std::move(e); }
    void set_printed(Printed p) { printed_ = std::move(p); }
    // Draws the record in a new frame (title · period), keeps its CSV and what prints it.
    QVBoxLayout* show_record(const core::Report& r, const core::ReportRequest& request,
                             reports_ui::Statement kind);
    void say(const QString& title, const QString& message, const QString& colour);

  private:
    void bar();
    void clear_area();
    // Draws a view (`which`, or the ledger of `ledger`), saying in the area why it failed.
    void draw(void (ReportsScreen::*which)(), std::optional<core::Id> ledger,
              const std::function<void()>& view);
    void draw_report(void (ReportsScreen::*which)(), const char* name, const QString& title,
                     reports_ui::Statement kind);
    void (ReportsScreen::*last_view_)() = nullptr;
    std::optional<core::Id> last_ledger_;
    core::Id statement_contact_ = 0;  // the customer of the statement shown
    // A small window choosing one of `choices` (text, id) for `show`; its objects are named
    // `<name>_chooser`, `<name>_<field>` and `<name>_show`.
    struct Chooser {
        std::string name, title, prompt, field;
        std::vector<std::pair<std::string, core::Id>> choices;
        std::function<void(core::Id)> show;
    };
    void choose(const Chooser& c);
    void statement_view();            // draws the statement of statement_contact_
    QPointer<QLineEdit> from_, to_;
    QPointer<QWidget> area_;
    QPointer<QWidget> chooser_;
    reports_ui::Statement kind_ = reports_ui::Statement::none;
    std::optional<reports_ui::Export> export_;
    std::optional<Printed> printed_;
    reports_ui::Period period_;
};
