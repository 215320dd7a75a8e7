// The business details of the book and its switches for documents and stock: shown, and
// changed one at a time with the checks of the settings screen.
#include <algorithm>
#include <iostream>

#include "app.h"
#include "output.h"

namespace cli {

namespace {

void add_show(CLI::App* settings) {
    auto format = std::make_shared<Format>(Format::text);
    auto* show = settings->add_subcommand(
        "show", "The business details, the switches for documents and stock, and the date the "
                "books are closed up to (lock_date)");
    add_format_option(show, *format);
    on_run(show, [format] {
        core::BusinessSettings s = core::business_settings();
        std::vector<std::pair<std::string, std::string>> rows;
        for (const auto& key : core::BUSINESS_SETTING_KEYS)
            rows.emplace_back(key, core::business_setting(s, key));
        for (const auto& key : core::BOOK_SWITCH_KEYS)
            rows.emplace_back(key, core::book_switch(key) ? "on" : "off");
        rows.emplace_back("lock_date", core::lock_date());
        if (*format == Format::json) {
            core::ojson j = core::ojson::object();
            for (const auto& [key, value] : rows) j[key] = value;
            return out::json(j), 0;
        }
        if (*format == Format::csv) {
            std::vector<out::Cells> cells;
            for (const auto& [key, value] : rows) cells.push_back({key, value});
            return out::csv({"Key", "Value"}, cells), 0;
        }
        Table t({{"Key"}, {"Value"}});
        for (const auto& [key, value] : rows) t.row({key, value});
        t.print(std::cout);
        return 0;
    });
}

void add_set(CLI::App* settings) {
    struct Options {
        std::string key, value;
        bool yes = false;
    };
    auto o = std::make_shared<Options>();
    auto* set = settings->add_subcommand(
        "set", "Change one detail; an empty fy_start or invoice_prefix keeps its value");
    std::vector<std::string> keys = core::BUSINESS_SETTING_KEYS;
    keys.insert(keys.end(), core::BOOK_SWITCH_KEYS.begin(), core::BOOK_SWITCH_KEYS.end());
    set->add_option("KEY", o->key, "One of the keys of `settings show` but lock_date")
        ->required()
        ->check(CLI::IsMember(keys));
    set->add_option("VALUE", o->value, "The new value (\"\" for empty; on or off for a switch)")
        ->required();
    set->add_flag("--yes", o->yes, "Change the currency of a book that has entries");
    on_run(set, [o] {
        auto user = writer();
        if (std::find(core::BOOK_SWITCH_KEYS.begin(), core::BOOK_SWITCH_KEYS.end(), o->key) !=
            core::BOOK_SWITCH_KEYS.end()) {
            core::set_book_switch(o->key, o->value, user.username);
            std::cout << o->key << " = " << (core::book_switch(o->key) ? "on" : "off") << "\n";
            return 0;
        }
        core::BusinessSettings s = core::business_settings();
        core::business_setting(s, o->key) = o->value;
        if (o->key == "currency")
            if (auto question = core::currency_change_question(o->value); question && !o->yes)
                throw core::Error(*question + " Add --yes to change it.");
        core::save_business_settings(s);
        core::BusinessSettings saved = core::business_settings();
        const std::string& value = core::business_setting(saved, o->key);
        std::cout << o->key << " = " << (value.empty() ? "(empty)" : value) << "\n";
        return 0;
    });
}

}  // namespace

void add_settings_commands(CLI::App& app) {
    auto* settings = app.add_subcommand("settings", "The business details of the book");
    settings->require_subcommand(1);
    add_show(settings);
    add_set(settings);
}

}  // namespace cli
