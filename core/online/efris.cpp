// The EFRIS queue: invoices waiting to be fiscalised with the revenue authority.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "online/credentials.h"
#include "online/https.h"
#include "store/store.h"

namespace core {

std::optional<Id> efris_enqueue(Id doc_id) {
    auto doc = q1("SELECT d.*, c.name AS buyer_name, c.tin AS buyer_tin FROM documents d "
                  "LEFT JOIN contacts c ON c.id = d.contact_id WHERE d.id = ?",
                  {doc_id});
    if (!doc || doc->s("doctype") != "Invoice") return std::nullopt;
    // Buyer and amounts are copied: later edits of the invoice or customer do not reach the row.
    std::string buyer = doc->s("buyer_name");
    Money total = doc->m("total"), vat = doc->m("vat");
    return ex("INSERT INTO efris_queue(doc_id, invoice_no, doc_date, buyer, buyer_tin, net, vat, "
              "total, status, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'Pending', ?)",
              {doc_id, doc->s("number"), doc->s("doc_date"), buyer.empty() ? "Walk-in" : buyer,
               doc->s("buyer_tin"), (total - vat).cents(), vat, total, now_ts()});
}

}  // namespace core

// ---- configuration, payload, batch export, API submission and marking

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

namespace core {

namespace {

constexpr int BATCH_LIMIT = 300;

const char* const NOT_CONFIGURED =
    "EFRIS API not configured. Enter your URA integration URL and token in Settings, or use "
    "'Export for EFRIS' with a licensed integrator.";

// The VAT rate as a fraction when the row carries VAT, else the integer 0.
ojson tax_rate(Money vat) {
    if (vat.is_zero()) return 0;
    return vat_rate();
}

ojson seller(const EfrisConfig& c) {
    ojson g = ojson::object();
    g["tin"] = c.tin;
    g["legalName"] = get_setting("company_name", "");
    g["address"] = get_setting("address", "");
    g["deviceNo"] = c.device_no;
    return g;
}

ojson buyer(const EfrisQueueRow& r) {
    std::string tin = r.buyer_tin;
    ojson g = ojson::object();
    g["buyerTin"] = tin;
    g["buyerLegalName"] = r.buyer;
    g["buyerType"] = tin.empty() ? "1" : "0";
    return g;
}

ojson basic_information(const EfrisQueueRow& r) {
    ojson g = ojson::object();
    g["invoiceNo"] = r.invoice_no;
    g["issuedDate"] = r.doc_date;
    g["currency"] = base_currency();
    g["invoiceType"] = "1";
    g["invoiceKind"] = "1";
    return g;
}

ojson goods(Money net, Money vat) {
    ojson line = ojson::object();
    line["item"] = "Goods/Services";
    line["qty"] = 1;
    line["unitPrice"] = net;
    line["total"] = net;
    line["taxRate"] = tax_rate(vat);
    line["tax"] = vat;
    return ojson::array({line});
}

ojson tax_details(Money net, Money vat, Money total) {
    ojson line = ojson::object();
    line["taxCategory"] = !vat.is_zero() ? "Standard" : "Zero";
    line["netAmount"] = net;
    line["taxRate"] = tax_rate(vat);
    line["taxAmount"] = vat;
    line["grossAmount"] = total;
    return ojson::array({line});
}

ojson summary(Money net, Money vat, Money total) {
    ojson g = ojson::object();
    g["netAmount"] = net;
    g["taxAmount"] = vat;
    g["grossAmount"] = total;
    g["itemCount"] = 1;
    return g;
}

// ---- export

fs::path default_batch_path() {
    return fs::path(data_dir()) / ("EFRIS_batch_" + today() + ".json");
}

// A batch already written today keeps its contents under a numbered name, so a second
// export on the same day does not destroy a batch the integrator may not have taken.
void keep_earlier_batch(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return;
    for (int n = 1;; ++n) {
        fs::path aside = path.parent_path() /
                         (path.stem().string() + "." + std::to_string(n) + path.extension().string());
        if (fs::exists(aside, ec)) continue;
        fs::rename(path, aside, ec);
        if (ec) throw Error("Cannot keep the earlier batch " + path.filename().string() + ": " + ec.message());
        return;
    }
}

void write_batch(const fs::path& path, const std::string& text) {
    write_file_whole(path.string(), text);
}

// ---- submission

// True when the reply accepts the row; raises when the reply cannot be read.
bool reply_accepts(const nlohmann::json& reply) {
    if (!reply.is_object()) throw Error("The EFRIS reply is not a JSON object.");
    if (_reply_true(reply, "ok")) return true;
    auto info = reply.find("returnStateInfo");
    if (info == reply.end()) return false;
    if (!info->is_object()) throw Error("The EFRIS reply's returnStateInfo is not an object.");
    auto code = info->find("returnCode");
    return code != info->end() && code->is_string() && code->get<std::string>() == "00";
}

void mark_submitted(Id qid, const nlohmann::json& reply) {
    std::string fiscal = reply.contains("fiscal_no") ? _reply_text(reply, "fiscal_no")
                                                     : _reply_text(reply, "invoiceNo");
    ex("UPDATE efris_queue SET status = 'Submitted', fiscal_no = ?, verification_code = ? "
       "WHERE id = ?",
       {fiscal, _reply_text(reply, "verification_code"), qid});
}

// The integrator takes invoices only: credit notes are queued for the direct mode alone.
std::vector<EfrisQueueRow> invoice_rows(const std::string& status) {
    std::vector<EfrisQueueRow> rows = efris_queue_rows(status, BATCH_LIMIT);
    std::erase_if(rows, [](const EfrisQueueRow& r) { return r.doctype != "Invoice"; });
    return rows;
}

std::vector<EfrisQueueRow> submission_rows(bool include_exported) {
    std::vector<EfrisQueueRow> rows = invoice_rows("Pending");
    if (!include_exported) return rows;
    for (auto& r : invoice_rows("Exported")) rows.push_back(std::move(r));
    return rows;
}

std::string invoice_url(std::string base) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/invoice";
}

}  // namespace

EfrisConfig efris_config() {
    EfrisConfig c;
    auto tin = get_setting("efris_tin");
    c.tin = tin ? *tin : get_setting("tin", "");
    c.device_no = get_setting("efris_device_no", "");
    c.api_url = get_setting("efris_api_url", "");
    c.api_token = _book_token(credentials::EFRIS_API_TOKEN);
    return c;
}

void set_efris_config(const std::optional<std::string>& tin,
                      const std::optional<std::string>& device_no,
                      const std::optional<std::string>& api_url,
                      const std::optional<std::string>& api_token) {
    // The token travels in the request body: never to an address without TLS.
    std::string url = api_url ? trim(*api_url) : "";
    if (!url.empty() && url.rfind("https://", 0) != 0)
        throw Error("The API address must begin with “https://”.");
    if (tin) set_setting("efris_tin", trim(*tin));
    if (device_no) set_setting("efris_device_no", trim(*device_no));
    if (api_url) set_setting("efris_api_url", url);
    if (api_token) _set_book_token(credentials::EFRIS_API_TOKEN, *api_token);
}

bool efris_token_saved() { return !_book_token(credentials::EFRIS_API_TOKEN).empty(); }

std::vector<EfrisQueueRow> efris_queue_rows(const std::optional<std::string>& status, int limit) {
    if (status)
        return _records(_efris_queue_row_of,
                        "SELECT * FROM efris_queue WHERE status = ? ORDER BY id DESC LIMIT ?",
                        {*status, limit});
    return _records(_efris_queue_row_of, "SELECT * FROM efris_queue ORDER BY id DESC LIMIT ?",
                    {limit});
}

ojson _efris_payload(const EfrisQueueRow& r, const EfrisConfig& config) {
    // the service takes amounts as JSON numbers (Money writes itself as one)
    const Money net = r.net, vat = r.vat, total = r.total;
    ojson p = ojson::object();
    p["sellerDetails"] = seller(config);
    p["buyerDetails"] = buyer(r);
    p["basicInformation"] = basic_information(r);
    p["goodsDetails"] = goods(net, vat);
    p["taxDetails"] = tax_details(net, vat, total);
    p["summary"] = summary(net, vat, total);
    return p;
}

std::pair<std::optional<std::string>, std::string> efris_export_json(
    const std::optional<std::string>& path) {
    try {
        std::vector<EfrisQueueRow> rows = invoice_rows("Pending");
        if (rows.empty())
            return {std::nullopt, "Nothing pending — every invoice is already exported/submitted."};
        EfrisConfig config = efris_config();
        ojson batch = ojson::array();
        for (const auto& r : rows) batch.push_back(_efris_payload(r, config));
        std::string text = _json_text(batch, 2, true);  // non-ASCII as \u escapes, no final newline
        fs::path file = path ? fs::path(*path) : default_batch_path();
        if (!path) keep_earlier_batch(file);
        write_batch(file, text);
        for (const auto& r : rows)
            ex("UPDATE efris_queue SET status = 'Exported' WHERE id = ? AND status = 'Pending'", {r.id});
        return {file.string(), "Exported " + std::to_string(rows.size()) + " invoice(s) for EFRIS."};
    } catch (const std::exception& e) {
        return {std::nullopt, e.what()};
    }
}

std::pair<bool, std::string> efris_submit_api(int timeout, const SubmitProgress& progress,
                                              bool include_exported) {
    int done = 0;
    std::string token;
    try {
        EfrisConfig config = efris_config();
        token = config.api_token;
        if (trim(config.api_url).empty() || config.api_token.empty()) return {false, NOT_CONFIGURED};
        std::vector<EfrisQueueRow> rows = submission_rows(include_exported);
        if (rows.empty()) return {true, "Queue is clear — nothing to submit."};
        std::string url = invoice_url(trim(config.api_url));
        const int count = static_cast<int>(rows.size());
        for (int n = 0; n < count; ++n) {
            const EfrisQueueRow& r = rows[n];
            if (progress && !progress(n + 1, count))
                return {true, "Stopped after " + std::to_string(n) + " of " + std::to_string(count) +
                                  ": submitted " + std::to_string(done) +
                                  " invoice(s) to EFRIS; the rest stay in the queue."};
            ojson body = ojson::object();
            body["token"] = config.api_token;
            body["invoice"] = _efris_payload(r, config);
            auto reply = _http_post(url, body, timeout);
            if (!reply_accepts(reply)) continue;
            mark_submitted(r.id, reply);
            ++done;
        }
        return {true, "Submitted " + std::to_string(done) + " invoice(s) to EFRIS."};
    } catch (const std::exception& e) {
        return {false, "Submitted " + std::to_string(done) + ", then failed: " + _without_secret(e.what(), token)};
    }
}

void efris_mark_fiscalised(Id qid, const std::string& fiscal_no, const std::string& code) {
    if (trim(fiscal_no).empty()) throw Error("Enter the fiscal number.");
    if (!q1("SELECT 1 FROM efris_queue WHERE id = ?", {qid}))
        throw Error("Queue row " + std::to_string(qid) + " does not exist.");
    // numbers typed by hand: whatever URA's reply put in the QR code no longer holds
    ex("UPDATE efris_queue SET status = 'Fiscalised', fiscal_no = ?, verification_code = ?, "
       "qr_code = '' WHERE id = ?",
       {trim(fiscal_no), trim(code), qid});
}

}  // namespace core
