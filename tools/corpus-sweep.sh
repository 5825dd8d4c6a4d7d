#!/usr/bin/env bash
# Runs lockquill-cli --advance (or, with --normal, lockquill-cli in its
# whole-document mode) over the shared PDF corpus and judges every result:
#   valid/      each file in each strength; every output must pass pdf-oracle
#               (by default the oracle, which takes several seconds a file,
#               judges one strength per file in turn and qpdf judges the other
#               three: --check with the user password, and the decrypted
#               document equal to the source in qpdf's QDF form; --oracle-all
#               has the oracle judge every output)
#   encrypted/  must fail with "the source is already encrypted", no output
#               (with --normal also "the source is encrypted with an unknown
#               password": that mode opens a source with the empty password)
#   damaged/, broken/  an output that passes pdf-oracle, or a failure with a
#               reason and no output (damaged/ in one strength a file, or in
#               each with --damaged-every-method)
#   not-pdf/    must fail with a reason and leave no output
# Nothing may crash or hang (every run is under `timeout`).
#
#   tools/corpus-sweep.sh [--cli PATH] [--corpus DIR] [--jobs N]
#                         [--methods rc4-40,rc4-128,aes-128,aes-256]
#                         [--categories valid,encrypted,damaged,broken,not-pdf]
#                         [--limit N] [--keep DIR] [--oracle-all] [--normal]
#                         [--damaged-every-method]
# Prints one line per case that did not pass, then the counts. A --keep DIR must
# not have "xref", "damaged", "trailer" or "reconstruct" in its path: the oracle
# reads those words in the readers' warnings, which name the file.
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cli="$root/build/cli/lockquill-cli"
corpus="$root/../shared/corpus"
oracle="$root/../shared/tools/pdf-oracle"
jobs=2
methods="rc4-40,rc4-128,aes-128,aes-256"
categories="valid,encrypted,damaged,broken,not-pdf"
limit=0
keep=""
oracle_all=0
mode=advance
damaged_every_method=0
cli_timeout=120
oracle_timeout=300

while [ $# -gt 0 ]; do
  case $1 in
    --cli) cli=$2; shift 2 ;;
    --corpus) corpus=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --methods) methods=$2; shift 2 ;;
    --categories) categories=$2; shift 2 ;;
    --limit) limit=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    --oracle-all) oracle_all=1; shift ;;
    --normal) mode=normal; shift ;;
    --damaged-every-method) damaged_every_method=1; shift ;;
    -h|--help) sed -n '2,27p' "$0"; exit 0 ;;
    *) echo "corpus-sweep: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -x "$cli" ] || { echo "corpus-sweep: no lockquill-cli at $cli (build it first)" >&2; exit 2; }
[ -d "$corpus" ] || { echo "corpus-sweep: no corpus at $corpus" >&2; exit 2; }
[ -x "$oracle" ] || { echo "corpus-sweep: no pdf-oracle at $oracle" >&2; exit 2; }

work=${keep:-$(mktemp -d "${TMPDIR:-/tmp}/lq-sweep.XXXXXX")}
mkdir -p "$work"
[ -n "$keep" ] || trap 'rm -rf "$work"' EXIT
export cli oracle work cli_timeout oracle_timeout keep mode

# qpdf's QDF form of a file, decrypted, without what every rewrite changes:
# the header and an extension's base version (the header follows the
# method), the ID, the xref offsets, and the spelling of numbers
# (0.5000 and .5 are 0.5). A number whose value changed still differs.
qdf_text() {
  qpdf --qdf --object-streams=disable --decrypt --password="$2" "$1" "$3" >/dev/null 2>&1
  [ -f "$3" ] || return 0
  perl -ne '
    next if /^%PDF-/ || m{/ID \[} || m{/BaseVersion} || /^\d{10} \d{5} [nf]/;
    next if $ENV{mode} eq "normal" && m{^\s*/ModDate };
    if ($skip) { $skip = 0; next }
    if (/^startxref/) { $skip = 1; next }
    s/(?<![\w.])(-?)\.(\d)/${1}0.$2/g;
    s/(?<![\w.])(-?\d+\.\d*?)0+(?![\d.])/$1/g;
    s/(?<![\w.])(-?\d+)\.(?![\d.])/$1/g;
    s/(?<![\w.])-0(?![\d.])/0/g;
    print' "$3"
}
export -f qdf_text

# One case: category, method, source, judge (oracle or qpdf). Prints
# "STATUS<TAB>category<TAB>method<TAB>file<TAB>cause".
sweep_one() {
  local category=$1 method=$2 src=$3 judge=$4
  local name m k dir out log status
  name=$(basename "$src")
  m=${method%-*}
  k=${method#*-}
  # The readers' warnings name the output file, and some of the oracle's checks look for words
  # such as "damaged", "xref" or "trailer" in them: neither the folder nor the name of an output
  # may hold one, so each case gets a folder named by a hash and the output a neutral name.
  dir="$work/$(printf '%s/%s/%s' "$category" "$method" "$name" | md5sum | cut -c1-12)"
  mkdir -p "$dir"
  log="$dir/cli.txt"
  local mode_flags=()
  [ "$mode" = advance ] && mode_flags=(--advance)
  LOCKQUILL_USER_PASSWORD=user LOCKQUILL_OWNER_PASSWORD=owner \
    timeout -k 10 "$cli_timeout" "$cli" "${mode_flags[@]}" -o "$dir" -s "-out" -m "$m" -k "$k" \
    --allow print,copy "$src" >"$log" 2>&1 </dev/null
  status=$?
  out=$(ls "$dir"/*-out.pdf 2>/dev/null | head -1)
  if [ -n "$out" ] && [ $status = 0 ]; then
    mv "$out" "$dir/protected.pdf"
    out="$dir/protected.pdf"
  fi
  local reason
  reason=$(sed -n 's/.*: Failed\. (\(.*\))$/\1/p' "$log" | head -1)
  report() { printf '%s\t%s\t%s\t%s\t%s\n' "$1" "$category" "$method" "$name" "$2"; }

  if [ $status = 124 ] || [ $status = 137 ]; then report HANG "no end within ${cli_timeout}s"; return; fi
  if [ $status -gt 2 ]; then report CRASH "exit status $status: $(tail -c 300 "$log" | tr '\n' ' ')"; return; fi
  if [ $status = 2 ]; then report FAIL "usage error: $(head -1 "$log")"; return; fi

  if [ $status = 1 ]; then
    [ -z "$reason" ] && { report FAIL "failed without a reason: $(tr '\n' ' ' <"$log")"; return; }
    [ -n "$out" ] && { report FAIL "failed ($reason) but left $out"; return; }
    case $category in
      valid) report FAIL "refused: $reason" ;;
      encrypted)
        if [ "$reason" = "the source is already encrypted" ] ||
          { [ "$mode" = normal ] && [ "$reason" = "the source is encrypted with an unknown password" ]; }; then
          report PASS "refused: $reason"
        else
          report FAIL "refused for another reason: $reason"
        fi ;;
      *) report PASS "refused: $reason" ;;
    esac
    return
  fi

  # Exit 0: an output was written.
  [ -n "$out" ] || { report FAIL "succeeded without an output"; return; }
  case $category in
    encrypted) report FAIL "an encrypted source was accepted"; return ;;
    not-pdf) report FAIL "a file that is no PDF was accepted"; return ;;
  esac
  if [ "$judge" = qpdf ]; then
    local check
    check=$(timeout -k 10 "$oracle_timeout" qpdf --check --password=user "$out" 2>&1)
    if [ $? != 0 ]; then
      report FAIL "qpdf --check: $(echo "$check" | grep -iE 'error|warning' | head -3 | tr '\n' ';' | cut -c1-300)"
    elif ! cmp -s <(timeout "$oracle_timeout" bash -c 'qdf_text "$0" "" "$1"' "$src" "$dir/src.qdf") \
      <(timeout "$oracle_timeout" bash -c 'qdf_text "$0" user "$1"' "$out" "$dir/out.qdf"); then
      # The whole-document mode sets ModDate, making an Info dictionary when
      # there is none, which renumbers qpdf's QDF form: the oracle, which
      # allows for that, decides.
      if [ "$mode" = normal ]; then
        judge=oracle
      else
        report FAIL "qpdf: the decrypted document differs from the source"
      fi
    else
      report PASS "qpdf passed"
    fi
    [ -n "${keep}" ] || rm -f "$dir/src.qdf" "$dir/out.qdf"
    if [ "$judge" = qpdf ]; then
      [ -n "${keep}" ] || rm -f "$out"
      return
    fi
  fi
  PDF_ORACLE_USER_PASSWORD=user PDF_ORACLE_OWNER_PASSWORD=owner \
    timeout -k 10 $((oracle_timeout + 60)) "$oracle" check "$out" --source "$src" --method "$method" \
    --allow print,copy --timeout "$oracle_timeout" --no-install >"$dir/oracle.txt" 2>&1
  local oracle_status=$?
  if [ $oracle_status = 0 ]; then
    report PASS "oracle passed"
  else
    report FAIL "oracle: $(grep -E '^FAIL' "$dir/oracle.txt" | cut -c1-160 | tr '\n' ';' | head -c 600)$(
      [ $oracle_status -ge 2 ] && printf ' (oracle exit %s: %s)' "$oracle_status" "$(tail -1 "$dir/oracle.txt")")"
  fi
  [ -n "${keep}" ] || rm -f "$out"
}
export -f sweep_one

# Make sure the oracle's readers are there before the parallel runs.
"$oracle" --help >/dev/null 2>&1 || true

tasks="$work/tasks.txt"
: >"$tasks"
IFS=, read -r -a category_list <<<"$categories"
IFS=, read -r -a method_list <<<"$methods"
for category in "${category_list[@]}"; do
  [ -d "$corpus/$category" ] || continue
  count=0
  for src in "$corpus/$category"/*; do
    [ -f "$src" ] || continue
    count=$((count + 1))
    [ "$limit" -gt 0 ] && [ $count -gt "$limit" ] && break
    if [ "$category" = valid ]; then
      for i in "${!method_list[@]}"; do
        judge=qpdf
        if [ $oracle_all = 1 ] || [ $(((count + i) % ${#method_list[@]})) = 0 ]; then judge=oracle; fi
        printf '%s\t%s\t%s\t%s\n' "$category" "${method_list[$i]}" "$src" "$judge" >>"$tasks"
      done
    elif [ "$category" = damaged ] && [ $damaged_every_method = 1 ]; then
      for method in "${method_list[@]}"; do
        printf '%s\t%s\t%s\t%s\n' "$category" "$method" "$src" oracle >>"$tasks"
      done
    else
      # One strength is enough to show how a damaged or refused file is handled.
      printf '%s\t%s\t%s\t%s\n' "$category" aes-128 "$src" oracle >>"$tasks"
    fi
  done
done

results="$work/results.tsv"
echo "corpus-sweep: $mode mode, $(wc -l <"$tasks") cases, $jobs at a time; results in $results" >&2
tr '\t\n' '\0\0' <"$tasks" | xargs -0 -n 4 -P "$jobs" bash -c 'sweep_one "$0" "$1" "$2" "$3"' >"$results"

grep -v '^PASS' "$results" | sort -k2,2 -k4,4 -k3,3
echo
echo "category	method	passed	failed"
sort -k2,2 -k3,3 "$results" | awk -F'\t' '
  { key = $2 "\t" $3; if ($1 == "PASS") pass[key]++; else fail[key]++; keys[key] = 1 }
  END { for (k in keys) printf "%s\t%d\t%d\n", k, pass[k], fail[k] }' | sort
total_pass=$(grep -c '^PASS' "$results")
total_fail=$(grep -vc '^PASS' "$results")
echo "$total_pass passed, $total_fail failed"
[ "$total_fail" = 0 ]
