// Output shared by the tax, EFRIS and stock commands: CSV and JSON to standard output,
// a command group found or made, and the rate shown as the register shows it.
#pragma once

#include <iostream>
#include <string>
#include <vector>

#include "app.h"
#include "csv.h"
#include "json_more.h"
#include "table.h"

namespace cli::out {

using Cells = std::vector<core::Value>;

inline void csv(const std::vector<std::string>& head, const std::vector<Cells>& rows) {
    std::cout << core::csv::record(Cells(head.begin(), head.end()));
    for (const auto& r : rows) std::cout << core::csv::record(r);
}

template <class T>
void json(const T& result) {
    std::cout << core::ojson(result).dump(2) << "\n";
}

inline std::string m(double v) { return core::money(v, false); }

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
