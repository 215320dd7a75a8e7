#!/usr/bin/env bash
# The bash completion of quorvel against the program's own help: subcommands, report names
# and every other positional choice, option names and option values.
# Usage: completion.sh COMPLETION-SCRIPT QUORVEL
set -uo pipefail
source "$1"
PATH="$(dirname "$2"):$PATH"
export QUORVEL_FIN_DB="$(mktemp -d)/finance.db"
failed=0
# words typed (the last one being completed) | the completions offered
while IFS='|' read -r typed expected; do
    read -ra COMP_WORDS <<<"$typed"
    [[ $typed == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _quorvel
    if [ "${COMPREPLY[*]}" != "$expected" ]; then
        echo "quorvel ${typed#quorvel }<TAB>: got '${COMPREPLY[*]}', expected '$expected'"
        failed=1
    fi
done <<'CASES'
quorvel rep|report
quorvel report |aged-creditors aged-debtors balance-sheet budget cash-flow customer-statement dashboard income-statement ledger lst-councils nssf-schedule production ratios stock taxes trends trial-balance vat
quorvel report t|taxes trends trial-balance
quorvel --book other.db report in|income-statement
quorvel report trial-balance --format |text csv json
quorvel report --from 2026-01-01 ca|cash-flow
quorvel report trial-balance --fo|--format
quorvel pdf report c|cash-flow customer-statement credit-readiness
quorvel settings set in|invoice_prefix invoice_footer
quorvel settings set currency |
quorvel user |list add edit
CASES
exit "$failed"
