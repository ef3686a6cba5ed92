#!/usr/bin/env bash
# Builds the libFuzzer targets of the core with clang (fuzzer, AddressSanitizer, UBSan) and runs
# every target at the same time for a bounded time, starting from the seed corpus in
# fuzz/corpus/ (new inputs go to a temporary folder, not into the repository). Prints each
# target's executions; fails on any crash, sanitizer report or broken property.
# Usage: scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
scripts/install-deps.sh fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

targets=(fuzz_contact_file fuzz_history fuzz_merge fuzz_settings fuzz_text fuzz_vcard)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for t in "${targets[@]}"; do
    mkdir -p "$work/$t" "$work/$t.artifacts"
    (
        set +e
        ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
            "build-fuzz/fuzz/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
            -max_len=65536 -print_final_stats=1 -artifact_prefix="$work/$t.artifacts/" \
            "$work/$t" "fuzz/corpus/$t" >"$work/$t.log" 2>&1
        echo $? >"$work/$t.rc"
    ) &
done
wait

passed=0
failed=0
for t in "${targets[@]}"; do
    rc="$(cat "$work/$t.rc")"
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log" | tail -n 1)"
    if [ "$rc" -eq 0 ] && ! grep -q "ERROR: \(Address\|Undefined\|Leak\)Sanitizer\|runtime error:" "$work/$t.log"; then
        echo "fuzz $t: ${runs:-?} executions in ${seconds} s, no crash, no sanitizer report"
        passed=$((passed + 1))
    else
        echo "fuzz $t: FAILED (exit $rc) after ${runs:-?} executions; its output:"
        tail -n 60 "$work/$t.log"
        for a in "$work/$t.artifacts"/*; do
            [ -e "$a" ] && echo "input: $(basename "$a") $(od -An -c "$a" | head -c 2000)"
        done
        failed=$((failed + 1))
    fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
