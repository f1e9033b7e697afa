#!/usr/bin/env bash
# Builds plaintx and imports the example DOS file to RTF, joining the lines
# of its paragraphs while keeping its tables, lists and indents.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target plaintx_program

out=build/examples/USMP.rtf
mkdir -p "$(dirname "$out")"
build/host/plaintx import examples/USMP.DOC -o "$out" --reflow --force
echo "Imported examples/USMP.DOC to $PWD/$out"
echo "Open it with:  soffice $out    (or: pandoc -f rtf -t plain $out)"
