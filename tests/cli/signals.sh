#!/usr/bin/env bash
# End-to-end test of lockquill-cli under signals: SIGTERM stops the run
# after the file in hand with exit status 1; SIGKILL leaves no partial file
# under an output's name, and the next run clears the temporaries it left;
# a closed standard output does not stop the run but makes it exit 1; a run
# resumed after SIGKILL with --skip-existing keeps what was finished.
#   signals.sh LOCKQUILL_CLI LQ_MAKE_SAMPLES
set -uo pipefail

cli=$1
make_samples=$2
count=${LQ_SIGNAL_FILES:-600}

work=$(mktemp -d "${TMPDIR:-/tmp}/lq-signals.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/samples" "$work/in"
"$make_samples" "$work/samples" >/dev/null || { echo "cannot make the samples"; exit 1; }
for i in $(seq 1 "$count"); do cp "$work/samples/classic.pdf" "$work/in/s$i.pdf"; done
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Starts a run in the background into $1 and waits for its first output.
start_run() {
  mkdir -p "$1"
  "$cli" --advance -j 2 -o "$1" "$work"/in/*.pdf >"$work/stdout" 2>"$work/stderr" &
  pid=$!
  for _ in $(seq 1 500); do
    compgen -G "$1/*-Secured.pdf" >/dev/null && return 0
    sleep 0.01
  done
  return 1
}

# Every file under a final name is whole: it ends with the end-of-file marker.
check_whole() {
  local f
  for f in "$1"/*-Secured.pdf; do
    [ -e "$f" ] || continue
    tail -c 7 "$f" | grep -q '%%EOF' || fail "partial file under a final name: $f"
  done
}

outputs() { find "$1" -maxdepth 1 -name '*-Secured.pdf' | wc -l; }
temporaries() { find "$1" -maxdepth 1 -name '.*.lockquill-tmp-*' | wc -l; }

for sig in TERM HUP; do
  start_run "$work/out-$sig" || fail "SIG$sig: the run made no output"
  kill -s "$sig" "$pid"
  wait "$pid"
  status=$?
  [ "$status" = 1 ] || fail "SIG$sig: exit status $status, expected 1"
  done_files=$(outputs "$work/out-$sig")
  [ "$done_files" -lt "$count" ] || fail "SIG$sig: the run did not stop ($done_files outputs)"
  [ "$(temporaries "$work/out-$sig")" = 0 ] || fail "SIG$sig: temporaries left behind"
  grep -q "interrupted" "$work/stderr" || fail "SIG$sig: no word of the interruption"
  check_whole "$work/out-$sig"
done

start_run "$work/out-kill" || fail "SIGKILL: the run made no output"
kill -s KILL "$pid"
wait "$pid" 2>/dev/null
check_whole "$work/out-kill"
# Resumed: what the killed run finished is kept, the rest is done.
kept=$(outputs "$work/out-kill")
"$cli" --advance -j 2 --skip-existing --report "$work/resume.jsonl" -o "$work/out-kill" "$work"/in/*.pdf \
  >/dev/null 2>&1 || fail "the run after SIGKILL failed"
[ "$(temporaries "$work/out-kill")" = 0 ] || fail "the run after SIGKILL left temporaries"
[ "$(outputs "$work/out-kill")" = "$count" ] || fail "the run after SIGKILL did not finish every file"
python3 - "$work/resume.jsonl" "$kept" "$count" <<'PY' || fail "the resumed run's report is wrong"
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
kept, count = int(sys.argv[2]), int(sys.argv[3])
summary = lines[-1]
assert summary["type"] == "summary", summary
assert summary["skipped"] == kept, (summary, kept)
assert summary["succeeded"] == count - kept and summary["failed"] == 0, summary
assert len({l["source"] for l in lines[:-1]}) == count
PY

# The reader of standard output goes away at once.
mkdir -p "$work/out-pipe"
"$cli" --advance -o "$work/out-pipe" "$work"/in/s1*.pdf 2>"$work/stderr" | true
status=${PIPESTATUS[0]}
[ "$status" = 1 ] || fail "closed output: exit status $status, expected 1"
expected=$(ls "$work"/in/s1*.pdf | wc -l)
[ "$(outputs "$work/out-pipe")" = "$expected" ] || fail "closed output: the run stopped early"

[ "$failures" = 0 ] && echo "signals: all checks passed"
exit $((failures > 0))
