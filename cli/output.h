// What every command prints: CSV to standard output or to a file, JSON, money text, a
// report's title, and a command group found or made.
#pragma once

#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "app.h"
#include "exchange/csv.h"
#include "json_more.h"
#include "table.h"

namespace cli::out {

using Cells = std::vector<core::Value>;

inline void csv(const std::vector<std::string>& head, const std::vector<Cells>& rows) {
    std::cout << core::csv::record(Cells(head.begin(), head.end()));
    for (const auto& r : rows) std::cout << core::csv::record(r);
}

// CSV to standard output, or to `file` through the engine's export when one is named.
inline void csv_to(const std::string& file, const std::vector<std::string>& head,
                   const std::vector<Cells>& rows) {
    if (file.empty()) return csv(head, rows);
    const std::string path = core::export_csv(file, head, rows);
    std::cout << "Saved: " << path << "\n";
}

// Text that is not UTF-8 (stored by an older version) is replaced, so the output is
// always JSON whatever the book holds.
template <class T>
void json(const T& result) {
    std::cout << core::ojson(result).dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
              << "\n";
}

inline std::string m(double v) { return core::money(v, false); }
inline std::string m_or_blank(double v) { return std::abs(v) < 0.005 ? "" : m(v); }
inline std::string m(core::Money v) { return core::money(v, false); }
inline std::string m_or_blank(core::Money v) { return v.abs() < core::Money::from_units(50) ? "" : m(v); }

// A report's title line over its table.
inline void print(const Table& t, const std::string& title, const std::string& period) {
    print_title(std::cout, title, period + " · amounts in " + core::base_currency());
    t.print(std::cout);
}

// The subcommand `name` of `app`, made when no other group has made it yet.
inline CLI::App* group(CLI::App& app, const std::string& name, const std::string& description) {
    try {
        return app.get_subcommand(name);
    } catch (const CLI::OptionNotFound&) {
        auto* g = app.add_subcommand(name, description);
        g->require_subcommand(1);
        return g;
    }
}

}  // namespace cli::out
