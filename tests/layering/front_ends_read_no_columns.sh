#!/bin/sh
# The front ends (cli/, finance/) and the PDF module (pdfs/) read the engine's records,
# never a book row by column name: a renamed column must break the engine's build, not a
# screen at run time. Fails, naming each line, on any of
#   - the store's row types (core::Row, core::Rows) or the store's headers,
#   - a row's by-name reads (.s("col"), .i("col"), .d("col"), .has("col")),
#   - a subscript by a column-like name (r["col"], (*row)["col"].opt_int()).
# Run from the source tree's root.
pattern='core::Rows?\b|#include [<"](row|store|sqlite|sqlite3)[.]h|(\.|->)(s|i|d|has)\("[a-z_0-9]+"\)|\["[a-z_][a-z_0-9]*"\]'
if grep -rnE "$pattern" cli finance pdfs; then
    echo "The lines above read a book row by column name; read the engine's records instead." >&2
    exit 1
fi
