#!/usr/bin/env bash
# Checks every Markdown file of the source (README.md, CONTRIBUTING.md, the
# pages of docs/, CHANGELOG.md) against their sources (readme.py), in a work
# folder made afresh: the scenarios' runs for their logs, and the other trees
# configured and built there.
#   readme.sh <source> <this tree> <work dir> <release zip> <project version>
#             <release version> <plugin name>
#   readme.sh --rows <source>: every kind's small documents (readme_rows.py)
set -euo pipefail

# The Python that has Debian's python3-markdown-it and python3-yaml
# (tools/deps test): the one on the PATH, or Debian's own where the PATH's
# lacks them.
python=
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c 'import markdown_it, yaml' 2>/dev/null; then
    python=$candidate
    break
  fi
done
if [ -z "$python" ]; then
  echo "FAIL no python3 with markdown_it and yaml (install python3-markdown-it and python3-yaml: tools/deps test)"
  exit 1
fi

if [ "$1" = --rows ]; then
  exec "$python" "$2/tests/docs/readme_rows.py" "$2"
fi
src=$1 tree=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
# Every Markdown file of the source, build/ and dot folders left out, so a page
# renamed or moved is still held; the README first, whose statements the others follow.
pages=("$src/README.md")
while IFS= read -r page; do
  [ "$page" = "$src/README.md" ] || pages+=("$page")
done < <(find "$src" -path "$src/build" -prune -o -path "$src/.*" -prune -o -name '*.md' -print |
  LC_ALL=C sort)
"$python" "$src/tests/docs/readme.py" --source "$src" --tree "$tree" --work "$work" \
  --zip "$4" --version "$5" --release "$6" --name "$7" "${pages[@]}"
rm -rf "$work"
