#!/usr/bin/env bash
# Applies .clang-format to every C++ source of the repository (`tools/format.sh`)
# or, with --check, fails naming each file that differs from it.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [[ "${1:-}" == --check ]]; then
    status=0
    for f in "${files[@]}"; do
        if ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1; then
            echo "format check: $f differs from .clang-format (make format mends it)" >&2
            status=1
        fi
    done
    if ((status == 0)); then echo "format check: every file matches .clang-format"; fi
    exit "$status"
fi
clang-format -i "${files[@]}"
