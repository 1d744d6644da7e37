#!/usr/bin/env bash
# Sets everything up, builds with warnings as errors and runs the tests (with a smoke run
# of the real program and of its installed package under Xvfb); then builds and runs the
# same tests with AddressSanitizer and UndefinedBehaviorSanitizer; then fuzzes every parser
# for a bounded time.
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
setup_packages
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$PWD/build/xdg-runtime}"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

build_program build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVONI_WERROR=ON
ctest --test-dir build --output-on-failure -j2
xvfb-run -a -s "-screen 0 1024x768x24" tools/install-check.sh build

build_program build-asan -DCMAKE_BUILD_TYPE=Debug -DTARVONI_WERROR=ON -DTARVONI_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j2

if [ -x tools/fuzz.sh ]; then
  tools/fuzz.sh
fi
