#!/usr/bin/env bash
# Installs what is needed, checks the formatting, then builds with warnings as errors and runs
# every test: once in a normal build (with the QML views; then its Debian package is made and
# checked), the fuzz harnesses over their corpora, and once under AddressSanitizer and
# UndefinedBehaviorSanitizer (services, page, tools, tests).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# Every tracked C++ file as .clang-format has it; a difference fails the command.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

# The package is made from this build, so it has Debian's hardening flags; the sanitizer build
# below cannot have them.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_WERROR=ON -DVESK_HARDEN=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300
# The Debian package of that build, and what it declares and holds.
rm -f build/vesk_*.deb
(cd build && cpack -G DEB)
bash packaging/check-deb.sh build/vesk_*.deb .

# The fuzz harnesses as the fuzzing compiler (clang, libFuzzer) builds them, each replaying its
# corpus once: deterministic, and a harness that stops compiling or linking fails here.
bash scripts/fuzz.sh --replay

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVESK_SANITIZE=ON -DVESK_HARDEN=OFF -DVESK_WERROR=ON \
      -DVESK_BUILD_GUI=OFF -DVESK_BUILD_BENCH=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600
