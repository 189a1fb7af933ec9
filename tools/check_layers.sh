#!/usr/bin/env bash
# Fails when a product source includes a header from a folder above its own
# (which is also what any circle between folders needs). The layers, lowest
# first; main.cpp sits above them all:
#
#   platform <- base <- net <- db <- page <- config <- events <- commands <- bot <- main.cpp
#
# tools/layer_exceptions.txt lists the upward includes still waiting to be
# taken apart, one "file header" pair a line; the check also fails when one
# of them is gone, so that the list only ever shrinks.
set -euo pipefail
cd "$(dirname "$0")/.."

layers=(platform base net db page config events commands bot)
rank_of() {
    local i
    for i in "${!layers[@]}"; do
        if [[ "${layers[$i]}" == "$1" ]]; then
            echo "$i"
            return
        fi
    done
    echo ""
}

exceptions_file=tools/layer_exceptions.txt
declare -A allowed=()
while read -r file header; do
    [[ -z "${file:-}" || "${file:0:1}" == "#" ]] && continue
    allowed["$file $header"]=unused
done <"$exceptions_file"

status=0
sources=$(find "${layers[@]}" -name '*.cpp' -o -name '*.h' | sort)
for file in $sources main.cpp; do
    if [[ "$file" == main.cpp ]]; then
        own_rank=${#layers[@]}
    else
        own_rank=$(rank_of "${file%%/*}")
    fi
    while read -r header; do
        folder=${header%%/*}
        [[ "$folder" == "$header" ]] && continue
        rank=$(rank_of "$folder")
        [[ -z "$rank" ]] && continue
        if ((rank > own_rank)); then
            if [[ -n "${allowed["$file $header"]:-}" ]]; then
                allowed["$file $header"]=used
            else
                echo "layer check: $file includes $header, a layer above it" >&2
                status=1
            fi
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done

for pair in "${!allowed[@]}"; do
    if [[ "${allowed[$pair]}" == unused ]]; then
        echo "layer check: \"$pair\" in $exceptions_file is no longer needed; remove it" >&2
        status=1
    fi
done
if ((status == 0)); then echo "layer check: includes only look down"; fi
exit "$status"
