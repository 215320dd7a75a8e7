// Reading the stock register: the item list (with the ids that movements name) and the
// production report.
#include <memory>

#include "output.h"

namespace cli {

namespace {

using out::Cells;
using out::m;

void add_item_list(CLI::App* item) {
    struct Options {
        bool all = false;
        Format format = Format::text;
    };
    auto o = std::make_shared<Options>();
    auto* list = item->add_subcommand("list", "The items with their quantity and cost, by name");
    list->add_flag("--all", o->all, "Include retired items");
    add_format_option(list, o->format);
    on_run(list, [o] {
        auto rows = core::items(!o->all);
        if (o->format == Format::json) return out::json(rows), 0;
        if (o->format == Format::csv) {
            std::vector<Cells> cells;
            for (const auto& r : rows)
                cells.push_back({r.id, r.name, r.unit, core::qty_text(r.qty), r.cost_price,
                                 r.selling_price, core::qty_text(r.reorder_level),
                                 r.active ? "yes" : "no"});
            out::csv({"Id", "Item", "Unit", "In stock", "Unit cost", "Selling price",
                      "Low-stock alert level", "Active"},
                     cells);
            return 0;
        }
        Table t({{"Id", Table::right}, {"Item"}, {"Unit"}, {"In stock", Table::right},
                 {"Unit cost", Table::right}, {"Selling price", Table::right},
                 {"Alert level", Table::right}, {""}});
        for (const auto& r : rows) {
            std::string flag = !r.active ? "retired" : r.qty <= r.reorder_level ? "low" : "";
            t.row({std::to_string(r.id), r.name, r.unit, core::quantity_text(r.qty), m(r.cost_price),
                   m(r.selling_price), core::quantity_text(r.reorder_level), flag});
        }
        t.print(std::cout);
        if (rows.empty()) std::cout << "No items yet.\n";
        return 0;
    });
}

void add_stock_report(CLI::App* stock) {
    struct Options {
        std::string from, to;
        Format format = Format::text;
    };
    auto o = std::make_shared<Options>();
    auto* report = stock->add_subcommand("report", "Production by item (financial year to date)");
    report->add_option("--from", o->from, "Period start (the financial-year start)")->check(iso_date());
    report->add_option("--to", o->to, "Period end (today)")->check(iso_date());
    add_format_option(report, o->format);
    on_run(report, [o] {
        std::string from = o->from.empty() ? core::fy_start() : o->from;
        std::string to = o->to.empty() ? core::today() : o->to;
        if (from > to) throw UsageError("--from " + from + " is after --to " + to + ".");
        auto rows = core::production_report(from, to);
        if (o->format == Format::json) return out::json(rows), 0;
        if (o->format == Format::csv) {
            std::vector<Cells> cells;
            for (const auto& r : rows) cells.push_back({r.item_name, core::qty_text(r.produced), r.batches});
            out::csv({"Item", "Produced", "Batches"}, cells);
            return 0;
        }
        std::cout << "Production · " << from << " to " << to << "\n\n";
        for (const auto& r : rows)
            std::cout << "  " << shown(r.item_name) << " — " << core::quantity_text(r.produced)
                      << (r.unit.empty() ? "" : " " + shown(r.unit)) << " produced (" << r.batches
                      << " batches)\n";
        if (rows.empty()) std::cout << "No production recorded yet.\n";
        return 0;
    });
}

}  // namespace

void add_stock_commands(CLI::App& app) {
    add_item_list(out::group(app, "item", "Stock items"));
    add_stock_report(out::group(app, "stock", "Stock movements"));
}

}  // namespace cli
