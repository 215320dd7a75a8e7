// The invoices and bills screen: raise invoices, bills and quotations of lines, convert a
// quotation, record payments, credit and debit notes, print and send a document, over four
// sortable, searchable tabs (the credit notes' last, to print, send and refund them).
#pragma once

#include <QPointer>
#include <QString>
#include <array>
#include <string>
#include <vector>

#include "pdf_module.h"
#include "screen.h"

class QLineEdit;
class QTableWidget;
class QTabWidget;

namespace invoices {
// True for an unpaid invoice past its due date, or past 30 days from its date when it has
// none; `today` and the dates are ISO texts. Dates that are not dates are never overdue.
bool overdue(const std::string& status, const std::string& doc_date, const std::string& due_date,
             const std::string& today);
// The invoice number to use: the next one from the counter when the field is empty or
// still reads "(auto)", else the text as typed.
bool wants_auto_number(const std::string& typed);
// The currency and rate typed into a document's dialog, set on `in`; an error for a rate that
// is not a number (the engine judges the code and whether the rate is acceptable).
std::string currency_of(const std::string& currency, const std::string& rate, core::DocumentInput& in);
}  // namespace invoices

class InvoicesScreen : public Screen {
    Q_OBJECT
  public:
    explicit InvoicesScreen(Desk& desk);
    // Every tab from the book, nothing selected; the tab shown stays (Invoices at first).
    void refresh() override;

    void _dlg_invoice();
    void _dlg_quote();
    void _dlg_bill();
    void _convert_quote();
    void _record_payment(int tab);  // 1 invoices, 2 bills, 3 a credit note's refund
    void _credit_note(int tab);     // 1 a credit note of the invoice, 2 a debit note of the bill
    // 0 quotations, 1 invoices, 2 bills, 3 credit notes; the business's own copy unless told
    void _print(int tab, pdfs::DocumentCopy copy = pdfs::DocumentCopy::own);
    void _view_document(int tab);   // the document, its lines, notes and attached files
    void _send(int tab);            // 0 quotations, 1 invoices, 3 credit notes: to the mail program
    QTabWidget* tabs() const { return tabs_; }

  private:
    struct Tab {
        const char* doctype;
        const char* name;  // object-name stem: quotes, invoices, bills
        QPointer<QTableWidget> table;
        QPointer<QLineEdit> search;
    };
    void action_bar();
    void build_tab(int index, const QString& label);
    void fill(Tab& tab);
    void filter(Tab& tab);
    long long selected(int tab) const;  // document id of the selected row, 0 when none
    void document_dialog(const std::string& doctype);
    // The read-only lines that name a document in its dialogs: number, contact, total and,
    // for an invoice or bill, paid and balance.
    std::vector<Field> document_notes(const core::Document& d) const;
    QPointer<QTabWidget> tabs_;
    std::array<Tab, 4> tab_ = {Tab{"Quote", "quotes", {}, {}}, Tab{"Invoice", "invoices", {}, {}},
                               Tab{"Bill", "bills", {}, {}}, Tab{"Credit note", "credit_notes", {}, {}}};
};
