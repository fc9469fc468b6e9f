#!/usr/bin/env bash
# Makes sure the tools of a cross target (or of the network trainer) are here: missing Debian
# packages are installed when we run as root with apt-get (as on a fresh CI machine), otherwise the
# target fails naming them.
#
#   tools/release/need_toolchain.sh windows|test-windows|arm64|test-arm64|wasm|test-wasm|nnue-train|format
set -euo pipefail
case $1 in
  windows) need=("x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64-posix") ;;
  test-windows) need=("x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64-posix" "wine:wine" "/usr/lib/wine/wine64:wine64"
                      "/usr/src/googletest/CMakeLists.txt:googletest") ;;
  arm64) need=("aarch64-linux-gnu-g++:g++-aarch64-linux-gnu") ;;
  test-arm64) need=("aarch64-linux-gnu-g++:g++-aarch64-linux-gnu" "qemu-aarch64:qemu-user"
                    "/usr/src/googletest/CMakeLists.txt:googletest") ;;
  wasm) need=("emcc:emscripten" "node:nodejs") ;;
  test-wasm) need=("emcc:emscripten" "node:nodejs" "npm:npm" "chromium:chromium") ;;
  # The network trainer: Debian's PyTorch, numpy and matplotlib, which install for /usr/bin/python3,
  # and libtorch's headers, ninja and g++, with which torch.utils.cpp_extension builds its kernel.
  nnue-train) need=("/usr/bin/python3:python3" "/usr/lib/python3/dist-packages/numpy/__init__.py:python3-numpy"
                    "/usr/lib/python3/dist-packages/torch/__init__.py:python3-torch"
                    "/usr/lib/python3/dist-packages/matplotlib/__init__.py:python3-matplotlib"
                    "/usr/include/torch/library.h:libtorch-dev" "ninja:ninja-build" "g++:g++") ;;
  # The formatter of the house style: its output differs between versions, so this one.
  format) need=("clang-format-14:clang-format-14") ;;
  *) echo "need_toolchain.sh: unknown target $1" >&2; exit 2 ;;
esac

missing=()
for entry in "${need[@]}"; do
  tool=${entry%%:*} package=${entry#*:}
  if [[ $tool == /* ]]; then [ -e "$tool" ] && continue; else command -v "$tool" >/dev/null && continue; fi
  missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  echo "make $1: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # Another install may hold the package lock: flock waits for it where flock exists.
  apt_get() { if command -v flock >/dev/null; then flock /tmp/apt.lock apt-get "$@"; else apt-get "$@"; fi; }
  apt_get install -y --no-install-recommends "${missing[@]}" || { apt_get update && apt_get install -y --no-install-recommends "${missing[@]}"; }
  exit 0
fi
echo "make $1 needs the Debian packages: ${missing[*]} (apt-get install ${missing[*]})" >&2
exit 1
