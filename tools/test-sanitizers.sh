#!/usr/bin/env bash
# Builds the tests under AddressSanitizer (with UBSan) and the client framework
# under ThreadSanitizer too, and runs them once: the C++ tests, the Python tests
# of the polynomials and arrays and of the test client under AddressSanitizer
# (Debian's python3 is not instrumented, so the runtime is preloaded; leak
# checks are off because the interpreter keeps its memory until exit), and the
# client framework's C++ tests under ThreadSanitizer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps.sh"

# GCC 12 reports false maybe-uninitialized warnings inside <regex> once
# sanitizers are on; every other warning stays an error.
configure() {  # dir sanitizers targets...
  local dir="$1" sanitizers="$2"
  shift 2
  mkdir -p "$dir"
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS=-Wno-maybe-uninitialized \
    -DPython_EXECUTABLE=/usr/bin/python3 -DMORVANE_BENCH=OFF -DBUILD_TESTING=ON \
    -DMORVANE_SANITIZE="$sanitizers" > "$dir/configure.log" 2>&1 \
    || { cat "$dir/configure.log"; exit 1; }
  cmake --build "$dir" -j "$(nproc)" --target "$@"
}

asan="$root/build-asan"
configure "$asan" address,undefined core_tests client_tests morvane morvane_testclient
(cd "$asan" && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest -j "$(nproc)" --output-on-failure --timeout 600 -E '^py_')
preload="$(gcc -print-file-name=libasan.so):$(gcc -print-file-name=libubsan.so)"
run_python() {  # module-path test-files...
  local path="$1"
  shift
  LD_PRELOAD="$preload" ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1 \
    PYTHONPATH="$path" PYTHONDONTWRITEBYTECODE=1 \
    /usr/bin/python3 -m pytest -q -p no:cacheprovider "$@"
}
cd "$root/tests/python"
run_python "$asan/python" test_array_*.py test_binary_poly.py test_poly_kinds.py test_folds.py \
  test_module.py test_constraint*.py test_matrix_*.py test_model_*.py test_solver.py \
  test_kestrany_*.py
for test_file in test_client_*.py; do
  run_python "$asan/python:$asan/testclient" "$test_file"
done

tsan="$root/build-client-tsan"
configure "$tsan" thread client_tests
(cd "$tsan" && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest -j "$(nproc)" --output-on-failure --timeout 600 -L client -E '^py_')
