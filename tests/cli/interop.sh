#!/usr/bin/env bash
# End-to-end test of lockquill-cli: protects small sample PDFs in all four
# strengths, with and without passwords and with several permission sets,
# in both modes (whole document, and --advance file to file), and has
# independent readers judge every output: the shared pdf-oracle (qpdf,
# Poppler, MuPDF, pdf.js) when it is there, else qpdf alone.
#   interop.sh LOCKQUILL_CLI LQ_MAKE_SAMPLES SOURCE_DIR
set -uo pipefail

cli=$1
make_samples=$2
source_dir=$3
oracle="$source_dir/../shared/tools/pdf-oracle"
jobs=${LQ_INTEROP_JOBS:-2}

work=$(mktemp -d "${TMPDIR:-/tmp}/lq-interop.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/out" "$work/log"
"$make_samples" "$work/in" >/dev/null || { echo "cannot make the samples"; exit 1; }

use_oracle=0
[ -x "$oracle" ] && use_oracle=1
command -v qpdf >/dev/null 2>&1 || { echo "qpdf is missing"; exit 1; }
echo "judged by: $([ $use_oracle = 1 ] && echo pdf-oracle || echo qpdf)"

# sample method user owner allow; the allow list is lockquill-cli's.
cases=(
  "classic rc4-40 user1 owner1 none"
  "classic rc4-128 - owner2 all"
  "classic aes-128 u3 o3 print-high,copy,fill-form"
  "classic aes-256 u4 - print"
  "xref-stream rc4-40 - - all"
  "xref-stream rc4-128 u6 o6 print,annotate,assemble"
  "xref-stream aes-128 - o7 none"
  "xref-stream aes-256 u8 o8 all"
  "no-id rc4-40 u9 o9 copy,change"
  "no-id rc4-128 u10 - accessibility"
  "no-id aes-128 u11 o11 all"
  "no-id aes-256 - o12 print,copy"
  "no-info rc4-40 - o13 none"
  "no-info rc4-128 u14 o14 all"
  "no-info aes-128 u15 - print-high"
  "no-info aes-256 u16 - none"
)

# The oracle's words: print-high is the high-quality bit alone.
oracle_allow() {
  case $1 in
    print-high*) echo "print,$1" ;;
    *) echo "$1" ;;
  esac
}

# Checks one output with qpdf when the oracle is not there.
qpdf_judge() {
  local out=$1 src=$2 method=$3 user=$4 owner=$5
  local bits
  case $method in
    rc4-40) bits="R = 2" ;; rc4-128) bits="R = 3" ;; aes-128) bits="R = 4" ;; aes-256) bits="R = 5" ;;
  esac
  qpdf --check --password="$user" "$out" >/dev/null 2>&1 || { echo "qpdf --check failed"; return 1; }
  # Shown texts are taken whole: grep -q would stop reading early, and under
  # pipefail qpdf's broken pipe would fail the check.
  local shown
  shown=$(qpdf --show-encryption --password="$user" "$out" 2>/dev/null)
  grep -q "^$bits" <<<"$shown" || {
    echo "not $bits"
    return 1
  }
  if qpdf --show-npages --password="wrong-$user" "$out" >/dev/null 2>&1 && [ -n "$user" ]; then
    echo "a wrong password opens the file"
    return 1
  fi
  local effective_owner=${owner:-$user}
  shown=$(qpdf --show-encryption --password="$effective_owner" "$out" 2>/dev/null)
  grep -q "Supplied password is owner password" <<<"$shown" || {
    echo "the owner password is not the owner's"
    return 1
  }
  qpdf --decrypt --password="$user" "$out" "$out.plain.pdf" >/dev/null 2>&1 || { echo "cannot decrypt"; return 1; }
  [ "$(qpdf --show-npages "$out.plain.pdf")" = "$(qpdf --show-npages "$src")" ] || { echo "page count"; return 1; }
}

# mode: "advance" or "normal" (the default, whole-document mode).
mode_flags() {
  [ "$1" = advance ] && echo --advance
}

run_case() {
  local mode=$1 sample=$2 method=$3 user=$4 owner=$5 allow=$6
  [ "$user" = - ] && user=""
  [ "$owner" = - ] && owner=""
  local m=${method%-*} k=${method#*-}
  local suffix="-$mode-$method-${allow//,/_}"
  local src="$work/in/$sample.pdf"
  local out="$work/out/$sample$suffix.pdf"
  local log="$work/log/$sample$suffix.log"
  {
    echo "== $mode $sample $method user=${#user} owner=${#owner} allow=$allow"
    # shellcheck disable=SC2046
    if ! LOCKQUILL_USER_PASSWORD="$user" LOCKQUILL_OWNER_PASSWORD="$owner" \
      "$cli" $(mode_flags "$mode") -o "$work/out" -s "$suffix" -m "$m" -k "$k" --allow "$allow" "$src"; then
      echo "FAILED: lockquill-cli"
      return 1
    fi
    # An empty owner password must never open a file that has a user password.
    if [ -n "$user" ] && [ -z "$owner" ] && qpdf --show-npages --password= "$out" >/dev/null 2>&1; then
      echo "FAILED: the empty password opens the file"
      return 1
    fi
    if [ $use_oracle = 1 ]; then
      PDF_ORACLE_USER_PASSWORD="$user" PDF_ORACLE_OWNER_PASSWORD="$owner" \
        "$oracle" check "$out" --source "$src" --method "$method" --allow "$(oracle_allow "$allow")" ||
        { echo "FAILED: pdf-oracle"; return 1; }
    else
      qpdf_judge "$out" "$src" "$method" "$user" "$owner" || { echo "FAILED: qpdf"; return 1; }
    fi
    echo "OK"
  } >"$log" 2>&1
}

pids=()
names=()
for mode in normal advance; do
  for c in "${cases[@]}"; do
    # shellcheck disable=SC2086
    run_case "$mode" $c &
    pids+=($!)
    names+=("$mode $c")
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 0.2; done
  done
done

passed=0
failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "---- FAILED: ${names[$i]}"
  fi
done
for log in "$work"/log/*.log; do
  grep -q "^OK$" "$log" || cat "$log"
done

# Refusals: an already protected file and a file that is no PDF fail with
# their reasons, exit 1 and leave no output. The whole-document mode opens a
# protected file whose user password is empty and then refuses it; one with
# a user password it cannot open.
refusals() {
  local mode=$1
  local open=("$work"/out/classic-advance-rc4-128-*.pdf)
  local locked=("$work"/out/classic-advance-aes-128-*.pdf)
  printf 'not a pdf\n' >"$work/in/text.pdf"
  local refused="$work/refused-$mode"
  mkdir -p "$refused"
  local output
  # shellcheck disable=SC2046
  output=$("$cli" $(mode_flags "$mode") -o "$refused" "${open[0]}" "${locked[0]}" "$work/in/text.pdf" 2>&1)
  local status=$?
  echo "$output"
  [ $status = 1 ] || { echo "exit status $status, not 1"; return 1; }
  # An encrypted source reads the same in both modes, whether or not the
  # empty password opens it.
  echo "$output" | grep -q "^\[[0-9/]*\] ${open[0]}: Failed. (the source is already encrypted)" || return 1
  echo "$output" | grep -q "^\[[0-9/]*\] ${locked[0]}: Failed. (the source is already encrypted)" || return 1
  echo "$output" | grep -q "text.pdf: Failed. (" || return 1
  [ -z "$(ls -A "$refused")" ] || { echo "output left behind"; return 1; }
}
for mode in normal advance; do
  if refusals "$mode" >"$work/log/refusals-$mode.txt" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "---- FAILED: refusals ($mode)"
    cat "$work/log/refusals-$mode.txt"
  fi
done

# Unicode passwords. Each reader is given the text the way it takes a typed
# password: qpdf and MuPDF take UTF-8 and prepare it themselves; Poppler uses
# the bytes as given (PDFDocEncoding under RC4 and AES-128, which for these
# letters is Latin-1, and UTF-8 under AES-256); pdf.js, when the oracle's copy
# is there, takes one byte per character under revisions 2 to 5, so under
# AES-256 it gets the UTF-8 bytes as characters. The same "??????" that a
# code-page conversion would have made opens none of the outputs.
pdfjs_dir="${XDG_CACHE_HOME:-$HOME/.cache}/pdf-oracle/pdfjs-dist-${PDF_ORACLE_PDFJS_VERSION:-4.8.69}"
pdfjs_script="$source_dir/../shared/tools/pdfjs-open.mjs"
readers=(qpdf poppler mupdf)
command -v pdfinfo >/dev/null 2>&1 || readers=("${readers[@]/poppler/}")
command -v mutool >/dev/null 2>&1 || readers=("${readers[@]/mupdf/}")
if [ -f "$pdfjs_script" ] && [ -d "$pdfjs_dir/node_modules/pdfjs-dist" ] && command -v node >/dev/null 2>&1; then
  readers+=(pdfjs)
fi
echo "unicode passwords judged by: ${readers[*]}"

# opens READER METHOD TYPED FILE: the reader opens FILE with TYPED.
opens() {
  local reader=$1 method=$2 typed=$3 file=$4
  case $reader in
    qpdf) qpdf --check --password="$typed" "$file" >/dev/null 2>&1 ;;
    mupdf) mutool info -p "$typed" "$file" >/dev/null 2>&1 ;;
    poppler)
      [ "$method" = aes-256 ] || typed=$(printf '%s' "$typed" | iconv -f utf-8 -t latin1) || return 2
      pdfinfo -upw "$typed" "$file" >/dev/null 2>&1
      ;;
    pdfjs)
      if [ "$method" = aes-256 ]; then typed=$(printf '%s' "$typed" | iconv -f latin1 -t utf-8) || return 2; fi
      PDFJS_OPEN_PASSWORD="$typed" node "$pdfjs_script" --pdfjs "$pdfjs_dir" --no-text "$file" >/dev/null 2>&1
      ;;
  esac
}

unicode_case() {
  local mode=$1 method=$2 password=$3 n=$4
  local out="$work/unicode/classic-$mode-$method-$n.pdf"
  echo "== $mode $method password #$n (${#password} characters)"
  # shellcheck disable=SC2046
  LOCKQUILL_USER_PASSWORD="$password" LOCKQUILL_OWNER_PASSWORD="owner-$n" \
    "$cli" $(mode_flags "$mode") -o "$work/unicode" -s "-$mode-$method-$n" -m "${method%-*}" -k "${method#*-}" \
    "$work/in/classic.pdf" || { echo "FAILED: lockquill-cli"; return 1; }
  local reader ok=0
  for reader in "${readers[@]}"; do
    [ -n "$reader" ] || continue
    opens "$reader" "$method" "$password" "$out" || { echo "FAILED: $reader does not open it"; ok=1; }
    if opens "$reader" "$method" "??????" "$out"; then
      echo "FAILED: $reader opens it with ??????"
      ok=1
    fi
  done
  return $ok
}

mkdir -p "$work/unicode"
unicode_cases=()
n=0
for password in "пароль" "日本" "😀"; do
  n=$((n + 1))
  unicode_cases+=("aes-256 $n $password")
done
for password in "é" "Größe"; do
  n=$((n + 1))
  for method in rc4-40 rc4-128 aes-128 aes-256; do unicode_cases+=("$method $n $password"); done
done
for mode in normal advance; do
  for c in "${unicode_cases[@]}"; do
    read -r method n password <<<"$c"
    if unicode_case "$mode" "$method" "$password" "$n" >"$work/log/unicode-$mode-$method-$n.txt" 2>&1; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
      echo "---- FAILED: unicode password $mode $method #$n"
      cat "$work/log/unicode-$mode-$method-$n.txt"
    fi
  done
done

# A password the method cannot hold fails every file with its reason before
# anything is written, and an earlier output stays.
password_refusals() {
  local mode=$1
  local refused="$work/refused-password-$mode"
  mkdir -p "$refused"
  printf 'earlier output' >"$refused/classic-Secured.pdf"
  local output status
  # shellcheck disable=SC2046
  output=$(LOCKQUILL_USER_PASSWORD="пароль" LOCKQUILL_OWNER_PASSWORD=owner \
    "$cli" $(mode_flags "$mode") -o "$refused" -m rc4 -k 128 "$work/in/classic.pdf" "$work/in/no-id.pdf" 2>&1)
  status=$?
  echo "$output"
  [ $status = 1 ] || { echo "exit status $status, not 1"; return 1; }
  [ "$(grep -c ": Failed. (a password has a character this method cannot hold (AES 256-bit takes any character))" \
    <<<"$output")" = 2 ] || return 1
  [ "$(ls -A "$refused")" = classic-Secured.pdf ] || { echo "output written"; return 1; }
  [ "$(cat "$refused/classic-Secured.pdf")" = "earlier output" ] || { echo "earlier output changed"; return 1; }
}
for mode in normal advance; do
  if password_refusals "$mode" >"$work/log/password-refusals-$mode.txt" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "---- FAILED: password refusals ($mode)"
    cat "$work/log/password-refusals-$mode.txt"
  fi
done

echo "$passed passed, $failed failed"
[ $failed = 0 ]
