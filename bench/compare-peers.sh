#!/usr/bin/env bash
# Encrypts the benchmark PDFs with lockquill-cli in both paths (--advance,
# file to file, and the default whole-document path) and with
# `qpdf --encrypt` at the same strength, and prints wall time and peak
# memory (from /usr/bin/time -v) side by side.
#
#   bench/compare-peers.sh [--cli PATH] [--scale small|medium|large]
#                          [--kinds pages,images,objects,xrefstream]
#                          [--method rc4-40|rc4-128|aes-128|aes-256] [--dir DIR]
# Generated files go to DIR (default a temporary folder, removed at the end).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cli="$root/build/cli/lockquill-cli"
maker="$root/../shared/bench/make-bench-pdfs"
scale=medium
kinds=pages,images,objects,xrefstream
method=aes-128
dir=""

while [ $# -gt 0 ]; do
  case $1 in
    --cli) cli=$2; shift 2 ;;
    --scale) scale=$2; shift 2 ;;
    --kinds) kinds=$2; shift 2 ;;
    --method) method=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    -h|--help) sed -n '2,9p' "$0"; exit 0 ;;
    *) echo "compare-peers: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -x "$cli" ] || { echo "compare-peers: no lockquill-cli at $cli (build it first)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "compare-peers: /usr/bin/time is missing (apt-get install time)" >&2; exit 2; }
command -v qpdf >/dev/null || { echo "compare-peers: qpdf is missing" >&2; exit 2; }

if [ -z "$dir" ]; then
  dir=$(mktemp -d "${TMPDIR:-/tmp}/lq-bench.XXXXXX")
  trap 'rm -rf "$dir"' EXIT
fi
mkdir -p "$dir/in" "$dir/lockquill" "$dir/qpdf"

case $method in
  rc4-40) m=rc4; k=40; qpdf_pre=(--allow-weak-crypto); qpdf_args=(40) ;;
  rc4-128) m=rc4; k=128; qpdf_pre=(--allow-weak-crypto); qpdf_args=(128 --use-aes=n) ;;
  aes-128) m=aes; k=128; qpdf_pre=(); qpdf_args=(128 --use-aes=y) ;;
  aes-256) m=aes; k=256; qpdf_pre=(); qpdf_args=(256) ;;
  *) echo "compare-peers: unknown method $method" >&2; exit 2 ;;
esac

echo "generating $kinds at scale $scale in $dir/in" >&2
"$maker" "$dir/in" --kinds "$kinds" --scale "$scale" >&2

# Runs a command under /usr/bin/time -v; prints "seconds peak-MiB".
measure() {
  local report=$1
  shift
  /usr/bin/time -v -o "$report" "$@" >/dev/null 2>&1 || { echo "failed failed"; return; }
  local wall rss
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$report" |
    awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.2f", s }')
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$report" | awk '{ printf "%.1f", $1 / 1024 }')
  echo "$wall $rss"
}

printf '%-24s %9s | %10s %10s | %10s %10s | %8s %8s\n' file "size MiB" "advance s" "adv. MiB" "normal s" "norm. MiB" "qpdf s" "qpdf MiB"
IFS=, read -r -a kind_list <<<"$kinds"
for kind in "${kind_list[@]}"; do
  src="$dir/in/$kind-$scale.pdf"
  [ -f "$src" ] || continue
  size=$(awk -v b="$(stat -c %s "$src")" 'BEGIN { printf "%.1f", b / 1048576 }')
  read -r lq_s lq_m < <(LOCKQUILL_USER_PASSWORD=user LOCKQUILL_OWNER_PASSWORD=owner \
    measure "$dir/lockquill/$kind.time" "$cli" --advance -o "$dir/lockquill" -m "$m" -k "$k" --allow print,copy "$src")
  rm -f "$dir/lockquill/"*.pdf
  read -r ln_s ln_m < <(LOCKQUILL_USER_PASSWORD=user LOCKQUILL_OWNER_PASSWORD=owner \
    measure "$dir/lockquill/$kind-normal.time" "$cli" -o "$dir/lockquill" -m "$m" -k "$k" --allow print,copy "$src")
  read -r q_s q_m < <(measure "$dir/qpdf/$kind.time" qpdf "${qpdf_pre[@]}" --encrypt user owner "${qpdf_args[@]}" -- \
    "$src" "$dir/qpdf/$kind.pdf")
  printf '%-24s %9s | %10s %10s | %10s %10s | %8s %8s\n' "$kind-$scale.pdf" "$size" "$lq_s" "$lq_m" "$ln_s" "$ln_m" "$q_s" "$q_m"
  rm -f "$dir/lockquill/"*.pdf "$dir/qpdf/$kind.pdf"
done
echo "method $method; lockquill-cli --advance (file to file) and its default whole-document path against qpdf --encrypt; peak memory is the maximum resident set size"
