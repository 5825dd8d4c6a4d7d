#!/usr/bin/env bash
# End-to-end test of protecting already protected files anew: sample PDFs
# protected by qpdf (revisions 2 to 6, RC4 and AES crypt filters, with and
# without object streams and clear-text metadata), by MuPDF, and by
# lq-make-samples with crypt filters that leave strings or streams plain
# (Identity, method None) are given to
# lockquill-cli with their owner password, in both modes and with every
# method, and each output is compared with the decrypted source by qpdf
# (--check, the revision written, the page count) and pdftotext. Also checks
# the refusals: no source password, a wrong one, and one that opens the
# source only as its user.
#   reprotect.sh LOCKQUILL_CLI LQ_MAKE_SAMPLES
set -uo pipefail

cli=$1
make_samples=$2

for tool in qpdf pdftotext pdfinfo; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is missing"; exit 0; }
done
have_mutool=0
command -v mutool >/dev/null 2>&1 && have_mutool=1

work=$(mktemp -d "${TMPDIR:-/tmp}/lq-reprotect.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/samples" "$work/src" "$work/plain" "$work/log"
"$make_samples" "$work/samples" >/dev/null || { echo "cannot make the samples"; exit 1; }

user=su
owner=so
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# name: qpdf arguments after the passwords.
variants=(
  "r2:40"
  "r3:128 --use-aes=n"
  "r4-rc4:128 --use-aes=n --force-V4"
  "r4-aes:128 --use-aes=y"
  "r4-aes-meta:128 --use-aes=y --cleartext-metadata"
  "r5:256 --force-R5"
  "r6:256"
  "r6-meta:256 --cleartext-metadata"
)
for base in classic xref-stream; do
  for entry in "${variants[@]}"; do
    name=${entry%%:*}
    args=${entry#*:}
    for streams in preserve generate; do
      out="$work/src/$base-$name-$streams.pdf"
      # shellcheck disable=SC2086
      if ! qpdf --allow-weak-crypto --object-streams=$streams --encrypt "$user" "$owner" $args -- \
        "$work/samples/$base.pdf" "$out" 2>"$work/log/qpdf.err"; then
        fail "qpdf could not make $out: $(cat "$work/log/qpdf.err")"
      fi
    done
  done
  # A user password that is also the owner's opens the source as owner.
  for bits in 40 256; do
    qpdf --allow-weak-crypto --encrypt "$owner" "$owner" $bits -- "$work/samples/$base.pdf" \
      "$work/src/$base-same-$bits.pdf" || fail "qpdf could not make $base-same-$bits"
  done
  if [ $have_mutool = 1 ]; then
    mutool clean -E aes-256 -O "$owner" -U "$user" "$work/samples/$base.pdf" "$work/src/$base-mupdf-r6.pdf" \
      >/dev/null 2>&1 || fail "mutool could not protect $base"
    mutool clean -E aes-128 -O "$owner" -U "$user" "$work/samples/$base.pdf" "$work/src/$base-mupdf-r4.pdf" \
      >/dev/null 2>&1 || fail "mutool could not protect $base"
  else
    echo "note: mutool is missing, no MuPDF sources"
  fi
done

# Strings or streams left plain by StrF or StmF Identity, or by a crypt
# filter of method None; the other kind encrypted.
"$make_samples" --crypt-filters "$work/src" "$owner" "$user" >/dev/null ||
  fail "cannot make the crypt filter samples"

for src in "$work/src"/*.pdf; do
  n=$(basename "$src" .pdf)
  ref=$src
  # qpdf knows no method None; its Identity twin has the same content.
  [ "$n" = cf-aes128-stmf-cfm-none ] && ref="$work/src/cf-aes128-stmf-identity.pdf"
  qpdf --password="$owner" --decrypt "$ref" "$work/plain/$n.pdf" || fail "qpdf cannot decrypt $n"
  pdftotext "$work/plain/$n.pdf" "$work/plain/$n.txt" 2>/dev/null
done
# The crypt filter samples as qpdf reads them: what they were made to hold.
for plain in "$work/plain"/cf-*.pdf; do
  n=$(basename "$plain" .pdf)
  grep -q "Crypt filter sample text" "$work/plain/$n.txt" || fail "$n: qpdf reads no page text"
  pdfinfo "$plain" 2>/dev/null | grep -qx "Title: *Crypt filter sample title" || fail "$n: qpdf reads no title"
done
count=$(ls "$work/src" | wc -l)
echo "sources: $count"

printf '%s\n' "$owner" >"$work/owner.pw"
printf '%s\n' "$user" >"$work/user.pw"
printf 'wrong\n' >"$work/wrong.pw"
printf 'nu\n' >"$work/newuser.pw"
printf 'no\n' >"$work/newowner.pw"

# method: cli arguments and the revision qpdf must show.
methods=(
  "rc4-40:-m rc4 -k 40:2"
  "rc4-128:-m rc4 -k 128:3"
  "aes-128:-m aes -k 128:4"
  "aes-256:-m aes -k 256:5"
  "aes-256-r6:-m aes -k 256 --aes256-revision 6:6"
)
printf '%-34s' "source \\ method"
for m in "${methods[@]}"; do printf ' %-12s' "${m%%:*}"; done
echo

declare -A cell
for mode in document advance; do
  modearg=()
  [ $mode = advance ] && modearg=(--advance)
  for m in "${methods[@]}"; do
    mname=${m%%:*}
    rest=${m#*:}
    margs=${rest%:*}
    revision=${rest##*:}
    dir="$work/out-$mode-$mname"
    mkdir -p "$dir"
    # shellcheck disable=SC2086
    "$cli" -o "$dir" --suffix "" $margs "${modearg[@]}" --allow all --source-password-file "$work/owner.pw" \
      --user-password-file "$work/newuser.pw" --owner-password-file "$work/newowner.pw" \
      "$work/src"/*.pdf >"$work/log/$mode-$mname.out" 2>&1 || fail "$mode $mname: lockquill-cli failed:
$(grep Failed "$work/log/$mode-$mname.out")"
    for src in "$work/src"/*.pdf; do
      n=$(basename "$src" .pdf)
      out="$dir/$n.pdf"
      verdict=ok
      if [ ! -f "$out" ]; then
        verdict=missing
      elif ! qpdf --password=nu --check "$out" >"$work/log/check" 2>&1; then
        verdict=check
      elif ! grep -qx "R = $revision" <<<"$(qpdf --password=no --show-encryption "$out")"; then
        verdict=revision
      elif [ "$(qpdf --password=nu --show-npages "$out")" != "$(qpdf --show-npages "$work/plain/$n.pdf")" ]; then
        verdict=pages
      else
        pdftotext -upw nu "$out" "$work/log/out.txt" 2>/dev/null
        cmp -s "$work/log/out.txt" "$work/plain/$n.txt" || verdict=text
        # Strings left plain in the source must come out readable, not decrypted twice.
        if [ $verdict = ok ] && [[ $n == cf-* ]] &&
          [ "$(pdfinfo -upw nu "$out" 2>/dev/null | grep '^Title:')" != "$(pdfinfo "$work/plain/$n.pdf" | grep '^Title:')" ]; then
          verdict=title
        fi
      fi
      cell[$n,$mode,$mname]=$verdict
      [ $verdict = ok ] || fail "$mode $mname $n: $verdict"
    done
    # Only outputs are left in the folder: no temporary, nothing decrypted.
    extra=$(find "$dir" -type f ! -name '*.pdf' | wc -l)
    [ "$extra" = 0 ] || fail "$mode $mname left $extra other files"
  done
done
for src in "$work/src"/*.pdf; do
  n=$(basename "$src" .pdf)
  printf '%-34s' "$n"
  for m in "${methods[@]}"; do
    mname=${m%%:*}
    printf ' %-12s' "${cell[$n,document,$mname]}/${cell[$n,advance,$mname]}"
  done
  echo
done

# Refusals, in both modes, each leaving no output: what is expected in the
# result line, and the source password file (none: no option).
refusals=(
  "the source is already encrypted:"
  "does not open the source:$work/wrong.pw"
  "only as its user:$work/user.pw"
)
one="$work/src/classic-r4-aes-preserve.pdf"
for mode in document advance; do
  modearg=()
  [ $mode = advance ] && modearg=(--advance)
  for r in "${refusals[@]}"; do
    reason=${r%%:*}
    pw=${r#*:}
    dir="$work/refused-$mode-$RANDOM"
    mkdir -p "$dir"
    pwarg=()
    [ -n "$pw" ] && pwarg=(--source-password-file "$pw")
    if "$cli" -o "$dir" "${modearg[@]}" "${pwarg[@]}" "$one" >"$work/log/refuse" 2>&1; then
      fail "$mode: re-protected with '${pw:-no password}'"
    fi
    grep -q "$reason" "$work/log/refuse" || fail "$mode: '$reason' not reported: $(cat "$work/log/refuse")"
    [ -z "$(ls -A "$dir")" ] || fail "$mode: a refused source left $(ls -A "$dir")"
  done
done

# The variable stands for the file.
dir="$work/by-variable"
mkdir -p "$dir"
LOCKQUILL_SOURCE_PASSWORD=$owner "$cli" -o "$dir" "$one" >"$work/log/variable" 2>&1 ||
  fail "LOCKQUILL_SOURCE_PASSWORD was not used: $(cat "$work/log/variable")"

if [ $failures -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all re-protected sources read back as their decrypted sources"
