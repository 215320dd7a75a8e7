// registers/: the registers beside the ledger: stock and fixed assets.
//
// The fixed-asset register and its monthly straight-line depreciation.
#include <algorithm>
#include <cmath>

#include "store/store.h"

namespace core {

namespace {

constexpr double DEFAULT_LIFE_YEARS = 5;
constexpr double MIN_LIFE_YEARS = 0.1;

struct DepreciationAccounts {
    Id expense;
    Id accumulated;
};

double life_of(const Row& asset) {
    double life = asset.d("life_years");
    if (life == 0) life = DEFAULT_LIFE_YEARS;
    return std::max(life, MIN_LIFE_YEARS);
}

// This month's charge for the asset, or nothing when it is written down to its salvage value.
// The last charge is cut to what remains, so the book value stops exactly at salvage.
std::optional<Money> charge_for(const Row& asset) {
    Money base = asset.m("cost") - asset.m("salvage");
    Money monthly = base.divided(life_of(asset) * 12).cents();
    Money remaining = (base - asset.m("accum_dep")).cents();
    if (remaining.below_cent() || remaining < Money()) return std::nullopt;
    return std::min(monthly, remaining);
}

DepreciationAccounts depreciation_accounts() {
    return {required_account("5800").id, required_account("1590").id};
}

// The asset's journal for the month and its register update.
void depreciate(const Row& asset, Money amount, const std::string& period,
                const std::string& created_by, const DepreciationAccounts& accts) {
    MoneyLines lines = {{accts.expense, amount, Money(), "Depreciation"},
                        {accts.accumulated, Money(), amount, "Depreciation"}};
    _post_entry(period + "-28", "Depreciation " + period + " — " + asset.s("name"), lines, "",
                 "Depreciation", std::nullopt, created_by);
    ex("UPDATE assets SET accum_dep = ?, last_dep_period = ? WHERE id = ?",
       {(asset.m("accum_dep") + amount).cents(), period, asset.i("id")});
}

// Posts the asset's month when it is due and returns the amount. The journal and the update
// commit together, and the asset is read again inside that scope, so the once-per-month
// guard holds even when another program depreciates the same book meanwhile. The accounts
// are looked up at the first asset that is due.
std::optional<Money> depreciate_if_due(Id asset_id, const std::string& period,
                                       const std::string& created_by,
                                       std::optional<DepreciationAccounts>& accts) {
    return tx([&]() -> std::optional<Money> {
        auto asset = q1("SELECT * FROM assets WHERE id = ?", {asset_id});
        if (!asset || asset->s("last_dep_period") >= period) return std::nullopt;
        auto amount = charge_for(*asset);
        if (!amount) return std::nullopt;
        if (!accts) accts = depreciation_accounts();
        depreciate(*asset, *amount, period, created_by, *accts);
        return amount;
    });
}

}  // namespace

std::vector<Asset> assets_list(bool active_only) {
    return _records(_asset_of, active_only ? "SELECT * FROM assets WHERE active = 1 ORDER BY name, id"
                                           : "SELECT * FROM assets ORDER BY name, id");
}

Id add_asset(const std::string& name, const std::string& acquired, Money cost, double life_years,
             Money salvage) {
    _check_money(cost, "cost", Sign::positive);
    _check_number(life_years, "useful life", Sign::not_negative);
    _check_money(salvage, "salvage value", Sign::not_negative);
    _check_optional_date(acquired);
    return ex("INSERT INTO assets(name, acquired, cost, life_years, salvage, accum_dep, active) "
              "VALUES (?, ?, ?, ?, ?, 0, 1)",
              {_check_name(name), acquired, cost, life_years == 0 ? DEFAULT_LIFE_YEARS : life_years,
               salvage});
}

DepreciationRun run_depreciation(const std::optional<std::string>& period,
                                 const std::string& created_by) {
    std::string month = period && !period->empty() ? *period : today().substr(0, 7);
    _check_month(month);
    DepreciationRun run;
    Money total;
    std::optional<DepreciationAccounts> accts;
    for (const auto& asset : assets_list(true)) {
        auto amount = depreciate_if_due(asset.id, month, created_by, accts);
        if (!amount) continue;
        ++run.count;
        total += *amount;
    }
    run.total = total.cents();
    return run;
}

}  // namespace core
