// The direct mode's queue: Pending invoices uploaded (T109) and credit notes applied for
// (T110) and polled (T111); a document is never fiscalised twice: after a reply that may have
// been lost, or URA's "reference already exists", it is looked up (T106, T108) instead.
#include "online/efris_direct.h"
#include "online/https.h"
#include "store/store.h"

namespace core {

namespace {

using efris::NoReply;
using efris::Refused;
using efris::Session;
using json = nlohmann::json;

// URA's samples carry keys with stray spaces ("grossAmount "): every key trimmed.
json trimmed_keys(const json& j) {
    if (j.is_object()) {
        json out = json::object();
        for (const auto& [k, v] : j.items()) out[trim(k)] = trimmed_keys(v);
        return out;
    }
    if (j.is_array()) {
        json out = json::array();
        for (const auto& v : j) out.push_back(trimmed_keys(v));
        return out;
    }
    return j;
}

std::string text(const json& obj, const char* name) {
    if (!obj.is_object()) return "";
    auto it = obj.find(name);
    if (it == obj.end() || it->is_null()) return "";
    return it->is_string() ? trim(it->get<std::string>()) : it->dump();
}

json member(const json& obj, const char* name) {
    if (!obj.is_object()) return json::object();
    auto it = obj.find(name);
    return it == obj.end() ? json::object() : *it;
}

// URA's validation address of an invoice: the reply's own QR text when it gives one.
std::string qr_content(const Session& s, const std::string& given, const std::string& fdn,
                       const std::string& code) {
    if (!given.empty()) return given;
    std::string base = s.qr_base();
    if (base.empty() && s.config().server_url == EFRIS_URA_PRODUCTION)
        base = "https://efris.ura.go.ug/site_mobile/#/invoiceValidation";
    if (base.empty() && s.config().server_url == EFRIS_URA_TEST)
        base = "https://efristest.ura.go.ug/site_new/#/invoiceValidation";
    if (base.empty()) return "";
    return base + "?invoiceNo=" + _url_quote(fdn) + "&antiFakeCode=" + _url_quote(code);
}

struct Fiscal {
    std::string invoice_id, fdn, code, qr, issued_at;
};

// The numbers of one invoice as T109 or T108 return them.
Fiscal fiscal_of(const Session& s, const json& reply) {
    json r = trimmed_keys(reply);
    json basic = member(r, "basicInformation");
    Fiscal f{text(basic, "invoiceId"), text(basic, "invoiceNo"), text(basic, "antifakeCode"), "",
             efris::ura_time(text(basic, "issuedDate"))};
    if (f.fdn.empty()) throw NoReply("URA's reply holds no fiscal document number.");
    f.qr = qr_content(s, text(member(r, "summary"), "qrCode"), f.fdn, f.code);
    return f;
}

void store_fiscal(Id qid, const Session& s, const Fiscal& f) {
    tx([&] {
        ex("UPDATE efris_queue SET status = 'Fiscalised', fiscal_no = ?, verification_code = ?, "
           "ura_invoice_id = ?, efris_device_no = ?, qr_code = ?, last_message = '', "
           "issued_at = CASE WHEN COALESCE(issued_at, '') = '' THEN ? ELSE issued_at END, "
           "fiscal_mode = CASE WHEN fiscal_mode = 'offline' THEN 'offline' ELSE 'online' END "
           "WHERE id = ?",
           {f.fdn, f.code, f.invoice_id, s.config().device_no, f.qr, f.issued_at, qid});
    });
}

void note_failure(Id qid, const std::string& message) {
    tx([&] { ex("UPDATE efris_queue SET last_message = ? WHERE id = ?", {message, qid}); });
}

// T108: an invoice's details by its fiscal number.
Fiscal details(Session& s, const std::string& fdn) {
    return fiscal_of(s, s.call("T108", efris::ojson{{"invoiceNo", fdn}}));
}

// T106: the invoice URA holds under our reference, with its numbers (T108); nothing when
// URA holds none.
std::optional<Fiscal> look_up(Session& s, const std::string& reference, const std::string& type) {
    json reply = trimmed_keys(s.call("T106", efris::ojson{{"pageNo", "1"},
                                                         {"pageSize", "10"},
                                                         {"invoiceKind", "1"},
                                                         {"invoiceType", type},
                                                         {"referenceNo", reference},
                                                         {"queryType", "1"}}));
    json records = reply.is_object() && reply.contains("records") ? reply["records"] : json::array();
    if (!records.is_array()) return std::nullopt;
    for (const auto& r : records)
        if (text(r, "referenceNo") == reference && !text(r, "invoiceNo").empty()) {
            Fiscal f = details(s, text(r, "invoiceNo"));
            if (f.invoice_id.empty()) f.invoice_id = text(r, "id");
            return f;
        }
    return std::nullopt;
}

struct Queued {
    Id id = 0;
    Id doc_id = 0;
    std::string number, doctype, status, sent_at, application_ref, issued_at;
};

Queued queued_of(const Row& r) {
    return {r.i("id"),         r.i("doc_id"),       r.s("invoice_no"),      r.s("doctype"),
            r.s("status"),     r.s("sent_at"),      r.s("application_ref"), r.s("issued_at")};
}

// Marks the attempt before the request leaves: a reply that never comes still leaves the
// trace that sends the next attempt to look the document up first.
void mark_sent(Id qid, const std::string& issued_at, const std::string& device) {
    tx([&] {
        ex("UPDATE efris_queue SET sent_at = ?, issued_at = ?, efris_device_no = ? WHERE id = ?",
           {now_ts(), issued_at, device, qid});
    });
}

void upload_invoice(Session& s, const Queued& row) {
    // an earlier attempt, or the integrator's batch, may have reached URA
    if (!row.sent_at.empty() || row.status == "Exported")
        if (auto found = look_up(s, row.number, "1")) return store_fiscal(row.id, s, *found);
    efris::Payload p = efris::invoice_payload(row.doc_id, s.config(), row.issued_at);
    mark_sent(row.id, p.issued_at, s.config().device_no);
    json reply;
    try {
        reply = s.call("T109", p.body);
    } catch (const Refused& r) {
        // a plain refusal: URA kept nothing, the next attempt need not look it up; after a
        // partial failure (45) or an unknown one (99) it must
        if (r.code != "2254" && r.code != "1040") {
            if (r.code != "45" && r.code != "99")
                tx([&] { ex("UPDATE efris_queue SET sent_at = '' WHERE id = ?", {row.id}); });
            throw;
        }
        // the reference is taken: URA has this invoice already
        if (auto found = look_up(s, row.number, "1")) return store_fiscal(row.id, s, *found);
        throw;
    }
    store_fiscal(row.id, s, fiscal_of(s, reply));
}

std::optional<std::pair<std::string, std::string>> original_numbers(Id note_doc) {
    auto r = q1("SELECT e.ura_invoice_id, e.fiscal_no FROM documents d JOIN efris_queue e ON "
                "e.id = (SELECT MAX(id) FROM efris_queue WHERE doc_id = d.credits_doc_id) "
                "WHERE d.id = ?",
                {note_doc});
    if (!r || r->s("ura_invoice_id").empty() || r->s("fiscal_no").empty()) return std::nullopt;
    return std::pair{r->s("ura_invoice_id"), r->s("fiscal_no")};
}

// T111: the applications URA holds; `ref` empty lists them all.
json applications(Session& s, const std::string& ref) {
    efris::ojson q{{"pageNo", "1"}, {"pageSize", "99"}, {"queryType", "1"},
                   {"invoiceApplyCategoryCode", "101,103"}};
    if (!ref.empty()) q["referenceNo"] = ref;
    json reply = trimmed_keys(s.call("T111", q));
    json records = reply.is_object() && reply.contains("records") ? reply["records"] : json::array();
    return records.is_array() ? records : json::array();
}

void record_application(Id qid, const std::string& ref) {
    tx([&] {
        ex("UPDATE efris_queue SET status = 'Submitted', application_ref = ?, "
           "approval_status = 'Submitted', last_message = '' WHERE id = ?",
           {ref, qid});
    });
}

void apply_credit_note(Session& s, const Queued& row) {
    auto ori = original_numbers(row.doc_id);
    if (!ori) throw Error("The invoice credit note " + row.number + " credits is not fiscalised with URA yet.");
    efris::Payload p = efris::credit_note_payload(row.doc_id, s.config(), ori->first, ori->second);
    // after a reply that may have been lost: the application URA holds for this note
    // (known by the note's own number, or where URA does not give it back, by its amount)
    if (!row.sent_at.empty()) {
        const std::string gross = p.body["summary"]["grossAmount"].get<std::string>();
        for (const auto& a : applications(s, "")) {
            const std::string theirs = text(a, "sellersReferenceNo");
            if (text(a, "oriInvoiceNo") == ori->second && !text(a, "referenceNo").empty() &&
                (theirs == row.number || (theirs.empty() && text(a, "grossAmount") == gross)))
                return record_application(row.id, text(a, "referenceNo"));
        }
    }
    mark_sent(row.id, p.issued_at, s.config().device_no);
    json reply = s.call("T110", p.body);
    std::string ref = text(reply, "referenceNo");
    if (ref.empty()) throw NoReply("URA's reply to the credit note holds no application reference.");
    record_application(row.id, ref);
}

// Returns the approval's state as stored.
std::string poll_credit_note(Session& s, const Queued& row) {
    for (const auto& a : applications(s, row.application_ref)) {
        if (text(a, "referenceNo") != row.application_ref) continue;
        const std::string status = text(a, "approveStatus");
        if (status == "101") {
            std::string fdn = text(a, "invoiceNo");
            if (fdn.empty()) return "Submitted";  // approved, its number not yet given
            Fiscal f = details(s, fdn);
            store_fiscal(row.id, s, f);
            tx([&] { ex("UPDATE efris_queue SET approval_status = 'Approved' WHERE id = ?", {row.id}); });
            return "Approved";
        }
        if (status == "103" || status == "104") {
            std::string state = status == "103" ? "Rejected" : "Voided";
            tx([&] {
                ex("UPDATE efris_queue SET status = 'Rejected', approval_status = ?, last_message = ? "
                   "WHERE id = ?",
                   {state, "URA " + std::string(status == "103" ? "rejected" : "voided") +
                               " the credit note application " + row.application_ref + ".",
                    row.id});
            });
            return state;
        }
        return "Submitted";
    }
    return "Submitted";
}

// Credit notes of invoices fiscalised directly, not yet queued.
void queue_credit_notes() {
    tx([&] {
        ex("INSERT INTO efris_queue(doc_id, invoice_no, doc_date, buyer, buyer_tin, net, vat, total, "
           "status, created_at, doctype) "
           "SELECT n.id, n.number, n.doc_date, COALESCE(NULLIF(c.name, ''), 'Walk-in'), "
           "COALESCE(c.tin, ''), n.total - n.vat, n.vat, n.total, 'Pending', ?, 'Credit note' "
           "FROM documents n LEFT JOIN contacts c ON c.id = n.contact_id "
           "WHERE n.doctype = 'Credit note' AND n.status <> 'Void' "
           "AND NOT EXISTS (SELECT 1 FROM efris_queue x WHERE x.doc_id = n.id) "
           "AND EXISTS (SELECT 1 FROM efris_queue o WHERE o.doc_id = n.credits_doc_id "
           "AND COALESCE(o.ura_invoice_id, '') <> '')",
           {now_ts()});
    });
}

std::vector<Queued> work(const std::optional<std::string>& number) {
    std::string sql =
        "SELECT * FROM efris_queue WHERE (status = 'Pending' OR (doctype = 'Invoice' AND "
        "status = 'Exported') OR (doctype = 'Credit note' AND status = 'Submitted' AND "
        "approval_status = 'Submitted'))";
    Params params;
    if (number) {
        sql += " AND invoice_no = ?";
        params.push_back(*number);
    }
    // invoices first: a credit note needs its invoice's numbers
    sql += " ORDER BY CASE WHEN doctype = 'Credit note' THEN 1 ELSE 0 END, id";
    std::vector<Queued> out;
    for (const auto& r : q(sql, params)) out.push_back(queued_of(r));
    return out;
}

std::string plural(int n, const std::string& what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

}  // namespace

std::pair<bool, std::string> efris_submit(const std::optional<std::string>& doc_number, int timeout,
                                          const SubmitProgress& progress) {
    if (efris_mode() != "direct") {
        if (doc_number) return {false, "One document at a time is sent only directly to URA; the integrator takes the whole queue."};
        return efris_submit_api(timeout, progress);
    }
    int fiscalised = 0, applied = 0, approved = 0, rejected = 0, failed = 0;
    auto summary = [&] {
        std::string m = "Fiscalised " + plural(fiscalised, "invoice") + " with URA";
        if (applied) m += "; applied for " + plural(applied, "credit note");
        if (approved) m += "; " + plural(approved, "credit note") + " approved";
        if (rejected) m += "; " + plural(rejected, "credit note") + " rejected";
        if (failed) m += "; " + std::to_string(failed) + " failed (URA's message is on the queue row)";
        return m + ".";
    };
    std::vector<Queued> rows;
    try {
        efris::Settings settings = efris::settings();
        queue_credit_notes();
        rows = work(doc_number);
        if (rows.empty())
            return {!doc_number, doc_number ? "No document numbered " + *doc_number + " waits for URA."
                                            : "Queue is clear — nothing to submit."};
        Session s(settings, timeout);
        s.open();
        const int count = static_cast<int>(rows.size());
        for (int n = 0; n < count; ++n) {
            if (progress && !progress(n + 1, count))
                return {true, "Stopped after " + std::to_string(n) + " of " + std::to_string(count) +
                                  ": " + summary() + " The rest stay in the queue."};
            const Queued& row = rows[n];
            try {
                if (row.doctype != "Credit note") {
                    upload_invoice(s, row);
                    ++fiscalised;
                } else if (row.status == "Pending") {
                    apply_credit_note(s, row);
                    ++applied;
                } else {
                    std::string state = poll_credit_note(s, row);
                    if (state == "Approved") ++approved;
                    if (state == "Rejected" || state == "Voided") ++rejected;
                }
            } catch (const NoReply&) {
                throw;
            } catch (const Error& e) {
                note_failure(row.id, e.what());
                ++failed;
            }
        }
        return {failed == 0, summary()};
    } catch (const NoReply& e) {
        // URA may be unreachable: what is left stays Pending, to be sent later
        tx([&] {
            for (const Queued& r : rows) {
                if (r.status != "Pending" && r.status != "Exported") continue;
                ex("UPDATE efris_queue SET last_message = ?, fiscal_mode = 'offline' WHERE id = ? "
                   "AND status IN ('Pending', 'Exported')",
                   {std::string(e.what()), r.id});
            }
        });
        return {false, std::string(e.what()) + " " + summary() + " The rest stay Pending."};
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
}

EfrisLookup efris_lookup(const std::string& doc_number, int timeout) {
    EfrisLookup out;
    if (efris_mode() != "direct") throw Error("Looking documents up with URA needs the direct mode.");
    auto row = q1("SELECT * FROM efris_queue WHERE invoice_no = ? ORDER BY id DESC LIMIT 1", {doc_number});
    if (!row) throw Error("No document numbered " + doc_number + " is in the EFRIS queue.");
    Queued queued = queued_of(*row);
    Session s(efris::settings(), timeout);
    s.open();
    std::optional<Fiscal> found;
    if (queued.doctype == "Credit note") {
        if (queued.application_ref.empty()) {
            out.message = "Credit note " + doc_number + " has not been applied for with URA yet.";
            return out;
        }
        std::string state = queued.status == "Submitted" ? poll_credit_note(s, queued) : row->s("approval_status");
        out.approval_status = state;
        auto again = q1("SELECT * FROM efris_queue WHERE id = ?", {queued.id});
        out.found = true;
        out.fiscal_no = again->s("fiscal_no");
        out.verification_code = again->s("verification_code");
        out.invoice_id = again->s("ura_invoice_id");
        out.issued_at = again->s("issued_at");
        out.message = "Credit note " + doc_number + ": application " + queued.application_ref + " " + state + ".";
        return out;
    }
    found = look_up(s, doc_number, "1");
    if (!found) {
        out.message = "URA holds no invoice under the reference " + doc_number + ".";
        return out;
    }
    out.found = true;
    out.invoice_id = found->invoice_id;
    out.fiscal_no = found->fdn;
    out.verification_code = found->code;
    out.issued_at = found->issued_at;
    if (queued.status != "Fiscalised") {
        store_fiscal(queued.id, s, *found);
        out.message = "URA holds invoice " + doc_number + " as " + found->fdn + "; its numbers are now stored.";
    } else {
        out.message = "URA holds invoice " + doc_number + " as " + found->fdn + ".";
    }
    return out;
}

}  // namespace core
