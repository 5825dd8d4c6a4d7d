#!/usr/bin/env bash
# End-to-end test of sharding: N lockquill-cli processes, each given the
# same list (in different orders) and its own shard, run side by side; the
# union of their reports names every source exactly once, and
# --merge-reports sums them to the same figures.
#   shards.sh LOCKQUILL_CLI LQ_MAKE_SAMPLES
set -uo pipefail

cli=$1
make_samples=$2
files=${LQ_SHARD_FILES:-30}
shards=3

work=$(mktemp -d "${TMPDIR:-/tmp}/lq-shards.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/samples" "$work/in" "$work/out"
"$make_samples" "$work/samples" >/dev/null || { echo "cannot make the samples"; exit 1; }
for i in $(seq 1 "$files"); do cp "$work/samples/classic.pdf" "$work/in/s$i.pdf"; done
# A name that is not UTF-8 is sharded by its bytes like any other.
cp "$work/samples/classic.pdf" "$work/in/$(printf 'caf\xe9').pdf"
files=$((files + 1))
find "$work/in" -name '*.pdf' -print0 >"$work/list0"
find "$work/in" -name '*.pdf' | sort -r >"$work/list-reversed"
export LOCKQUILL_USER_PASSWORD=u LOCKQUILL_OWNER_PASSWORD=o

pids=()
for k in $(seq 0 $((shards - 1))); do
  if [ "$k" = 1 ]; then
    JOB_COMPLETION_INDEX=$k "$cli" --advance -j 1 --shard-count "$shards" --from-list "$work/list-reversed" \
      -o "$work/out" --report "$work/shard-$k.jsonl" >/dev/null 2>"$work/err-$k" &
  elif [ "$k" = 2 ]; then
    SLURM_ARRAY_TASK_ID=$((k + 1)) SLURM_ARRAY_TASK_MIN=1 "$cli" --advance -j 1 --shard-count "$shards" \
      --from-list - -0 -o "$work/out" --report "$work/shard-$k.jsonl" <"$work/list0" >/dev/null 2>"$work/err-$k" &
  else
    "$cli" --advance -j 1 --shard "$k/$shards" --from-list - -0 -o "$work/out" \
      --report "$work/shard-$k.jsonl" <"$work/list0" >/dev/null 2>"$work/err-$k" &
  fi
  pids+=($!)
done
failures=0
for k in "${!pids[@]}"; do
  wait "${pids[$k]}" || { echo "FAIL: shard $k exited $?"; cat "$work/err-$k"; failures=$((failures + 1)); }
done

"$cli" --merge-reports "$work"/shard-*.jsonl >"$work/merged.json" || {
  echo "FAIL: --merge-reports exited $?"
  failures=$((failures + 1))
}
python3 - "$work" "$files" "$shards" <<'PY' || failures=$((failures + 1))
import json, os, sys
work, files, shards = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
seen = []
for k in range(shards):
    lines = [json.loads(l) for l in open(f"{work}/shard-{k}.jsonl") if l.strip()]
    summary = lines[-1]
    assert summary["type"] == "summary" and summary["shard_index"] == k, summary
    records = lines[:-1]
    assert summary["succeeded"] == len(records), summary
    seen += [r.get("source_hex", r["source"]) for r in records]
sources = set()
for name in os.listdir(f"{work}/in"):
    path = os.fsencode(f"{work}/in/") + os.fsencode(name)
    try:
        sources.add(path.decode("utf-8"))
    except UnicodeDecodeError:
        sources.add(path.hex())
assert len(seen) == len(set(seen)), "a source was done twice"
assert set(seen) == sources, set(seen) ^ sources
merged = json.load(open(f"{work}/merged.json"))
assert merged["files"] == files and merged["succeeded"] == files, merged
assert merged["duplicates"] == 0 and merged["incomplete_reports"] == [], merged
assert len(os.listdir(f"{work}/out")) == files
print(f"shards: {files} files over {shards} shards, each once")
PY
[ "$failures" = 0 ] && echo "shards: all checks passed"
exit $((failures > 0))
