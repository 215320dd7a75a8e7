#include "invoices.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "document_view.h"
#include "line_table.h"
#include "flow.h"
#include "mail_send.h"
#include "pdf_loader.h"
#include "tool_windows.h"

using theme::q;

namespace invoices {

bool overdue(const std::string& status, const std::string& doc_date, const std::string& due_date,
             const std::string& today) {
    // A paid document is settled whatever its dates say.
    if (status == "Paid") return false;
    QDate now = QDate::fromString(q(today), Qt::ISODate);
    // Without a due date, 30 days from the document date apply: a document of 2024-01-01 is due on
    // 2024-01-31 and overdue from 2024-02-01.
    QDate due = due_date.empty() ? QDate::fromString(q(doc_date), Qt::ISODate).addDays(30)
                                 : QDate::fromString(q(due_date), Qt::ISODate);
    // The due day itself is still in time. A date that can't be read makes the answer false, not
    // an error.
    return now.isValid() && due.isValid() && now > due;
}

bool wants_auto_number(const std::string& typed) {
    std::string t = core::trim(typed);
    // "(auto)" must stay the same as the text document_dialog() puts in the invoice number field,
    // or an untouched field would be taken as a typed number.
    return t.empty() || t == "(auto)";
}

std::string currency_of(const std::string& currency, const std::string& rate, core::DocumentInput& in) {
    in.currency = core::trim(currency);
    in.fx_rate.reset();
    if (core::trim(rate).empty()) return "";
    in.fx_rate = form::parse_num(rate);
    return in.fx_rate ? "" : "Type the exchange rate as a number, e.g. 3700.";
}

}  // namespace invoices

namespace {

// One above Qt::UserRole, which holds the document id in the first cell of each row.
constexpr int SORT_ROLE = Qt::UserRole + 1;

// A cell that sorts by its figure (money columns) or its text without regard to case.
class SortItem : public QTableWidgetItem {
  public:
    using QTableWidgetItem::QTableWidgetItem;
    bool operator<(const QTableWidgetItem& other) const override {
        QVariant a = data(SORT_ROLE), b = other.data(SORT_ROLE);
        // Figures are compared only when both cells have one. By figure 900 comes before 1,000; as
        // text "1,000" would come first.
        if (a.typeId() == QMetaType::Double && b.typeId() == QMetaType::Double)
            return a.toDouble() < b.toDouble();
        return text().compare(other.text(), Qt::CaseInsensitive) < 0;
    }
};

struct Cell {
    QString text;
    std::optional<double> figure;  // sorts by this when set
};

std::vector<theme::Column> columns(int tab) {
    if (tab == 0)
        return {{"Number", 100},
                {"Customer", 220},
                {"Date", 100},
                {"Total", 120, Qt::AlignRight},
                {"Status", 100}};
    return {{"Number", 100},         {"Name", 220},
            {"Date", 100},           {"Total", 120, Qt::AlignRight},
            {tab == 3 ? "Refunded" : "Paid", 120, Qt::AlignRight}, {"Status", 90}};
}

// Call it with sorting switched off: a sorted table may move the row as soon as a cell is set, and
// the remaining cells would then land in another row.
void add_row(QTableWidget* t, const std::vector<Cell>& cells, qint64 key, bool red) {
    int r = t->rowCount();
    t->insertRow(r);
    QVariantList aligns = t->property("aligns").toList();
    for (int c = 0; c < static_cast<int>(cells.size()) && c < t->columnCount(); ++c) {
        auto* item = new SortItem(cells[c].text);
        // Alignments come from the table's "aligns" property by position; a column beyond that
        // list is set to the left.
        int a = c < aligns.size() ? aligns[c].toInt() : static_cast<int>(Qt::AlignLeft);
        item->setTextAlignment(Qt::Alignment(a) | Qt::AlignVCenter);
        // Cells without a figure leave this role unset, which sends SortItem back to comparing
        // text.
        if (cells[c].figure) item->setData(SORT_ROLE, *cells[c].figure);
        if (c == 0) item->setData(Qt::UserRole, key);
        if (red) item->setForeground(QColor(theme::RED));
        t->setItem(r, c, item);
    }
}

}  // namespace

InvoicesScreen::InvoicesScreen(Desk& desk) : Screen(desk, "invoices") {
    _header("🧾  Invoices & Bills",
            "Track what customers owe you (AR) and what you owe suppliers (AP).");
    if (may_record())
        action_bar();
    else
        viewer_note();
    auto* wrap = new QWidget(this);
    auto* wl = new QVBoxLayout(wrap);
    wl->setContentsMargins(24, 8, 24, 8);
    tabs_ = new QTabWidget(wrap);
    tabs_->setObjectName("inv_tabs");
    wl->addWidget(tabs_);
    column()->addWidget(wrap, 1);
    build_tab(0, "Quotations");
    build_tab(1, "Invoices (money owed to you)");
    build_tab(2, "Bills (money you owe)");
    build_tab(3, "Credit notes");
    tabs_->setCurrentIndex(1);  // what is owed is what a bookkeeper looks for first
}

void InvoicesScreen::action_bar() {
    auto* bar = new QWidget(this);
    bar->setObjectName("inv_actions");
    auto* h = new Flow(bar);  // wraps in a narrow window
    h->setContentsMargins(24, 8, 24, 4);
    h->setSpacing(4);
    struct B {
        const char* name;
        const char* text;
        const QString* colour;
        void (InvoicesScreen::*open)();
    };
    for (B b : {B{"inv_new_invoice", "＋ New invoice (customer owes you)", &theme::GREEN,
                  &InvoicesScreen::_dlg_invoice},
                B{"inv_new_bill", "＋ New bill (you owe supplier)", &theme::RED,
                  &InvoicesScreen::_dlg_bill},
                B{"inv_new_quote", "＋ New quotation", &theme::TEAL, &InvoicesScreen::_dlg_quote}}) {
        auto open = b.open;
        auto* btn = _flat(bar, b.text, [this, open] { (this->*open)(); }, *b.colour);
        btn->setObjectName(b.name);
        h->addWidget(btn);
    }
    column()->addWidget(bar);
}

void InvoicesScreen::build_tab(int index, const QString& label) {
    Tab& tab = tab_[index];
    const std::string stem = tab.name;
    auto* page = new QWidget(tabs_);
    page->setObjectName(q(stem + "_tab"));
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(6, 6, 6, 6);
    v->setSpacing(6);

    tab.search = new QLineEdit(page);
    tab.search->setObjectName(q(stem + "_search"));
    tab.search->setPlaceholderText("Search by number or name");
    tab.search->setClearButtonEnabled(true);
    tab.search->setMaximumWidth(320);
    QObject::connect(tab.search, &QLineEdit::textChanged, this, [this, index] { filter(tab_[index]); });
    v->addWidget(tab.search);

    tab.table = theme::table(page, columns(index), 8, q(stem + "_table"));  // grows with the window
    tab.table->horizontalHeader()->setSortIndicatorShown(true);
    // a double-click or Return opens the document
    QObject::connect(tab.table, &QTableWidget::cellDoubleClicked, this, [this, index](int row, int) {
        tab_[index].table->selectRow(row);
        _view_document(index);
    });
    v->addWidget(tab.table, 1);

    auto* bar = new QWidget(page);
    bar->setObjectName(q(stem + "_buttons"));
    auto* h = new Flow(bar);  // wraps in a narrow window
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    if (may_record()) {
        FlatButton* b = index == 0
                            ? _flat(bar, "✅ Convert to invoice", [this] { _convert_quote(); },
                                    theme::GREEN)
                            : _flat(bar, index == 3 ? "Record refund" : "Record payment",
                                    [this, index] { _record_payment(index); }, theme::TEAL);
        b->setObjectName(q(stem + (index == 0 ? "_convert" : "_pay")));
        h->addWidget(b);
        if (index == 1 || index == 2) {
            auto* note = _flat(bar, index == 1 ? "Credit note" : "Debit note",
                               [this, index] { _credit_note(index); }, theme::DARK);
            note->setObjectName(q(stem + "_note"));
            h->addWidget(note);
        }
    }
    auto* files = _flat(bar, "📄 Open", [this, index] { _view_document(index); }, theme::DARK);
    files->setObjectName(q(stem + "_files"));
    h->addWidget(files);
    if (session().pdf_available()) {
        auto* p = _flat(bar, "🖨 Print / PDF", [this, index] { _print(index); }, theme::DARK);
        p->setObjectName(q(stem + "_print"));
        h->addWidget(p);
        if (index == 1) {  // an invoice not yet fiscalised: the copy for the customer says nothing of it
            auto* c = _flat(bar, "🖨 Customer's copy",
                            [this, index] { _print(index, pdfs::DocumentCopy::customer); }, theme::DARK);
            c->setObjectName(q(stem + "_print_customer"));
            h->addWidget(c);
        }
        if (index != 2 && may_record()) {  // bills come from suppliers: nothing to send
            auto* m = _flat(bar, mail_send::BUTTON, [this, index] { _send(index); }, theme::DARK);
            m->setObjectName(q(stem + "_send"));
            h->addWidget(m);
        }
    }
    v->addWidget(bar);
    tabs_->addTab(page, "  " + label + "  ");
}

void InvoicesScreen::refresh() {
    for (Tab& tab : tab_) {
        if (!tab.table) continue;
        if (tab.search) {
            QSignalBlocker quiet(tab.search);
            tab.search->clear();
        }
        fill(tab);
    }
}

void InvoicesScreen::fill(Tab& tab) {
    QTableWidget* t = tab.table;
    t->setSortingEnabled(false);
    t->clearSelection();
    t->setRowCount(0);
    const std::string doctype = tab.doctype;
    const std::string today = core::today();
    for (const auto& d : core::open_documents(doctype)) {
        const std::string status = d.status;
        // a foreign document's figures name their currency
        auto figure = [this, &d](core::Money v) {
            return d.currency.empty() ? money(v, false) : q(core::money_in(v, d.currency));
        };
        std::vector<Cell> cells = {{q(d.number), {}},
                                   {q(d.contact_name), {}},
                                   {q(d.doc_date), {}},
                                   {figure(d.total), d.total.to_double()}};
        bool red = false;
        if (doctype == "Quote") {
            if (status != "Open") continue;  // converted quotations are done with
        } else {
            cells.push_back({figure(d.paid), d.paid.to_double()});
            red = doctype == "Invoice" &&
                  invoices::overdue(status, d.doc_date, d.due_date, today);
        }
        cells.push_back({q(status), {}});
        add_row(t, cells, d.id, red);
    }
    // Sorting stays off until a heading is pressed: the list starts newest first.
    t->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    t->setSortingEnabled(true);
}

// Hides rows instead of removing them, so clearing the search brings them back without another
// query. A row stays when its number or its name contains the text; blanks alone count as no
// search.
void InvoicesScreen::filter(Tab& tab) {
    const QString needle = tab.search->text().trimmed();
    for (int r = 0; r < tab.table->rowCount(); ++r) {
        bool show = needle.isEmpty();
        for (int c : {0, 1})
            if (auto* item = tab.table->item(r, c))
                show = show || item->text().contains(needle, Qt::CaseInsensitive);
        tab.table->setRowHidden(r, !show);
    }
}

long long InvoicesScreen::selected(int index) const {
    QTableWidget* t = tab_[index].table;
    if (!t) return 0;
    auto rows = t->selectionModel()->selectedRows();
    // A row hidden by the search may still be selected. It counts as no selection, so a command
    // can't act on a document that is out of sight. Callers take 0 as "nothing selected".
    if (rows.isEmpty() || t->isRowHidden(rows.first().row())) return 0;
    return theme::row_key(t, rows.first().row());
}

// ---- dialogs

void InvoicesScreen::_dlg_invoice() { document_dialog("Invoice"); }
void InvoicesScreen::_dlg_bill() { document_dialog("Bill"); }
void InvoicesScreen::_dlg_quote() { document_dialog("Quote"); }

void InvoicesScreen::document_dialog(const std::string& doctype) {
    const bool invoice = doctype == "Invoice", bill = doctype == "Bill";
    std::vector<Field> fields = {{"date", "Date", FieldKind::date, {}}};
    if (invoice) fields.push_back({"number", "Invoice no.", FieldKind::text, std::string("(auto)")});
    if (bill) fields.push_back({"number", "Bill no.", FieldKind::text, std::string()});
    // the next quotation number, taken only when the quotation is saved with it
    const std::string next_quote = invoice || bill ? std::string() : core::upcoming_quote_number();
    if (!invoice && !bill) fields.push_back({"number", "Quote no.", FieldKind::text, next_quote});
    fields.push_back({"contact", bill ? "Supplier" : "Customer", FieldKind::contact, {}});
    if (invoice) fields.push_back({"account", "Income type", FieldKind::account, _acc_choices({"Income"})});
    if (bill) fields.push_back({"account", "Expense type", FieldKind::account, _acc_choices({"Expense"})});
    if (!invoice && !bill)
        fields.push_back({"due", "Valid until", FieldKind::text, std::string()});
    else
        fields.push_back({"terms", "Payment terms (days)", FieldKind::text, std::string()});
    fields.push_back({"inclusive", "Prices", FieldKind::combo,
                      std::vector<std::string>{"before VAT", "VAT included"}});
    fields.push_back({"memo", "Description", FieldKind::text, {}});
    // the book's currency unless another is typed; its rate the book's for the date unless given
    fields.push_back({"currency", "Currency", FieldKind::text, core::base_currency()});
    fields.push_back({"rate", "Exchange rate", FieldKind::text, std::string()});
    const QString title = invoice ? "New invoice" : bill ? "New bill" : "New quotation";

    auto* table = new LineTable(nullptr, doctype);
    QPointer<LineTable> lines(table);
    FormDialog* dlg = _form(title, fields, [this, doctype, invoice, bill, next_quote, lines](
                                                const FormValues& v) -> std::string {
        core::require_record(role());
        core::OptId contact = v.id("contact");
        if (!contact) return bill ? "Pick a supplier." : "Pick a customer.";
        std::string error;
        core::DocumentInput in;
        in.lines = lines ? lines->lines(error) : std::vector<core::DocumentLineInput>{};
        if (!error.empty()) return error;
        if (in.lines.empty()) return "Add a line: an item or a description, its quantity and price.";
        in.doc_date = v.text("date");
        in.contact_id = contact;
        in.memo = v.text("memo");
        in.created_by = user();
        in.prices_include_vat = v.text("inclusive") == "VAT included";
        const std::string terms = core::trim(v.text("terms"));
        if (!terms.empty()) {
            auto days = form::parse_num(terms);
            if (!days || *days != static_cast<int>(*days))
                return "Type the payment terms as a number of days, e.g. 30.";
            in.terms_days = static_cast<int>(*days);
        }
        in.due_date = core::trim(v.text("due"));
        if (std::string error = invoices::currency_of(v.text("currency"), v.text("rate"), in); !error.empty())
            return error;
        const std::string number = v.text("number");
        if (invoice || bill) {
            core::OptId account = v.id("account");
            if (!account) return invoice ? "Pick an income type." : "Pick an expense type.";
            in.account_id = account;
        }
        if (invoice) {
            in.number = invoices::wants_auto_number(number) ? "" : number;
            core::create_invoice(in);
        } else if (bill) {
            in.number = number;
            try {
                core::create_bill(in);
            } catch (const core::NeedsConfirmation& e) {
                // The same supplier's bill entered twice would be paid twice: ask first.
                auto answer = QMessageBox::question(
                    QApplication::activeWindow(), core::APP_NAME,
                    QString("A bill %1 from this supplier is already recorded. Record it again?")
                        .arg(q(number)));
                if (answer != QMessageBox::Yes) return e.what();
                in.again = true;
                core::create_bill(in);
            }
        } else {
            // the number offered is the counter's next: saving with it takes it
            in.number = number.empty() || number == next_quote ? "" : number;
            core::create_quote(in);
        }
        return "";
    });
    dlg->add_section(table);
    if (auto* prices = dlg->findChild<QComboBox*>("field_inclusive"))
        QObject::connect(prices, &QComboBox::currentIndexChanged, table,
                         [lines](int index) { if (lines) lines->set_prices_include_vat(index == 1); });
}

std::vector<Field> InvoicesScreen::document_notes(const core::Document& d) const {
    const std::string& type = d.doctype;
    const std::string& number = d.number;
    const std::string& name = d.contact_name;
    const char* what = type == "Bill"          ? "Bill"
                       : type == "Quote"       ? "Quotation"
                       : type == "Credit note" ? "Credit note"
                                               : "Invoice";
    std::vector<Field> out = {
        {"doc_number", what, FieldKind::note, number.empty() ? std::string("(no number)") : number},
        {"doc_contact", type == "Bill" ? "Supplier" : "Customer", FieldKind::note,
         name.empty() ? std::string("(none)") : name},
        {"doc_total", "Total", FieldKind::note, core::money_in(d.total, d.currency)},
    };
    if (!d.currency.empty())
        out.push_back({"doc_rate", "Rate", FieldKind::note,
                       core::rate_text_of(d.fx_rate) + " " + core::base_currency() + " for 1 " + d.currency});
    if (type != "Quote") {
        out.push_back({"doc_paid", "Paid", FieldKind::note, core::money_in(d.paid, d.currency)});
        if (!d.credited.is_zero())
            out.push_back({"doc_credited", "Credited", FieldKind::note, core::money_in(d.credited, d.currency)});
        out.push_back({"doc_balance", "Balance", FieldKind::note,
                       core::money_in((d.total - d.paid - d.credited).cents(), d.currency)});
    }
    return out;
}

void InvoicesScreen::_convert_quote() {
    long long id = selected(0);
    auto quote = id ? core::document_for_print(id) : std::nullopt;
    if (!quote) {
        QMessageBox::information(this, core::APP_NAME, "Select a quotation first.");
        return;
    }
    std::vector<Field> fields = document_notes(quote->document);
    fields.push_back({"account", "Income type", FieldKind::account, _acc_choices({"Income"})});
    _form("Convert quotation to invoice", fields, [this, id](const FormValues& v) -> std::string {
        core::require_record(role());
        core::OptId account = v.id("account");
        if (!account) return "Pick an income type.";
        core::convert_quote(id, *account, user());
        return "";
    });
}

void InvoicesScreen::_credit_note(int index) {
    long long id = selected(index);
    auto doc = id ? core::document_for_print(id) : std::nullopt;
    if (!doc) {
        QMessageBox::information(this, core::APP_NAME, "Select a document first.");
        return;
    }
    const bool invoice = doc->document.doctype == "Invoice";
    std::vector<Field> fields = document_notes(doc->document);
    fields.push_back({"date", "Date", FieldKind::date, {}});
    fields.push_back({"reason", "Reason", FieldKind::combo, core::CREDIT_REASONS});
    fields.push_back({"why", "Reason in words", FieldKind::text, std::string()});
    // each line's quantity to take back, all that is left of it at first; 0 leaves it out
    std::vector<core::Id> line_ids;
    for (const auto& c : core::creditable_lines(id)) {
        const core::DocumentLine& l = c.line;
        const std::string unit = l.unit.empty() ? "" : " " + l.unit;
        const std::string name = "Line " + std::to_string(l.position) + ": " + l.description;
        if (c.qty_left <= 0) {
            fields.push_back({"done_" + std::to_string(l.position), name, FieldKind::note,
                              std::string("all ") + core::qty_text(l.qty) + unit + " credited"});
            continue;
        }
        line_ids.push_back(l.id);  // field qty_N is the Nth line still open
        fields.push_back({"qty_" + std::to_string(line_ids.size()),
                          name + " (" + core::qty_text(c.qty_left) + " of " + core::qty_text(l.qty) +
                              unit + " left, " + core::money(c.gross_left, false) + ")",
                          FieldKind::num, core::qty_text(c.qty_left)});
    }
    _form(invoice ? "Credit note" : "Debit note", fields,
          [this, id, line_ids](const FormValues& v) -> std::string {
              core::require_record(role());
              core::CreditNoteInput in;
              in.document_id = id;
              in.doc_date = v.text("date");
              in.reason = v.text("reason");
              in.reason_text = v.text("why");
              in.created_by = user();
              for (std::size_t i = 0; i < line_ids.size(); ++i) {
                  double qty = v.num("qty_" + std::to_string(i + 1));
                  if (qty > 0) in.lines.push_back({line_ids[i], qty});
              }
              if (in.lines.empty()) return "Give the quantity of at least one line.";
              core::create_credit_note(in);
              return "";
          });
}

void InvoicesScreen::_record_payment(int index) {
    long long id = selected(index);
    auto doc = id ? core::document_for_print(id) : std::nullopt;
    if (!doc) {
        QMessageBox::information(this, core::APP_NAME, "Select a document first.");
        return;
    }
    std::vector<Field> fields = document_notes(doc->document);
    // The amount starts at what is still owed: a payment in full is the usual case.
    core::Money balance = (doc->document.total - doc->document.paid - doc->document.credited).cents();
    fields.push_back({"date", "Date", FieldKind::date, {}});
    fields.push_back({"amount", "Amount", FieldKind::money,
                      balance > core::Money() ? theme::s(money(balance, false)) : std::string()});
    fields.push_back({"account", "Cash/bank account", FieldKind::account, _acc_choices({}, true)});
    // a foreign document is paid in its currency at the payment's rate
    const bool foreign = !doc->document.currency.empty();
    if (foreign) fields.push_back({"rate", "Exchange rate", FieldKind::text, std::string()});
    _form("Record payment", fields, [this, id, foreign](const FormValues& v) -> std::string {
        core::require_record(role());
        core::Money amount = v.money("amount");
        if (!(amount > core::Money())) return "Enter an amount.";
        core::OptId account = v.id("account");
        if (!account) return "Pick a cash or bank account.";
        std::optional<double> rate;
        if (foreign && !core::trim(v.text("rate")).empty()) {
            rate = form::parse_num(v.text("rate"));
            if (!rate) return "Type the exchange rate as a number, e.g. 3700.";
        }
        core::pay_document(id, amount, *account, v.text("date"), user(), rate);
        return "";
    });
}

void InvoicesScreen::_print(int index, pdfs::DocumentCopy copy) {
    long long id = selected(index);
    if (!id) {
        QMessageBox::information(this, core::APP_NAME, "Select a document first.");
        return;
    }
    pdfs::produce_and_open(this, [id, copy](pdfs::PdfModule& m) { return m.invoice_pdf(id, copy); });
}

void InvoicesScreen::_send(int index) {
    long long id = selected(index);
    if (!id) {
        QMessageBox::information(this, core::APP_NAME, "Select a document first.");
        return;
    }
    std::string username = user();
    QPointer<InvoicesScreen> self(this);
    mail_send::send(this, {[id](pdfs::PdfModule& m) { return m.invoice_pdf(id, pdfs::DocumentCopy::customer); },
                           [id](const std::string& pdf) { return core::document_mail(id, pdf); },
                           [id, username](const core::MailMessage& m) { core::record_sent(id, m, username); },
                           [self] { if (self) self->refresh(); }});
}

void InvoicesScreen::_view_document(int index) {
    long long id = selected(index);
    if (!id || !document_view::open(owner(), id, user(), may_record()))
        QMessageBox::information(this, core::APP_NAME, "Select a document first.");
}

// The name is the same one the constructor passes to Screen; keep the two in step.
QUORVEL_SCREEN("invoices", InvoicesScreen);
