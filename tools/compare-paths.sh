#!/usr/bin/env bash
# Encrypts every file of a corpus folder in both paths (whole-document and --advance) with an
# empty user password, and counts the files where the whole-document output loses something
# the advance output keeps: page text (pdftotext of each output) or streams (qpdf's count of
# streams in the decrypted output).
#
#   tools/compare-paths.sh [--cli PATH] [--corpus DIR]     (DIR default ../shared/corpus/damaged)
# Prints one line per file that loses something, then the counts.
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cli="$root/build/cli/lockquill-cli"
corpus="$root/../shared/corpus/damaged"
while [ $# -gt 0 ]; do
  case $1 in
    --cli) cli=$2; shift 2 ;;
    --corpus) corpus=$2; shift 2 ;;
    *) echo "compare-paths: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -d "$corpus" ] || { echo "compare-paths: no corpus at $corpus: nothing to do"; exit 0; }
[ -x "$cli" ] || { echo "compare-paths: no lockquill-cli at $cli" >&2; exit 2; }
for tool in qpdf pdftotext; do
  command -v $tool >/dev/null || { echo "compare-paths: $tool is required" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LOCKQUILL_OWNER_PASSWORD=owner LOCKQUILL_USER_PASSWORD=

# Number of streams in the decrypted output, or -1 without an output.
streams() {
  [ -f "$1" ] || { echo -1; return; }
  qpdf --decrypt --object-streams=disable --stream-data=preserve "$1" "$1.plain" >/dev/null 2>&1
  [ -f "$1.plain" ] || { echo -1; return; }
  grep -a -c '^endstream' "$1.plain"
}
text() {
  [ -f "$1" ] && timeout 60 pdftotext -q "$1" - 2>/dev/null | tr -d ' \n\f\r\t'
}

files=0; lost_text=0; lost_streams=0; lost_any=0
for source in "$corpus"/*.pdf; do
  files=$((files + 1))
  name=$(basename "$source" .pdf)
  mkdir -p "$work/normal" "$work/advance"
  timeout 120 "$cli" -o "$work/normal" "$source" >/dev/null 2>&1
  timeout 120 "$cli" --advance -o "$work/advance" "$source" >/dev/null 2>&1
  normal="$work/normal/$name-Secured.pdf"
  advance="$work/advance/$name-Secured.pdf"
  [ -f "$advance" ] || continue
  reasons=""
  normal_text=$(text "$normal"); advance_text=$(text "$advance")
  if [ ${#advance_text} -gt 0 ] && [ ${#normal_text} -lt ${#advance_text} ]; then
    reasons="text ${#normal_text}<${#advance_text}"
    lost_text=$((lost_text + 1))
  fi
  ns=$(streams "$normal"); as=$(streams "$advance")
  if [ "$ns" -lt "$as" ]; then
    reasons="$reasons streams $ns<$as"
    lost_streams=$((lost_streams + 1))
  fi
  if [ -n "$reasons" ]; then
    lost_any=$((lost_any + 1))
    echo "$name:$reasons"
  fi
  rm -rf "$work/normal" "$work/advance"
done
echo "files $files; normal path loses page text in $lost_text, streams in $lost_streams, either in $lost_any"
