#!/usr/bin/env bash
# Fails when an option that lockquill-cli --help lists is missing from the
# manual page or from the bash completion.
#   check-options-documented.sh LOCKQUILL_CLI SOURCE_DIR
set -euo pipefail
cli=$1 src=$2
options=$("$cli" --help | grep -oE '(^|[ ,])--?[a-zA-Z][a-zA-Z0-9-]*' | grep -oE -- '--?[a-zA-Z][a-zA-Z0-9-]*' | sort -u)
[ -n "$options" ] || { echo "no options found in --help"; exit 1; }
man_page=$src/man/lockquill-cli.1 completion=$src/completion/lockquill-cli
fail=0
for option in $options; do
  # troff spells a minus as \-; "-j" must not be found inside "--jobs".
  pattern=${option//-/\\\\-}
  grep -qE -- "(^|[^-])$pattern([^a-zA-Z0-9-]|$)" "$man_page" || { echo "$option: not in man/lockquill-cli.1"; fail=1; }
  grep -qE -- "(^|[ \"|])$option([ \"|)]|$)" "$completion" || { echo "$option: not in completion/lockquill-cli"; fail=1; }
done
exit $fail
