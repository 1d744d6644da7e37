#!/usr/bin/env bash
# Sets everything up, builds with warnings as errors and runs the tests; then builds and
# runs the same tests with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
setup_packages

build_program build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVONI_WERROR=ON
ctest --test-dir build --output-on-failure -j2

build_program build-asan -DCMAKE_BUILD_TYPE=Debug -DTARVONI_WERROR=ON -DTARVONI_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j2
