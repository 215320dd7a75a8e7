// The taxes screen: the period's applicable taxes and their total, the register window,
// the VAT payment and the WHT and PAYE calculators.
#pragma once

#include <QPointer>
#include <QString>
#include <string>

#include "screen.h"

class QLineEdit;
class QTableWidget;
class QVBoxLayout;

namespace taxes {
// The WHT calculator's rate field: a percentage; empty or not a number gives the message.
std::optional<double> percent(const std::string& text, std::string& error);
// "WHT to withhold: …\nNet to pay supplier: …".
QString wht_message(core::Money gross, core::Money wht);
// The month's PAYE, employee NSSF, LST when any, net pay and the employer's NSSF, then the
// tables they were worked by.
QString paye_message(const core::PayeCalculation& c);
}  // namespace taxes

class TaxesScreen : public Screen {
    Q_OBJECT
  public:
    explicit TaxesScreen(Desk& desk);
    void refresh() override { _compute_taxes(); }
    void _compute_taxes();  // redraws the tax area for the period in the two entries
    void _manage_taxes();   // the register window
    void _vat_pay();
    void _wht_calc();
    void _paye_calc();
    void _print_summary();  // the tax-summary PDF of the period last computed
    void _export_summary_csv();  // its CSV, to a file the user names
    void export_summary_to(const QString& path);
    core::Money shown_total() const { return shown_total_; }

  private:
    void bar();
    void add_dues(QWidget* area);
    QPointer<QLineEdit> from_, to_;
    QPointer<QWidget> area_;
    QVBoxLayout* area_layout_ = nullptr;
    std::string computed_from_, computed_to_;
    core::Money shown_total_;
};

// The register window: every tax, switched off or not; adding, editing and removing for
// those who record.
class TaxRegisterWindow : public QWidget {
    Q_OBJECT
  public:
    explicit TaxRegisterWindow(Desk& desk);
    void fill();
    void add();
    void edit_selected();
    void remove_selected();

  private:
    void open_form(std::optional<core::RegisteredTax> row);
    void after_change();  // the table and, when the taxes screen is shown, its tax area
    Desk& desk_;
    QTableWidget* table_ = nullptr;
};
