#!/bin/sh
# The engine's face carries money as Money: every double declared in core/quorvel.h,
# core/records.h and core/report_model.h (a field, a parameter, a return value) must be a rate,
# a quantity or a duration named below. Fails, naming each declaration, on any other.
# Run from the source tree's root.
#
# Allowed to stay double:
#   rates, read to nine decimals where they multiply money: fx_rate, rate_on (a currency's rate
#     on a day), rate (a register row's fraction; a "Fixed" row's amount is Money), surcharge_rate,
#     commission_pct, discount_pct (a line's percentage off), the DEFAULT_*_RATE constants and the
#     vat_rate/income_tax_rate/wht_rate settings
#   quantities: qty, qty_left (a line's quantity left to credit), reorder_level, produced, qty_text, record_stock_move (the new quantity)
#   durations: life_years
#   MAX_AMOUNT: the bound the checks apply to a rate or quantity typed as a decimal
allowed='^(fx_rate|rate|rate_on|surcharge_rate|commission_pct|discount_pct|DEFAULT_VAT_RATE|DEFAULT_INCOME_TAX_RATE|DEFAULT_WHT_RATE|vat_rate|income_tax_rate|wht_rate|qty|qty_left|reorder_level|produced|qty_text|record_stock_move|life_years|MAX_AMOUNT)$'
bad_lines=$(for f in core/quorvel.h core/records.h core/report_model.h; do
    cat "$f" |
        grep -E '\bdouble\b' | grep -vE '^[[:space:]]*//' | while IFS= read -r line; do
        code=${line%%//*}
        names=$(echo "$code" | grep -oE '\bdouble>?[[:space:]]*&?[[:space:]]*[A-Za-z_][A-Za-z_0-9]*' |
            sed -E 's/^double>?[[:space:]]*&?[[:space:]]*//' | grep -vE "$allowed")
        bare=$(echo "$code" | grep -E '\bdouble[[:space:]]*[,)]|\bdouble>[[:space:]]*[,)>]')
        if [ -n "$names" ] || [ -n "$bare" ]; then echo "$f: $line"; fi
    done
done)
if [ -n "$bad_lines" ]; then
    echo "$bad_lines"
    echo "The lines above declare money as double at the engine's face; use Money." >&2
    exit 1
fi
