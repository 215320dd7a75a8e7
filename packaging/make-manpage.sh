#!/usr/bin/env bash
# Writes quorvel.1 from the program's own help: the main page, then one section listing
# every command with its help.  Usage: make-manpage.sh QUORVEL OUT
set -euo pipefail
prog=$1
out=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export QUORVEL_FIN_DB="$tmp/finance.db" QUORVEL_KEYRING=off
{
    echo "[COMMANDS]"
    "$prog" --help | sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p' | while read -r cmd; do
        echo ".SS $cmd"
        echo ".nf"
        "$prog" "$cmd" --help | sed '1,/^$/d; s/\\/\\\\/g; s/^\./\\\&./'
        echo ".fi"
    done
    cat <<'TXT'
[FILES]
.TP
.I ~/.quorvel-finance/finance.db
The book: every record of the business. The demo company lives beside it in
.IR finance-demo.db .
[ENVIRONMENT]
.TP
.B QUORVEL_FIN_DB
The path of the book, instead of the one in the home folder.
.TP
.B QUORVEL_FIN_USER
The user to sign in as (the same as \-\-user).
.TP
.B QUORVEL_FIN_ADMIN_PASSWORD
The first administrator's password when a new book is created.
TXT
} >"$tmp/extra.h2m"
help2man --no-info --no-discard-stderr --section=1 \
    --name="double-entry accounting for small agribusiness firms, from the command line" \
    --version-string="quorvel $("$prog" --version | awk '{print $NF}')" \
    --include="$tmp/extra.h2m" --output="$out" "$prog"
