#!/usr/bin/env bash
# Checks README.md, CONTRIBUTING.md, the pages of docs/ and CHANGELOG.md
# against their sources
# (readme.py), in a work folder made afresh: the scenarios' runs for their
# logs, and the other trees configured and built there.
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
"$python" "$src/tests/docs/readme.py" --source "$src" --tree "$tree" --work "$work" \
  --zip "$4" --version "$5" --release "$6" --name "$7" \
  "$src/README.md" "$src/CONTRIBUTING.md" "$src"/docs/*.md "$src/CHANGELOG.md"
rm -rf "$work"
