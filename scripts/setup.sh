#!/usr/bin/env bash
# Set-up for a fresh Debian 12 machine.
#   scripts/setup.sh run    install what is needed, build, start the program
#   scripts/setup.sh test [--allow-skip REASON]...
#                           install what is needed, build with sanitizers and run every test,
#                           compile the Release build and the fuzz targets; a test that skips
#                           itself fails the run unless its skip message names a REASON
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mode=${1:-run}
[ $# -eq 0 ] || shift

# The skips the machine may force (.ci/run names them).
allowed_skips=()
while [ $# -gt 0 ]; do
    case "$1" in
    --allow-skip)
        [ $# -ge 2 ] || { echo "$0: --allow-skip needs a reason" >&2; exit 2; }
        allowed_skips+=("$2")
        shift 2
        ;;
    *)
        echo "$0: unknown option $1" >&2
        exit 2
        ;;
    esac
done

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
    local wanted missing=()
    mapfile -t wanted < <(grep -v '^\s*#' "$here/scripts/packages-$1.txt" | tr -s ' \t' '\n' | sed '/^$/d')
    for p in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# Processor time (ticks) of the finished child processes of the shell cpu_of
# names: this one, or the subshell of the builds made beside the tests.
children_cpu() {
    awk '{ print $16 + $17 }' "/proc/$cpu_of/stat"
}
cpu_of=$$

# build_tree DIR [--target T] [--] CMAKE-OPTION...: configures DIR and builds it.
build_tree() {
    local dir=$1 target=()
    shift
    if [ "${1:-}" = --target ]; then
        target=(--target "$2")
        shift 2
    fi
    [ "${1:-}" != -- ] || shift
    cmake -S "$here" -B "$dir" -G Ninja "$@" && cmake --build "$dir" -j "$jobs" "${target[@]}"
}

# run_tests DIR: every test of the build in DIR, then the skips they made:
# each must name one of allowed_skips. The test programs run in shards, each
# writing its cases' results under DIR/gtest-results (tests/CMakeLists.txt).
run_tests() {
    local results=$1/test-results.xml status=0
    rm -rf "$results" "$1/gtest-results"
    (cd "$1" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" \
        --test-output-size-passed 262144 --output-junit "$results") || status=1
    python3 "$here/scripts/check_skips.py" "$results" --shards "$1/gtest-shards.txt" \
        "${allowed_skips[@]}" || status=1
    return $status
}

# fuzz_smoke DIR SECONDS: runs every fuzz target in DIR for SECONDS from an
# empty corpus; a crash or a hang fails it, and the input that made it is
# left in DIR.
fuzz_smoke() {
    local dir=$1 seconds=$2 target corpus status=0 found=0
    for target in "$dir"/*_fuzz; do
        [ -x "$target" ] || continue
        found=1
        corpus=$(mktemp -d)
        echo "-- ${target##*/}"
        PHOTO_FUZZ_SCAN_MS=20000 ASAN_OPTIONS=detect_leaks=0 "$target" -max_total_time="$seconds" -timeout=60 \
            -artifact_prefix="$dir/${target##*/}-" -print_final_stats=1 "$corpus" > "$dir/${target##*/}.log" 2>&1 \
            || { status=1; tail -n 40 "$dir/${target##*/}.log"
                 fuzz_failures+=("${target##*/}: $(grep -m1 -E '^==[0-9]+== *ERROR|^[a-z_]+_fuzz: ' \
                     "$dir/${target##*/}.log" || echo 'exit without a report') (log: ${target##*/}.log)")
                 # The input itself, when libFuzzer wrote it out: a find of
                 # the CI machine's alone can then be run again here.
                 fuzz_failures+=("${target##*/} $(grep -m1 '^Base64: ' "$dir/${target##*/}.log" | cut -c1-3000)"); }
        grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units)' "$dir/${target##*/}.log" || true
        rm -rf "$corpus"
    done
    [ $found -eq 1 ] || { echo "no fuzz targets in $dir" >&2; return 1; }
    return $status
}

jobs=$(nproc)
case "$mode" in
run)
    install_packages build
    # A unity build, as the test command makes: about half the compile time.
    cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPHOTO_TESTS=OFF \
        -DCMAKE_UNITY_BUILD=ON
    cmake --build "$here/build" -j "$jobs"
    exec "$here/build/bin/DravineQuindlemarchPhotoforMac"
    ;;
test)
    install_packages build
    install_packages test
    failed=()
    fuzz_failures=()
    times=()
    ticks=$(getconf CLK_TCK)
    # step NAME COMMAND...: runs one step, notes a failure and goes on; says
    # how long it took and the processor time its programs used (user+sys).
    step() {
        local name=$1 t0 c0 line
        shift
        echo "== $name"
        t0=$(date +%s)
        c0=$(children_cpu)
        "$@" || failed+=("$name")
        line="$name: $(($(date +%s) - t0)) s, processor $((($(children_cpu) - c0) / ticks)) s"
        times+=("$line")
        echo "== $line"
    }
    launcher=()
    if command -v ccache >/dev/null 2>&1; then
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi

    # A unity build: the files of a target compiled a few at a time, so the
    # Qt, standard and GoogleTest headers are parsed once per batch; it about
    # halves the compile time. Two files of a group must not share a
    # file-local name (CMakeLists.txt says how a file is kept out of its group).
    unity=(-DCMAKE_UNITY_BUILD=ON)

    # The test images are made by real tools, mostly one after another: made
    # beside the sanitizer build, they use what the build leaves of the
    # processors, and the tests' own make_fixtures then finds them made
    # (and says why, should one have failed).
    mkdir -p "$here/build-test"
    bash "$here/tests/fixtures/make_fixtures.sh" "$here/build-test/fixtures" \
        > "$here/build-test/make_fixtures.log" 2>&1 &
    fixtures=$!
    wait_fixtures() {
        wait "$fixtures" || echo "making the test images failed (build-test/make_fixtures.log); make_fixtures tries again"
    }

    # The Release and fuzz trees are compiled beside the sanitizer build and
    # the tests, at the lowest priority: they take only the processor time
    # those leave idle (links, moc, a test program waiting on its own), and
    # the tests' timing is not theirs to share. Their output goes to
    # build-side.log, shown when they are done.
    side_log=$here/build-side.log side_result=$here/build-side.result
    rm -f "$side_result"
    (
        renice -n 19 -p "$BASHPID" > /dev/null
        cpu_of=$BASHPID failed=() times=()
        # GCC warns differently at -O3: the program, the tests and the
        # benchmarks are compiled (not run) in a Release build.
        step "Release build (beside)" build_tree "$here/build-release" -DCMAKE_BUILD_TYPE=Release \
            -DPHOTO_BENCH=ON "${unity[@]}" "${launcher[@]}"
        # The fuzz targets with Debian's clang, and the layers they link.
        step "fuzz build (beside)" build_tree "$here/build-fuzz" --target fuzz -- -DCMAKE_BUILD_TYPE=Debug \
            -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DPHOTO_FUZZ=ON -DPHOTO_SANITIZE=ON \
            -DPHOTO_BENCH=OFF "${unity[@]}" "${launcher[@]}"
        { printf 'time\t%s\n' "${times[@]}"; printf 'failed\t%s\n' "${failed[@]}"; } > "$side_result"
    ) > "$side_log" 2>&1 &
    side=$!
    wait_side() {
        wait "$side" || true
        cat "$side_log"
        [ -s "$side_result" ] || { echo "the Release and fuzz builds ended early (build-side.log)"; return 1; }
        local kind text status=0
        while IFS=$'\t' read -r kind text; do
            [ -n "$text" ] || continue
            case "$kind" in
            time) times+=("$text") ;;
            failed) failed+=("$text") ;;
            esac
        done < "$side_result"
        return $status
    }

    # Every test, built with AddressSanitizer and UndefinedBehaviorSanitizer.
    step "sanitizer build" build_tree "$here/build-test" -DCMAKE_BUILD_TYPE=Debug -DPHOTO_SANITIZE=ON \
        -DPHOTO_BENCH=ON "${unity[@]}" "${launcher[@]}"
    step "test images (beside the build)" wait_fixtures
    step "tests" run_tests "$here/build-test"

    step "Release and fuzz builds (waiting for the rest)" wait_side

    # Each fuzz target runs a few seconds as a smoke check.
    step "fuzz smoke run" fuzz_smoke "$here/build-fuzz/fuzz" 10

    printf '%s\n' "${times[@]}"
    if [ ${#failed[@]} -gt 0 ]; then
        printf 'FAILED: %s\n' "${failed[@]}" >&2
        [ ${#fuzz_failures[@]} -eq 0 ] || printf '  fuzz target %s\n' "${fuzz_failures[@]}" >&2
        exit 1
    fi
    echo "all steps passed"
    ;;
*)
    echo "usage: $0 run | test [--allow-skip REASON]..." >&2
    exit 2
    ;;
esac
