#!/bin/sh
# The database libraries' headers belong to the stores: <sqlite3.h> to the SQLite store's files
# (core/store/store_sqlite*), <libpq-fe.h> to the PostgreSQL store's (core/store/store_pg*).
# Everything else in the program (the engine, the front ends, the PDF module) reaches a book
# through the Store interface. Fails, naming each line, on any other include of them.
# Run from the source tree's root.
status=0
check() {  # header, the file name prefix of the store allowed to include it
    hits=$(grep -rnE "#include [<\"]$1[>\"]" core cli finance pdfs | grep -v "^core/store/$2")
    if [ -n "$hits" ]; then
        echo "$hits"
        echo "The lines above include $1 outside core/store/$2*; go through the Store interface." >&2
        status=1
    fi
}
check sqlite3.h store_sqlite
check libpq-fe.h store_pg
exit $status
