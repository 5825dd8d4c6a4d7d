#!/usr/bin/env bash
# End-to-end test of damaged sources: lockquill-cli protects each sample whose
# cross-reference data is damaged (lq-make-samples' "damaged" folder) in both
# modes; each must succeed, say on its result line that it was recovered (the
# sound control and others marked NAME.not-rebuilt must not), and its output
# must pass the independent readers: the shared pdf-oracle when it is there, else qpdf --check and
# qpdf's page count. The output is compared with the damaged source, or with
# the sound file it was made from (NAME.reference) where the readers cannot
# rebuild the damage themselves. A file with a header but nothing to rebuild from fails
# with the usual reason and leaves no output.
#   recover.sh LOCKQUILL_CLI LQ_MAKE_SAMPLES SOURCE_DIR
set -uo pipefail

cli=$1
make_samples=$2
source_dir=$3
oracle="$source_dir/../shared/tools/pdf-oracle"
note=" (recovered damaged cross-reference data)"

work=$(mktemp -d "${TMPDIR:-/tmp}/lq-recover.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$make_samples" "$work/in" >/dev/null || { echo "cannot make the samples"; exit 1; }
command -v qpdf >/dev/null 2>&1 || { echo "qpdf is missing"; exit 1; }
use_oracle=0
[ -x "$oracle" ] && use_oracle=1
echo "judged by: $([ $use_oracle = 1 ] && echo pdf-oracle || echo qpdf)"

failed=0
passed=0
fail() {
  echo "FAILED: $*"
  failed=$((failed + 1))
}

for mode in normal advance; do
  flags=()
  [ "$mode" = advance ] && flags=(--advance)
  for src in "$work"/in/damaged/*.pdf; do
    name=$(basename "$src" .pdf)
    reference=$src
    [ -f "${src%.pdf}.reference" ] && reference=${src%.pdf}.reference
    out_dir="$work/out-$mode"
    mkdir -p "$out_dir"
    out="$out_dir/$name-out.pdf"
    line=$(LOCKQUILL_USER_PASSWORD=user LOCKQUILL_OWNER_PASSWORD=owner \
      "$cli" "${flags[@]}" -o "$out_dir" -s -out -m aes -k 128 --allow print,copy "$src" 2>&1)
    status=$?
    line=${line#\[1/1\] }
    if [ $status != 0 ]; then
      fail "$mode $name: exit $status: $line"
      continue
    fi
    if [ -f "${src%.pdf}.not-rebuilt" ]; then
      [ "$line" = "$src: Succeed." ] || { fail "$mode $name: result line '$line'"; continue; }
    else
      [ "$line" = "$src: Succeed.$note" ] || { fail "$mode $name: result line '$line'"; continue; }
    fi
    if [ $use_oracle = 1 ]; then
      if ! PDF_ORACLE_USER_PASSWORD=user PDF_ORACLE_OWNER_PASSWORD=owner \
        "$oracle" check "$out" --source "$reference" --method aes-128 --allow print,copy >"$out.oracle" 2>&1; then
        fail "$mode $name: pdf-oracle"
        grep -E '^FAIL|^- ' "$out.oracle" | head -20
        continue
      fi
      # A cross-reference stream of the source carried into the output as an object.
      if grep -q "left from the source's cross-reference data: /Type /XRef" "$out.oracle"; then
        fail "$mode $name: the source's cross-reference stream was copied"
        continue
      fi
    else
      check=$(qpdf --check --password=user "$out" 2>&1) || {
        fail "$mode $name: qpdf --check: $check"
        continue
      }
      [ "$(qpdf --show-npages --password=user "$out")" = "$(qpdf --show-npages "$reference" 2>/dev/null)" ] ||
        { fail "$mode $name: page count"; continue; }
    fi
    passed=$((passed + 1))
  done

  # Nothing to rebuild from, with a header or without one (which lets the file be scanned):
  # the usual reason, no output.
  printf '%%PDF-1.4\n1 0 obj\n(no catalog)\nendobj\nstartxref\n9\n%%%%EOF\n' >"$work/in/nothing.pdf"
  printf '1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n' >"$work/in/no-header-no-pages.pdf"
  for src in "$work/in/nothing.pdf" "$work/in/no-header-no-pages.pdf"; do
    refused="$work/refused-$mode"
    rm -rf "$refused"
    mkdir -p "$refused"
    line=$(LOCKQUILL_USER_PASSWORD=user "$cli" "${flags[@]}" -o "$refused" "$src" 2>&1)
    status=$?
    line=${line#\[1/1\] }
    if [ $status = 1 ] && [[ $line == "$src: Failed. ("*")" ]] && [[ $line != *recovered* ]] &&
      [ -z "$(ls -A "$refused")" ]; then
      passed=$((passed + 1))
    else
      fail "$mode nothing to rebuild ($(basename "$src")): exit $status: $line"
    fi
  done
done

echo "$passed passed, $failed failed"
[ $failed = 0 ]
