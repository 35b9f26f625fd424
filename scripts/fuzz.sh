#!/usr/bin/env bash
# Builds the fuzz harnesses with clang's libFuzzer (AddressSanitizer and UBSan on) and runs each
# for the given number of seconds (default 60), starting from its seed corpus. A crash leaves its
# input as crash-* in build-fuzz/; copy it into fuzz/corpus/<harness>/ once the fault is fixed,
# so the test command replays it from then on.
#
#   bash scripts/fuzz.sh [SECONDS] [HARNESS...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
harnesses=("$@")
[ ${#harnesses[@]} -gt 0 ] || harnesses=(line_splitter protocol base64 sample_decoder data_file)

bash scripts/install-deps.sh
if ! dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q 'install ok installed'; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends clang libclang-rt-14-dev
fi

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -g"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
      -DVESK_FUZZ=ON -DVESK_BUILD_GUI=OFF -DVESK_BUILD_BENCH=OFF
targets=()
for h in "${harnesses[@]}"; do targets+=("fuzz_$h"); done
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]}"

status=0
for h in "${harnesses[@]}"; do
  work="build-fuzz/corpus-$h"
  mkdir -p "$work"
  echo "== fuzz_$h for ${seconds}s"
  (cd build-fuzz && "./fuzz/fuzz_$h" -max_total_time="$seconds" -print_final_stats=1 \
      "corpus-$h" "../fuzz/corpus/$h") || status=1
done
exit $status
