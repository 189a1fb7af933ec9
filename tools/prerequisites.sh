#!/usr/bin/env bash
# The one list of what building and testing need, by Debian package.
#
#   tools/prerequisites.sh demo|test|ci
#
#   demo  what `make demo` needs: the compiler and CMake (all a plain
#         `make` needs), and libfaketime to run the demo faster than real time
#   test  what `make test` needs (adds GoogleTest, clang with the fuzzer
#         runtime, ninja, clang-format, and headless Chromium, which renders
#         the page of `channelbot --page` in a browser test)
#   ci    everything, the benchmark library included
#
# Checks each package by what it provides. When something is missing and the
# script runs as root on a system with apt-get, it installs the missing
# packages; otherwise it prints the one install line needed and exits 1.
# Exit 0 when everything is present (or has just been installed).
set -u

profile=${1:-}
case $profile in
    demo|test|ci) ;;
    *) echo "usage: $0 demo|test|ci" >&2; exit 2 ;;
esac

have() { command -v "$1" >/dev/null 2>&1; }
have_header() { [ -e "/usr/include/$1" ] || [ -e "/usr/local/include/$1" ]; }
have_faketime() {
    [ -n "${CHANNELBOT_FAKETIME_LIB:-}" ] && [ -e "$CHANNELBOT_FAKETIME_LIB" ] && return 0
    local f
    for f in /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1 \
        /usr/local/lib/faketime/libfaketime.so.1; do
        [ -e "$f" ] && return 0
    done
    return 1
}
have_fuzzer_runtime() {
    have clang++ || return 1
    local out
    out=$(mktemp) || return 1
    printf '%s\n' 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
        clang++ -x c++ -fsanitize=fuzzer - -o "$out" >/dev/null 2>&1
    local rc=$?
    rm -f "$out"
    return $rc
}

# package  profiles  check
packages=(
    "build-essential   demo,test,ci   have g++ && have make"
    "cmake             demo,test,ci   have cmake"
    "faketime          demo,test,ci   have_faketime"
    "ninja-build       test,ci        have ninja"
    "libgtest-dev      test,ci        have_header gtest/gtest.h"
    "libgmock-dev      test,ci        have_header gmock/gmock.h"
    "clang             test,ci        have clang++"
    "clang-format      test,ci        have clang-format"
    "libclang-rt-dev   test,ci        have_fuzzer_runtime"
    "chromium-headless-shell test,ci  have chromium-headless-shell || have chromium"
    "libbenchmark-dev  ci             have_header benchmark/benchmark.h"
)

missing=()
for entry in "${packages[@]}"; do
    read -r package profiles check <<<"$entry"
    case ",$profiles," in *",$profile,"*) ;; *) continue ;; esac
    eval "$check" || missing+=("$package")
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" = 0 ] && have apt-get; then
    echo "prerequisites: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq || true
    if apt-get install -y -qq "${missing[@]}" >/dev/null; then
        exit 0
    fi
    echo "prerequisites: apt-get could not install ${missing[*]}" >&2
    exit 1
fi

echo "prerequisites: missing ${missing[*]}; install them with:" >&2
echo "  sudo apt-get install ${missing[*]}" >&2
exit 1
