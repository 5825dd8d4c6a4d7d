#!/bin/sh
# Copies every file of the shared PDF corpus (valid, damaged, broken) with lq-pdfcopy and
# judges each copy with qpdf: a copy passes when "qpdf --check" reports no errors and it has
# the page count qpdf reads from the source.
#
# usage: tools/corpus-copy.sh [path/to/lq-pdfcopy]
#   CORPUS=dir  overrides the corpus folder (default: ../shared/corpus beside the repository)
#   KEEP=dir    keeps the copies there instead of in a temporary folder
set -u

here=$(cd "$(dirname "$0")" && pwd)
corpus=${CORPUS:-$here/../../shared/corpus}
tool=${1:-}
if [ -z "$tool" ]; then
  for candidate in "$here"/../build*/tools/pdfcopy/lq-pdfcopy; do
    [ -x "$candidate" ] && tool=$candidate && break
  done
fi
if [ -z "$tool" ] || [ ! -x "$tool" ]; then
  echo "lq-pdfcopy not found: build the lq-pdfcopy target or pass its path" >&2
  exit 2
fi
command -v qpdf >/dev/null 2>&1 || { echo "qpdf is required" >&2; exit 2; }
if [ ! -d "$corpus" ]; then
  echo "no corpus at $corpus: nothing to do"
  exit 0
fi

# The page count qpdf reads (it may warn and still count), or "?" when it cannot.
pages() {
  count=$(qpdf --show-npages "$1" 2>/dev/null | grep -E '^[0-9]+$' | tail -n 1)
  echo "${count:-?}"
}

out=${KEEP:-$(mktemp -d "${TMPDIR:-/tmp}/corpus-copy.XXXXXX")}
mkdir -p "$out"
total=0
passed=0
failures=$out/failures.txt
: >"$failures"

for folder in valid damaged broken; do
  [ -d "$corpus/$folder" ] || continue
  n=0
  ok=0
  refused=0
  for source in "$corpus/$folder"/*; do
    [ -f "$source" ] || continue
    n=$((n + 1))
    name=$(basename "$source")
    copy="$out/$folder-$name"
    sourcePages=$(pages "$source")
    message=$(timeout 120 "$tool" "$source" "$copy" 2>&1 >/dev/null)
    rc=$?
    if [ $rc -ne 0 ]; then
      [ $rc -eq 1 ] && refused=$((refused + 1))
      echo "$folder/$name: copy failed (exit $rc, source pages $sourcePages): $message" >>"$failures"
      rm -f "$copy"
      continue
    fi
    check=$(qpdf --check "$copy" 2>&1)
    checkRc=$?
    copyPages=$(pages "$copy")
    if [ $checkRc -ne 0 ] && [ $checkRc -ne 3 ]; then
      first=$(printf '%s\n' "$check" | grep -aiv "^checking\|^PDF Version\|^File is not\|^R = \|^P = \|^User password\|^extra" | head -n 2 | tr '\n' ' ')
      echo "$folder/$name: qpdf --check errors (exit $checkRc): $first" >>"$failures"
    elif [ "$sourcePages" = "?" ] || [ "$copyPages" != "$sourcePages" ]; then
      echo "$folder/$name: pages $copyPages in the copy, $sourcePages in the source" >>"$failures"
    else
      ok=$((ok + 1))
    fi
    [ -n "${KEEP:-}" ] || rm -f "$copy"
  done
  echo "$folder: $ok of $n copies pass ($refused refused by the reader)"
  total=$((total + n))
  passed=$((passed + ok))
done

echo "all: $passed of $total copies pass"
if [ -s "$failures" ]; then
  echo "failing files:"
  cat "$failures"
fi
[ -n "${KEEP:-}" ] || rm -rf "$out"
