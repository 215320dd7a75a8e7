// The chart of accounts' currency tools: the currency an account is kept in, the exchange
// rate of a day, and the revaluation of a currency's balances at a date and rate.
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include "accounts.h"
#include "assets_window.h"
#include "reconcile_window.h"

using theme::q;

namespace {

// "1,500.00 USD" for an account kept in a foreign currency, else nothing.
std::string foreign_text(core::Id account_id) {
    std::string cur = core::account_currency(account_id);
    if (cur == core::base_currency()) return "";
    return core::foreign_balance(account_id).foreign.grouped(2) + " " + cur;
}

}  // namespace

namespace chart {
QString foreign_balance_text(core::Id account_id) { return q(foreign_text(account_id)); }
}  // namespace chart

void AccountsScreen::_dlg_account_currency() {
    std::vector<Field> fields = {
        {"account", "Account (before its first entry)", FieldKind::account,
         _acc_choices({"Asset", "Liability"})},
        {"currency", "Kept in (e.g. USD)", FieldKind::text, core::base_currency()},
    };
    Session& session = this->session();
    _form("Account currency", fields, [&session](const FormValues& v) {
        core::require_record(session.role());
        auto id = v.id("account");
        if (!id) return std::string("Pick an account.");
        core::set_account_currency(*id, v.text("currency"), session.name());
        return std::string();
    });
}

void AccountsScreen::_dlg_exchange_rate() {
    std::vector<Field> fields = {
        {"currency", "Currency (e.g. USD)", FieldKind::text, std::string("USD")},
        {"date", "Date", FieldKind::date, std::string()},
        {"rate", "Rate (" + core::base_currency() + " for one unit)", FieldKind::num, std::string()},
    };
    Session& session = this->session();
    _form("Exchange rate", fields, [&session](const FormValues& v) {
        core::require_record(session.role());
        core::set_exchange_rate(v.text("currency"), v.text("date"), v.num("rate"));
        return std::string();
    });
}

void AccountsScreen::_dlg_revalue() {
    std::vector<Field> fields = {
        {"currency", "Currency (e.g. USD)", FieldKind::text, std::string("USD")},
        {"date", "Revalue on", FieldKind::date, std::string()},
        {"rate", "Rate on that day (" + core::base_currency() + " for one unit)", FieldKind::num,
         std::string()},
    };
    Session& session = this->session();
    QPointer<QWidget> window = owner();
    _form("Revalue foreign balances", fields, [&session, window](const FormValues& v) {
        core::require_record(session.role());
        auto r = core::revalue(v.text("date"), v.text("currency"), v.num("rate"), session.name());
        std::string text = std::string(r.gain < core::Money() ? "Unrealised loss " : "Unrealised gain ") +
                           core::money(r.gain < core::Money() ? -r.gain : r.gain) + " on " + r.currency +
                           " at " + core::rate_text_of(r.rate) + " (entry " + std::to_string(r.entry) +
                           "), reversed on the next day (entry " + std::to_string(r.reversal) + ").";
        QTimer::singleShot(0, window, [window, text] {
            if (window) QMessageBox::information(window, core::APP_NAME, q(text));
        });
        return std::string();
    });
}
