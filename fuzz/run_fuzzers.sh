#!/usr/bin/env bash
# Runs every fuzz target of the `fuzz` preset for SECONDS (default 45) on a
# copy of its seed corpus, so the repository is never written to. On a crash
# it prints the log's tail and keeps the work folder with the input.
set -euo pipefail
seconds=${1:-45}
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$root/build/fuzz/fuzz"
work=$(mktemp -d "${TMPDIR:-/tmp}/rulepaint-fuzzing-XXXXXX")

targets=(rule_reader program whole_run check)
for target in "${targets[@]}"; do
  cp -r "$root/fuzz/corpus/$target" "$work/$target"
  seeds=$(ls "$work/$target" | wc -l)
  log="$work/$target.log"
  if ! "$bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$work/$target-" "$work/$target" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz_$target failed; input and log kept in $work"
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "fuzz_$target: $runs executions in ${seconds}s, corpus $seeds -> $(ls "$work/$target" | wc -l) inputs, no failure"
done
rm -rf "$work"
echo "fuzz: ${#targets[@]} passed, 0 failed"
