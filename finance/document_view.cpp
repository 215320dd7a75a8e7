#include "document_view.h"

#include <QTableWidget>
#include <QVBoxLayout>

#include "attachments_panel.h"
#include "theme.h"
#include "tool_windows.h"

using theme::q;

namespace document_view {

namespace {

const char* category_label(const std::string& c) {
    return c == "standard" ? "Standard" : c == "zero-rated" ? "Zero-rated" : c == "exempt" ? "Exempt" : "Deemed";
}

QString discount_text(const core::DocumentLine& l) {
    if (l.discount.is_zero()) return QString();
    QString amount = theme::money(l.discount, false);
    return l.discount_pct > 0 ? q(core::qty_text(l.discount_pct)) + "% (" + amount + ")" : amount;
}

// An amount of the document in its currency (the book's when it names none).
QString figure(core::Money m, const core::Document& d) {
    return d.currency.empty() ? theme::money(m) : q(core::money_in(m, d.currency));
}

// "Net … · VAT … · Total …", then what is paid, credited and owed for an invoice or bill,
// what is applied and refunded for a note.
QString totals_text(const core::Document& d) {
    QString t = "Net " + figure(d.total - d.vat, d) + " · VAT " + figure(d.vat, d) + " · Total " +
                figure(d.total, d);
    if (d.doctype == "Quote") return t;
    const bool note = d.doctype == "Credit note" || d.doctype == "Debit note";
    if (note)
        return t + "\nTaken off the balance " + figure(d.credited, d) + " · Refunded " +
               figure(d.paid, d) + " · Left to refund " + figure((d.total - d.paid - d.credited).cents(), d);
    t += "\nPaid " + figure(d.paid, d);
    if (!d.credited.is_zero()) t += " · Credited " + figure(d.credited, d);
    return t + " · Balance " + figure((d.total - d.paid - d.credited).cents(), d);
}

}  // namespace

bool open(QWidget* owner, core::Id id, const std::string& user, bool may_record) {
    auto doc = core::document_for_print(id);
    if (!doc) return false;
    const core::Document& d = doc->document;
    QWidget* w = tool_windows::make(owner, "document_view", "Document", {680, 520});
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(16, 14, 16, 14);
    v->setSpacing(6);
    auto* title = theme::label(w, q((d.number.empty() ? d.doctype : d.number) + " · " +
                                    (d.contact_name.empty() ? "(no contact)" : d.contact_name)),
                               theme::ui(14, true), theme::INK);
    title->setObjectName("document_view_title");
    v->addWidget(title);
    std::string when = d.doc_date;
    if (!d.due_date.empty()) when += (d.doctype == "Quote" ? " · valid until " : " · due ") + d.due_date;
    if (!doc->credits_number.empty()) when += " · credits " + doc->credits_number;
    const std::string sent = core::sent_text(id);
    // a foreign document names its rate: shillings for one unit of its currency
    const std::string rate =
        d.currency.empty() ? std::string() : " at " + core::rate_text_of(d.fx_rate) + " " + core::base_currency();
    auto* sub = theme::label(w, q(when + " · " + d.status) + " · " + figure(d.total, d) + q(rate) +
                                    (sent.empty() ? QString() : " · " + q(sent)),
                             theme::ui(10), theme::MUT);
    sub->setObjectName("document_view_sub");
    sub->setWordWrap(true);
    v->addWidget(sub);

    auto* lines = theme::table(w,
                               {{"Description", 200, Qt::AlignLeft, true},
                                {"Qty", 60, Qt::AlignRight},
                                {"Unit", 50},
                                {"Unit price", 90, Qt::AlignRight},
                                {"Discount", 80, Qt::AlignRight},
                                {"VAT", 80},
                                {"Amount", 100, Qt::AlignRight}},
                               4, "document_view_lines");
    for (const auto& l : doc->lines)
        theme::add_row(lines,
                       {q(l.description), q(core::quantity_text(l.qty, "")), q(l.unit),
                        theme::money(l.unit_price, false), discount_text(l),
                        category_label(l.vat_category),
                        theme::money(d.prices_include_vat ? l.gross : l.net, false)},
                       l.id);
    v->addWidget(lines, 2);
    auto* totals = theme::label(w, totals_text(d), theme::ui(10, true), theme::INK);
    totals->setObjectName("document_view_totals");
    v->addWidget(totals);
    QString notes;
    for (const auto& n : core::credit_notes_of(id))
        if (n.status != "Void")
            notes += (notes.isEmpty() ? "" : " · ") + q(n.number + " of " + n.doc_date) + " " +
                     theme::money(n.total, false);
    if (!notes.isEmpty()) {
        auto* list = theme::label(w, (d.doctype == "Bill" ? "Debit notes: " : "Credit notes: ") + notes,
                                  theme::ui(10), theme::MUT);
        list->setObjectName("document_view_notes");
        list->setWordWrap(true);
        v->addWidget(list);
    }
    v->addWidget(new AttachmentsPanel(w, {core::AttachmentOwner::Kind::document, id}, user, may_record), 1);
    tool_windows::show(w, user);
    return true;
}

}  // namespace document_view
