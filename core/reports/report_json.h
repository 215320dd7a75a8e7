// JSON forms of the report results: every member under its field name, in declaration
// order, so the command line and the online snapshot speak the same keys.
#pragma once

#include <nlohmann/json.hpp>

#include "quorvel.h"
#include "reports/records_json.h"

namespace core {

inline void to_json(ojson& j, const Value& v) {
    switch (v.raw().index()) {
        case 1: j = std::get<1>(v.raw()); break;
        case 2: j = std::get<2>(v.raw()); break;
        case 3: j = std::get<3>(v.raw()); break;
        case 4: j = std::get<4>(v.raw()).to_double(); break;
        default: j = nullptr;
    }
}

inline void to_json(ojson& j, const StatementLine& s) {
    j = ojson{{"code", s.code}, {"name", s.name}, {"amount", s.amount}, {"subtype", s.subtype}};
}

inline void to_json(ojson& j, const TrialBalanceRow& r) {
    j = ojson{{"code", r.code}, {"name", r.name}, {"type", r.type}, {"debit", r.debit},
              {"credit", r.credit}};
}

inline void to_json(ojson& j, const TrialBalance& t) {
    j = ojson{{"rows", t.rows}, {"total_debit", t.total_debit}, {"total_credit", t.total_credit}};
}

inline void to_json(ojson& j, const IncomeStatement& s) {
    j = ojson{{"income", s.income},
              {"expense", s.expense},
              {"total_income", s.total_income},
              {"total_expense", s.total_expense},
              {"net_profit", s.net_profit}};
}

inline void to_json(ojson& j, const BalanceSheet& b) {
    j = ojson{{"assets", b.assets},
              {"liabilities", b.liabilities},
              {"equity", b.equity},
              {"total_assets", b.total_assets},
              {"total_liabilities", b.total_liabilities},
              {"total_equity", b.total_equity},
              {"balances", b.balances}};
}

inline void to_json(ojson& j, const CashFlowLine& l) {
    j = ojson{{"name", l.name}, {"amount", l.amount}};
}

inline void to_json(ojson& j, const CashFlow& c) {
    j = ojson{{"inflows", c.inflows},
              {"outflows", c.outflows},
              {"net", c.net},
              {"opening", c.opening},
              {"closing", c.closing}};
}

inline void to_json(ojson& j, const LedgerRow& r) {
    j = ojson{{"date", r.date},   {"memo", r.memo},     {"ref", r.ref},        {"source", r.source},
              {"debit", r.debit}, {"credit", r.credit}, {"balance", r.balance}};
}

inline void to_json(ojson& j, const GeneralLedger& g) {
    j = ojson{{"account", g.account}, {"opening", g.opening}, {"rows", g.rows},
              {"closing", g.closing}};
}

inline void to_json(ojson& j, const Dashboard& d) {
    j = ojson{{"cash", d.cash},         {"income", d.income},
              {"expense", d.expense},   {"profit", d.profit},
              {"receivable", d.receivable}, {"payable", d.payable}};
}

inline void to_json(ojson& j, const Ratio& r) {
    j = ojson{{"name", r.name}, {"value", r.value}, {"note", r.note}};
}

inline void to_json(ojson& j, const BudgetRow& b) {
    j = ojson{{"account_id", b.account_id}, {"code", b.code},     {"name", b.name},
              {"type", b.type},             {"budget", b.budget}, {"actual", b.actual},
              {"variance", b.variance}};
}

inline void to_json(ojson& j, const ReportRow& r) {
    static const char* kinds[] = {"line", "subtotal", "total"};
    j = ojson{{"kind", kinds[static_cast<int>(r.kind)]}, {"cells", r.cells}};
}

// The record: its columns with their kinds, its sections, totals and notes.
inline void to_json(ojson& j, const Report& r) {
    static const char* kinds[] = {"text", "money", "count", "date", "figure"};
    ojson columns = ojson::array();
    for (const auto& c : r.columns)
        columns.push_back({{"heading", c.heading}, {"kind", kinds[static_cast<int>(c.kind)]}});
    ojson sections = ojson::array();
    for (const auto& s : r.sections) sections.push_back({{"title", s.title}, {"rows", s.rows}});
    ojson notes = ojson::array();
    for (const auto& n : r.notes) notes.push_back(n.text);
    j = ojson{{"title", r.title},     {"period", r.period},      {"columns", columns},
              {"sections", sections}, {"totals", r.totals},      {"notes", notes}};
}

}  // namespace core
