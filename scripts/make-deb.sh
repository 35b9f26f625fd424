#!/usr/bin/env bash
# Installs what is needed, builds the three programs and their man pages, and makes the Debian
# package build/vesk_VERSION_ARCH.deb (install it with: sudo apt-get install ./build/vesk_*.deb).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_HARDEN=ON
cmake --build build --target vesk vesk-cli vesk-sim vesk_man_pages
rm -f build/vesk_*.deb
(cd build && cpack -G DEB)
ls build/vesk_*.deb
