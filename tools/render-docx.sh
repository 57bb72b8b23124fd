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
trap 'rm -rf "$profile"' EXIT
libreoffice "-env:UserInstallation=file://$profile" --headless --convert-to pdf --outdir "$out" "$docx" >/dev/null
pdftoppm -png -r "$dpi" "$out/$name.pdf" "$out/$name"
ls "$out/$name".pdf "$out/$name"-*.png
