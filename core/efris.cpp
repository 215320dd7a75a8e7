// The EFRIS queue: invoices waiting to be fiscalised with the revenue authority.
#include "quorvel.h"

namespace core {

// Gives nothing, without raising, when the document is missing or is not an invoice.
std::optional<Id> efris_enqueue(Id doc_id) {
    auto doc = q1("SELECT d.*, c.name AS buyer_name, c.tin AS buyer_tin FROM documents d "
                  "LEFT JOIN contacts c ON c.id = d.contact_id WHERE d.id = ?",
                  {doc_id});
    if (!doc || doc->s("doctype") != "Invoice") return std::nullopt;
    // Buyer and amounts are copied: later edits of the invoice or customer do not reach the row.
    std::string buyer = doc->s("buyer_name");
    double total = doc->d("total"), vat = doc->d("vat");
    // The net is worked back from the document, 1180 less 180 giving 1000. An invoice without a
    // buyer name is queued as "Walk-in".
    return ex("INSERT INTO efris_queue(doc_id, invoice_no, doc_date, buyer, buyer_tin, net, vat, "
              "total, status, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'Pending', ?)",
              {doc_id, doc->s("number"), doc->s("doc_date"), buyer.empty() ? "Walk-in" : buyer,
               doc->s("buyer_tin"), round2(total - vat), vat, total, now_ts()});
}

}  // namespace core
