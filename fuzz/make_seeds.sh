#!/usr/bin/env bash
# Makes the seed corpus of every fuzz target: fuzz/make_seeds.sh <build-dir>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?build folder}
corpus=$here/corpus
mkdir -p "$corpus"/{workbook,snapshot,pdf,page_number,archive}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

py=/usr/bin/python3
rows='[["id", "图集所在文件夹", "文件名"], [1, "/图集", "a.pdf"], ["1001", "D:\\\\图集", "b.pdf"], [2.5, null, ""]]'
echo "{\"sheets\": [{\"name\": \"Sheet1\", \"rows\": $rows}]}" > "$tmp/one.json"
$py "$here/../tests/fixtures/make_workbook.py" "$corpus/workbook/seed-location.xls" "$tmp/one.json"
echo '{"sheets": [{"name": "Other", "rows": [["id"], [1]]}, {"name": "Sheet1", "rows": []}]}' > "$tmp/two.json"
$py "$here/../tests/fixtures/make_workbook.py" "$corpus/workbook/seed-two-sheets.xls" "$tmp/two.json"

for text in "id=1" "ID = '1001'" "[id]=2.5" "id=" "=5" "x='a''b'" "id=1e308" "id=-0"; do  # malformed snapshots
  printf '%s' "$text" > "$corpus/snapshot/seed-$(printf '%s' "$text" | md5sum | cut -c1-8)"
done
for text in "12" "  12abc" "１２" "－７" "　9" "+" "-99999999999999" "页"; do
  printf '%s' "$text" > "$corpus/page_number/seed-$(printf '%s' "$text" | md5sum | cut -c1-8)"
done

$py "$here/../tools/make_demo_atlases.py" --single "$corpus/pdf/seed-atlas.pdf" 16G101-1 种子 --pages 1
$py "$here/../tests/fixtures/make_hostile_pdfs.py" "$tmp"
cp "$tmp/no-pages.pdf" "$tmp/javascript.pdf" "$corpus/pdf/"

cp "$build/folivane-resources.zip" "$corpus/archive/seed-resources.zip"
mkdir -p "$tmp/zip" && echo '<resources/>' > "$tmp/zip/resource.res"
"$build/tools/pack_resources" "$tmp/zip" "Fv3-Atlas#2026qZ" "$corpus/archive/seed-small.zip"
