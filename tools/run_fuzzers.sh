#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for the given number of seconds,
# each from its seed corpus (copied, so the repository's seeds stay as they are).
set -euo pipefail
build_dir=${1:?build directory}
seconds=${2:?seconds per target}
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shopt -s nullglob
status=0
for target in "$build_dir"/*_fuzz; do
    name=$(basename "$target")
    mkdir -p "$work/$name"
    if [ -d "$top/fuzz/corpus/$name" ]; then cp -r "$top/fuzz/corpus/$name/." "$work/$name/"; fi
    dict=()
    if [ -f "$top/fuzz/$name.dict" ]; then dict=(-dict="$top/fuzz/$name.dict"); fi
    echo "== $name: ${seconds}s"
    if ! "$target" "$work/$name" "${dict[@]}" -max_total_time="$seconds" -max_len=4096 \
        -print_final_stats=1 2>"$work/$name.log"; then
        tail -n 40 "$work/$name.log"
        status=1
    else
        grep -E 'stat::number_of_executed_units|Done' "$work/$name.log" | tail -n 2 || true
    fi
done
exit $status
