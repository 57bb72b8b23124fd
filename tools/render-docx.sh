#!/usr/bin/env bash
# Renders the pages of a Word document to pictures, as LibreOffice prints it:
#   bash tools/render-docx.sh file.docx [out-folder] [dpi]
# Writes out-folder/<name>.pdf and out-folder/<name>-<page>.png (default: beside the file).
set -euo pipefail
docx=$(realpath "$1")
out=$(realpath -m "${2:-$(dirname "$docx")}")
dpi=${3:-80}
name=$(basename "$docx" .docx)
mkdir -p "$out"
profile=$(mktemp -d)
pages=$(mktemp -d)
trap 'rm -rf "$profile" "$pages"' EXIT
libreoffice "-env:UserInstallation=file://$profile" --headless --convert-to pdf --outdir "$out" "$docx" >/dev/null
# The pages are drawn apart first, so that the listing names this document's pages only
# (another document's name may begin with this one's).
pdftoppm -png -r "$dpi" "$out/$name.pdf" "$pages/$name"
echo "$out/$name.pdf"
find "$pages" -name '*.png' -printf '%f\n' | sort -V | while IFS= read -r png; do
  mv "$pages/$png" "$out/$png"
  echo "$out/$png"
done
