#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test. This is the command CI runs.
#
# Three builds: build/ (the release build, with GCC) runs the whole suite; build-mpi/ (the
# MPI build of the two programs that share work among ranks) is compared with it under
# mpirun; build-sanitize/ (clang, AddressSanitizer and UndefinedBehaviorSanitizer, any
# finding fatal) runs the suite again, together with a few seconds of each fuzz target
# from its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/ensure_packages.sh cmake g++ make googletest libgtest-dev gnuplot-nox clang libclang-rt-14-dev time valgrind \
  libopenmpi-dev openmpi-bin

jobs=$(nproc 2>/dev/null || echo 2)
# The release build fails on any warning (GCC 12 and clang 14 build the tree cleanly).
cmake -S . -B build -DTM_WERROR=ON
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

cmake -S . -B build-mpi -DTM_MPI=ON -DTM_WERROR=ON -DTM_BUILD_TESTS=OFF -DTM_BUILD_BENCH=OFF
cmake --build build-mpi -j "$jobs" --target tolvaran ktx-report
tests/mpi/shared_run_test.sh build build-mpi . build-mpi/shared-run

cmake -S . -B build-sanitize -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTM_SANITIZE=ON -DTM_BUILD_FUZZ=ON -DTM_BUILD_BENCH=OFF
cmake --build build-sanitize -j "$jobs"
(cd build-sanitize &&
  ASAN_OPTIONS=detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
  UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$jobs")
echo "All tests passed."
