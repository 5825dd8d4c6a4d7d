#!/usr/bin/env bash
# Encrypts the benchmark PDFs with lockquill-cli in both paths (--advance,
# file to file, and the default whole-document path), with
# `mutool clean -E` and with `qpdf --encrypt` at the same strength, taking
# turns, and prints for each the median speed (input MB per wall second)
# and peak memory (maximum resident set size, from /usr/bin/time), then
# each of our paths as a ratio to the faster peer of the same run.
#
#   bench/compare-peers.sh [--cli PATH] [--scale small|medium|large]
#                          [--kinds pages,images,objects,xrefstream]
#                          [--method rc4-40|rc4-128|aes-128|aes-256]
#                          [--runs N] [--dir DIR]
# Generated files go to DIR (default a temporary folder, removed at the end);
# files already in DIR/in are used as they are. A peer that is not
# installed, or fails (qpdf runs out of memory on the largest files), shows
# "-" and is left out of the ratio.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cli="$root/build/cli/lockquill-cli"
maker="$root/../shared/bench/make-bench-pdfs"
scale=medium
kinds=pages,images,objects,xrefstream
method=aes-256
runs=3
dir=""

while [ $# -gt 0 ]; do
  case $1 in
    --cli) cli=$2; shift 2 ;;
    --scale) scale=$2; shift 2 ;;
    --kinds) kinds=$2; shift 2 ;;
    --method) method=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
    *) echo "compare-peers: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -x "$cli" ] || { echo "compare-peers: no lockquill-cli at $cli (build it first)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "compare-peers: /usr/bin/time is missing (apt-get install time)" >&2; exit 2; }

if [ -z "$dir" ]; then
  dir=$(mktemp -d "${TMPDIR:-/tmp}/lq-bench.XXXXXX")
  trap 'rm -rf "$dir"' EXIT
fi
mkdir -p "$dir/in" "$dir/out"

case $method in
  rc4-40) m=rc4; k=40; mutool_method=rc4-40; qpdf_args=(--allow-weak-crypto --encrypt user owner 40) ;;
  rc4-128) m=rc4; k=128; mutool_method=rc4-128; qpdf_args=(--allow-weak-crypto --encrypt user owner 128 --use-aes=n) ;;
  aes-128) m=aes; k=128; mutool_method=aes-128; qpdf_args=(--encrypt user owner 128 --use-aes=y) ;;
  aes-256) m=aes; k=256; mutool_method=aes-256; qpdf_args=(--encrypt user owner 256) ;;
  *) echo "compare-peers: unknown method $method" >&2; exit 2 ;;
esac

IFS=, read -r -a kind_list <<<"$kinds"
missing=()
for kind in "${kind_list[@]}"; do
  [ -f "$dir/in/$kind-$scale.pdf" ] || missing+=("$kind")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "generating ${missing[*]} at scale $scale in $dir/in" >&2
  "$maker" "$dir/in" --kinds "$(IFS=,; echo "${missing[*]}")" --scale "$scale" >&2
fi

# Runs a command under /usr/bin/time; prints "seconds peak-KiB", or "- -" when it fails.
measure() {
  local report=$dir/out/time.txt
  if /usr/bin/time -f "%e %M" -o "$report" "$@" >/dev/null 2>&1; then
    cat "$report"
  else
    echo "- -"
  fi
  rm -f "$dir/out/"*.pdf
}

# The median of the numbers given, or "-" when any is "-".
median() {
  printf '%s\n' "$@" | sort -g | awk '/^-$/ { bad = 1 } { v[NR] = $1 } END {
    if (bad || NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

export LOCKQUILL_USER_PASSWORD=user LOCKQUILL_OWNER_PASSWORD=owner
tools=(advance normal mutool qpdf)
run_tool() {
  local src=$1
  case $2 in
    advance) measure "$cli" --advance -o "$dir/out" -m "$m" -k "$k" --allow print,copy "$src" ;;
    normal) measure "$cli" -o "$dir/out" -m "$m" -k "$k" --allow print,copy "$src" ;;
    mutool)
      if command -v mutool >/dev/null; then
        measure mutool clean -E "$mutool_method" -U user -O owner "$src" "$dir/out/mutool.pdf"
      else echo "- -"; fi ;;
    qpdf)
      if command -v qpdf >/dev/null; then
        measure qpdf "${qpdf_args[@]}" -- "$src" "$dir/out/qpdf.pdf"
      else echo "- -"; fi ;;
  esac
}

echo "method $method, median of $runs runs each, taking turns; MB/s is input MB per wall second, MiB the peak RSS"
printf '| %-22s | %9s | %-18s | %-18s | %-18s | %-18s | %9s | %9s |\n' file "size MB" advance normal mutool qpdf "adv/peer" "norm/peer"
printf '| %s | %s | %s | %s | %s | %s | %s | %s |\n' --- ---: --- --- --- --- ---: ---:
for kind in "${kind_list[@]}"; do
  src="$dir/in/$kind-$scale.pdf"
  [ -f "$src" ] || continue
  bytes=$(stat -c %s "$src")
  declare -A secs=() mem=()
  for ((r = 0; r < runs; ++r)); do
    for tool in "${tools[@]}"; do
      read -r s kib < <(run_tool "$src" "$tool")
      secs[$tool]+="$s "
      mem[$tool]+="$kib "
    done
  done
  declare -A speed=() cell=()
  for tool in "${tools[@]}"; do
    # shellcheck disable=SC2086
    s=$(median ${secs[$tool]})
    # shellcheck disable=SC2086
    kib=$(median ${mem[$tool]})
    if [ "$s" = "-" ]; then
      speed[$tool]=-
      cell[$tool]="-"
    else
      speed[$tool]=$(awk -v b="$bytes" -v s="$s" 'BEGIN { printf "%.0f", b / 1e6 / (s > 0.005 ? s : 0.005) }')
      cell[$tool]="${speed[$tool]} MB/s, $(awk -v k="$kib" 'BEGIN { printf "%.0f", k / 1024 }') MiB"
    fi
  done
  best=$(printf '%s\n' "${speed[mutool]}" "${speed[qpdf]}" | grep -v '^-$' | sort -g | tail -n 1 || true)
  ratio() {
    if [ -z "$best" ] || [ "${speed[$1]}" = "-" ]; then echo "-"; else
      awk -v a="${speed[$1]}" -v b="$best" 'BEGIN { printf "%.2fx", a / b }'; fi
  }
  printf '| %-22s | %9s | %-18s | %-18s | %-18s | %-18s | %9s | %9s |\n' "$kind-$scale.pdf" \
    "$(awk -v b="$bytes" 'BEGIN { printf "%.0f", b / 1e6 }')" "${cell[advance]}" "${cell[normal]}" \
    "${cell[mutool]}" "${cell[qpdf]}" "$(ratio advance)" "$(ratio normal)"
  unset secs mem speed cell
done
