#!/usr/bin/env bash
# cmake --install into a fresh prefix, then what a host developer does with
# it: find_package(plaintx) and build a host, pkg-config, and the installed
# program finding its installed module.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR [SANITIZER_FLAGS]
# A sanitized module can only be loaded by a host built with the same
# sanitizers, so the consumer is built with the flags the build used.
set -euo pipefail
build=$1
here=$2
sanitize=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/plaintx include/plaintx.h include/plaintx_filespec.h share/man/man1/plaintx.1; do
  [[ -e "$prefix/$f" ]] || { echo "FAIL: $f is not installed"; exit 1; }
done
module=$(find "$prefix" -name libplaintx.so | head -1)
[[ -n "$module" ]] || { echo "FAIL: the module is not installed"; exit 1; }

cmake -S "$here/install_consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize" >/dev/null
cmake --build "$work/consumer" >/dev/null
printf 'one\r\ntwo\r\n' > "$work/t.txt"
out=$("$work/consumer/consumer" "$work/t.txt")
[[ "$out" == $'one\rtwo\r' ]] || { echo "FAIL: the consumer read: $(printf %q "$out")"; exit 1; }

pcdir=$(dirname "$(find "$prefix" -name plaintx.pc | head -1)")
cflags=$(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags plaintx | tr -d " ")
[[ -f "${cflags#-I}/plaintx.h" ]] || { echo "FAIL: pkg-config --cflags says $cflags"; exit 1; }
pcmodule=$(PKG_CONFIG_PATH="$pcdir" pkg-config --variable=module plaintx)
[[ "$(realpath "$pcmodule")" == "$(realpath "$module")" ]] || { echo "FAIL: pkg-config module is $pcmodule"; exit 1; }

# The installed program finds the installed module by itself, also when the
# prefix has moved.
mv "$prefix" "$work/moved"
env -u PLAINTX_MODULE "$work/moved/bin/plaintx" info | grep -q "^Module:       PLAINTX$" ||
  { echo "FAIL: the moved program does not find its module"; exit 1; }
echo PASS
