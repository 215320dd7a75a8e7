// Statement layouts: the built-in ones, those saved in the book, recognising a file's layout
// from its headers, and reading its rows through a layout.
#include "exchange/layouts.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <map>
#include <memory>

#include "store/store.h"

namespace core {

namespace {

using layouts::Cells;
using layouts::RowReader;
using layouts::lower;

// The program's own transactions CSV and the plain bank statement keep their exact,
// lower-case headers and the comma.
bool exact_names(const StatementLayout& l) {
    return l.builtin && (l.name == "quorvel" || l.name == "bank-statement");
}

// The alternatives of a column heading.
std::vector<std::string> names_of(const std::string& heading) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (;;) {
        std::size_t bar = heading.find('|', from);
        std::string n = trim(heading.substr(from, bar == std::string::npos ? bar : bar - from));
        if (!n.empty() && n[0] == '?') n = trim(n.substr(1));
        if (!n.empty()) out.push_back(n);
        if (bar == std::string::npos) return out;
        from = bar + 1;
    }
}

// Every column heading a layout reads, with the field it serves.
std::vector<std::pair<const char*, std::string>> column_headers(const StatementLayout& l) {
    return {{"date", l.date_col},          {"time", l.time_col},
            {"description", l.description_col}, {"name", l.name_col},
            {"phone", l.phone_col},        {"name (money out)", l.name_out_col},
            {"phone (money out)", l.phone_out_col}, {"transaction id", l.id_col},
            {"amount", l.amount_col},      {"money in", l.in_col},
            {"money out", l.out_col},      {"direction", l.direction_col},
            {"fee", l.fee_col},            {"tax", l.tax_col},
            {"balance", l.balance_col},    {"status", l.status_col},
            {"commission", l.commission_col}, {"commission paid to", l.commission_party_col},
            {"commission balance", l.commission_balance_col},
            {"account", l.account_col},    {"cash account", l.cash_col},
            {"transaction type", l.type_col}};
}

class Columns {
public:
    Columns(const StatementLayout& l, const std::vector<std::string>& header) : exact_(exact_names(l)) {
        for (std::size_t i = 0; i < header.size(); ++i) {
            std::string h = exact_ ? header[i] : lower(trim(header[i]));
            at_.emplace(h, i);  // the first of two equal headers
        }
    }
    // The column index of a column heading, or -1.
    long find(const std::string& heading) const {
        for (const auto& n : names_of(heading)) {
            auto it = at_.find(exact_ ? n : lower(n));
            if (it != at_.end()) return static_cast<long>(it->second);
        }
        return -1;
    }
    // find() of one of the layout's own fields, remembered by the field: a statement's rows
    // ask for the same fields over and over.
    long field(const std::string& heading) const {
        if (auto it = fields_.find(&heading); it != fields_.end()) return it->second;
        return fields_.emplace(&heading, find(heading)).first->second;
    }
    // The headings the header row lacks.
    std::vector<std::string> missing(const StatementLayout& l) const {
        std::vector<std::string> out;
        for (const auto& [field, heading] : column_headers(l))
            if (!heading.empty() && heading[0] != '?' && find(heading) < 0) out.push_back("\"" + heading + "\" (" + field + ")");
        return out;
    }

private:
    bool exact_;
    std::map<std::string, std::size_t> at_;
    mutable std::map<const std::string*, long> fields_;
};

constexpr std::size_t HEADER_SEARCH = 30;  // rows looked through for a layout's header

// The index of the layout's header row: the first row from skip_rows on that has every
// column the layout reads; the legacy layouts take the first row as it is.
std::optional<std::size_t> header_row(const StatementLayout& l, const Cells& cells) {
    std::size_t from = static_cast<std::size_t>(std::max(0, l.skip_rows));
    if (exact_names(l)) {
        if (from < cells.size()) return from;
        return std::nullopt;
    }
    for (std::size_t i = from; i < cells.size() && i < from + HEADER_SEARCH; ++i)
        if (Columns(l, cells[i]).missing(l).empty()) return i;
    return std::nullopt;
}

// The legacy layouts are recognised by their key columns only (the others are optional).
bool fits(const StatementLayout& l, const Cells& cells) {
    if (exact_names(l)) {
        if (cells.empty()) return false;
        Columns c(l, cells.front());
        if (l.name == "quorvel") return c.find("kind") >= 0 && c.find("account_code") >= 0;
        return c.find("date") >= 0 && c.find("amount") >= 0 && c.find("kind") < 0;
    }
    return header_row(l, cells).has_value();
}

bool one_of(const std::string& v, const std::vector<std::string>& values) {
    std::string t = lower(trim(v));
    return std::any_of(values.begin(), values.end(), [&](const auto& s) { return lower(trim(s)) == t; });
}

// "Sent Money to 752948722 , LUBEGA JOHN": the number and the name after it.
void party_from(const std::string& desc, StatementRecord& r) {
    std::size_t i = 0;
    while (i < desc.size()) {
        while (i < desc.size() && !std::isdigit(static_cast<unsigned char>(desc[i]))) ++i;
        std::size_t start = i;
        while (i < desc.size() && std::isdigit(static_cast<unsigned char>(desc[i]))) ++i;
        if (i - start >= 9 && i - start <= 12) {
            if (r.phone.empty()) r.phone = layouts::normalise_phone(desc.substr(start, i - start));
            std::size_t comma = desc.find(',', i);
            if (r.name.empty() && comma != std::string::npos) {
                std::string name = trim(desc.substr(comma + 1));
                std::size_t dot = name.find(". ");
                r.name = trim(name.substr(0, dot));
            }
            return;
        }
    }
}

StatementRecord read_row(const StatementLayout& l, const Columns& cols,
                         const std::vector<std::string>& cells, int row_no) {
    StatementRecord r;
    r.row = row_no;
    auto get = [&](const std::string& heading) -> std::string {
        if (heading.empty()) return "";
        long i = cols.field(heading);
        if (i < 0 || static_cast<std::size_t>(i) >= cells.size()) return "";
        return trim(cells[static_cast<std::size_t>(i)]);
    };
    auto problem = [&](std::string why) {
        if (r.problem.empty()) r.problem = std::move(why);
    };
    auto money = [&](const std::string& text) { return layouts::parse_amount(text, l.thousands, l.decimal); };

    std::string when = get(l.date_col);
    if (!l.time_col.empty()) when += " " + get(l.time_col);
    if (l.date_format.empty()) {
        r.date = when;
    } else if (auto w = layouts::parse_when(when, l.date_format)) {
        r.date = w->first;
        r.time = w->second;
    } else {
        problem("the date \"" + when + "\" does not read as " + l.date_format);
    }
    r.description = get(l.description_col);
    r.id = get(l.id_col);
    r.status = get(l.status_col);
    r.account = get(l.account_col);
    r.cash = get(l.cash_col);
    r.direction = get(l.direction_col);
    r.type = get(l.type_col);
    r.success = l.status_col.empty() || cols.field(l.status_col) < 0 || one_of(r.status, l.success_values);

    if (!l.amount_col.empty()) {
        r.amount_text = get(l.amount_col);
        r.amount = money(r.amount_text);
        if (r.amount && !l.direction_col.empty()) {
            if (one_of(r.direction, l.in_values))
                r.amount = r.amount->abs();
            else if (one_of(r.direction, l.out_values))
                r.amount = -r.amount->abs();
            else
                problem("the direction \"" + r.direction + "\" is not money in or out");
        }
    } else {
        std::string in = get(l.in_col), out = get(l.out_col);
        r.amount_text = in.empty() ? out : in;
        auto a = in.empty() ? std::optional<Money>() : money(in);
        auto b = out.empty() ? std::optional<Money>() : money(out);
        if ((!in.empty() && !a) || (!out.empty() && !b) || (in.empty() && out.empty()))
            r.amount = std::nullopt;
        else
            r.amount = a.value_or(Money()).abs() - b.value_or(Money()).abs();
    }
    // the plain bank statement without an amount column reads every amount as 0
    if (exact_names(l) && !l.amount_col.empty() && cols.field(l.amount_col) < 0) r.amount = Money();
    if (!r.amount) problem("the amount \"" + r.amount_text + "\" is not a number");
    for (auto [heading, target, what] : {std::tuple{&l.fee_col, &r.fee, "fee"}, {&l.tax_col, &r.tax, "tax"},
                                         {&l.commission_col, &r.commission, "commission"}}) {
        std::string text = get(*heading);
        if (text.empty()) continue;
        if (auto m = money(text))
            *target = m->abs();
        else
            problem(std::string("the ") + what + " \"" + text + "\" is not a number");
    }
    for (auto [heading, target, what] : {std::tuple{&l.balance_col, &r.balance, "balance"},
                                         {&l.commission_balance_col, &r.commission_balance, "commission balance"}}) {
        std::string text = get(*heading);
        if (text.empty()) continue;
        *target = money(text);
        if (!*target) problem(std::string("the ") + what + " \"" + text + "\" is not a number");
    }
    if (!r.commission.is_zero()) {
        const std::string to = get(l.commission_party_col);
        r.commission_party = to.empty() ? "" : layouts::normalise_phone(to);
    }
    const bool out = r.amount && *r.amount < Money();
    std::string phone = get(out && !l.phone_out_col.empty() ? l.phone_out_col : l.phone_col);
    r.phone = phone.empty() ? "" : layouts::normalise_phone(phone);
    r.name = get(out && !l.name_out_col.empty() ? l.name_out_col : l.name_col);
    if (l.party_in_description) party_from(r.description, r);
    return r;
}

}  // namespace

std::vector<std::vector<std::string>> statement_preview(const std::string& path, int rows) {
    return layouts::read_cells(path, "", "utf-8", rows < 0 ? SIZE_MAX : static_cast<std::size_t>(rows));
}

StatementLayout layouts::each_row(const std::string& path, const StatementLayout* given,
                                  const std::function<bool(StatementRecord&&, double)>& each,
                                  layouts::Head* head_out) {
    StatementLayout layout;
    std::unique_ptr<RowReader> rows;
    Cells head;  // the rows the header is looked for in
    auto read_head = [&](std::size_t most) {
        head.clear();
        std::vector<std::string> row;
        while (head.size() < most && rows->next(row)) head.push_back(std::move(row));
    };
    auto head_size = [](const StatementLayout& l) {
        return static_cast<std::size_t>(std::max(0, l.skip_rows)) + HEADER_SEARCH + 1;
    };
    if (given) {
        layout = *given;
        rows = std::make_unique<RowReader>(path, layout.separator, layout.encoding);
        read_head(head_size(layout));
    } else {
        const auto all = statement_layouts();
        std::size_t most = 0;
        for (const auto& l : all) most = std::max(most, head_size(l));
        rows = std::make_unique<RowReader>(path);
        read_head(most);
        std::vector<std::string> fitting;
        for (const auto& l : all)
            if (fits(l, head)) {
                fitting.push_back(l.name);
                layout = l;
            }
        if (fitting.empty())
            throw Error(path + " fits no known layout: choose one, or make a layout from its columns.");
        if (fitting.size() > 1) {
            std::string names;
            for (std::size_t i = 0; i < fitting.size(); ++i) names += (i ? ", " : "") + fitting[i];
            throw Error(path + " fits more than one layout (" + names + "): choose one.");
        }
        if ((!layout.separator.empty() && layout.separator != ",") || layout.encoding != "utf-8") {
            rows = std::make_unique<RowReader>(path, layout.separator, layout.encoding);
            read_head(head_size(layout));
        }
    }
    if (head_out) *head_out = {};
    if (head.empty()) return layout;
    auto at = header_row(layout, head);
    if (!at) {
        std::size_t from = static_cast<std::size_t>(std::max(0, layout.skip_rows));
        std::string missing;
        if (from < head.size()) {
            auto lacks = Columns(layout, head[from]).missing(layout);
            for (std::size_t i = 0; i < lacks.size(); ++i) missing += (i ? ", " : "") + lacks[i];
        }
        throw Error(path + " is not a statement of the layout " + layout.name +
                    (missing.empty() ? "" : ": its header has no " + missing) + ". Nothing was imported.");
    }
    if (head_out) *head_out = layouts::head_of(layout, head, *at, path);
    Columns cols(layout, head[*at]);
    std::size_t index = *at;  // of the row being read, the first row being 0
    while (++index < head.size())
        if (!each(read_row(layout, cols, head[index], static_cast<int>(index) + 1), rows->done())) return layout;
    head.clear();
    std::vector<std::string> row;
    for (; rows->next(row); ++index)
        if (!each(read_row(layout, cols, row, static_cast<int>(index) + 1), rows->done())) break;
    return layout;
}

std::optional<StatementLayout> layouts::by_name(const std::string& name) {
    if (name.empty()) return std::nullopt;
    auto l = statement_layout(name);
    if (!l) throw Error("No layout is named " + name + ".");
    return l;
}

namespace {
// The first `rows` rows of a statement.
Statement preview(const std::string& path, const StatementLayout* layout, int rows) {
    Statement out;
    layouts::Head head;
    out.layout = layouts::each_row(
                     path, layout,
                     [&](StatementRecord&& r, double) {
                         if (static_cast<int>(out.rows.size()) >= rows) return false;
                         out.rows.push_back(std::move(r));
                         return true;
                     },
                     &head)
                     .name;
    out.opening_balance = head.opening;
    out.closing_balance = head.closing;
    out.period_from = head.period_from;
    out.period_to = head.period_to;
    return out;
}
}  // namespace

Statement read_statement(const std::string& path, const std::string& layout_name) {
    const auto given = layouts::by_name(layout_name);
    return preview(path, given ? &*given : nullptr, INT_MAX);
}

Statement preview_statement(const std::string& path, const std::string& layout_name, int rows) {
    const auto given = layouts::by_name(layout_name);
    return preview(path, given ? &*given : nullptr, rows);
}

Statement preview_statement(const std::string& path, const StatementLayout& layout, int rows) {
    return preview(path, &layout, rows);
}

}  // namespace core
