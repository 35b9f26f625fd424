#!/usr/bin/env bash
# Builds the fuzz harnesses with clang's libFuzzer (AddressSanitizer and UBSan on) and runs each
# for the given number of seconds (default 60), starting from its seed corpus. A crash leaves its
# input as crash-* in build-fuzz/; copy it into fuzz/corpus/<harness>/ once the fault is fixed,
# so the test command replays it from then on.
#
#   bash scripts/fuzz.sh [SECONDS] [HARNESS...]
#   bash scripts/fuzz.sh --replay [HARNESS...]
#
# --replay (the test command's step): builds the same programs and runs every input of their
# corpora once, no fuzzing, so the result does not depend on time or chance; a harness that no
# longer compiles or links fails it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=60
replay=0
if [ "${1:-}" = "--replay" ]; then
  replay=1
  shift
elif [ $# -gt 0 ]; then
  seconds=$1
  shift
fi
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  # Every harness there is: one fuzz_<name>.cpp each.
  for source in fuzz/fuzz_*.cpp; do
    name=${source#fuzz/fuzz_}
    harnesses+=("${name%.cpp}")
  done
fi

bash scripts/install-deps.sh
if ! command -v clang++ >/dev/null ||
   ! dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q 'install ok installed'; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends clang libclang-rt-14-dev
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -g"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
      -DVESK_FUZZ=ON -DVESK_BUILD_GUI=OFF -DVESK_BUILD_BENCH=OFF "${launcher[@]}"
targets=()
for h in "${harnesses[@]}"; do targets+=("fuzz_$h"); done
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]}"

export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for h in "${harnesses[@]}"; do
  if [ "$replay" -eq 1 ]; then
    # Files as arguments: libFuzzer runs each once and exits non-zero on the first finding.
    mapfile -d '' inputs < <(find "fuzz/corpus/$h" -type f -print0 | sort -z)
    if [ ${#inputs[@]} -eq 0 ]; then
      echo "fuzz_$h: no corpus in fuzz/corpus/$h" >&2
      status=1
      continue
    fi
    echo "== fuzz_$h: replaying ${#inputs[@]} inputs"
    "build-fuzz/fuzz/fuzz_$h" "${inputs[@]}" >"build-fuzz/replay-$h.log" 2>&1 ||
      { tail -n 40 "build-fuzz/replay-$h.log" >&2; status=1; }
    continue
  fi
  work="build-fuzz/corpus-$h"
  mkdir -p "$work"
  echo "== fuzz_$h for ${seconds}s"
  (cd build-fuzz && "./fuzz/fuzz_$h" -max_total_time="$seconds" -print_final_stats=1 \
      "corpus-$h" "../fuzz/corpus/$h") || status=1
done
exit $status
