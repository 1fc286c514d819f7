#!/usr/bin/env bash
# The release job's first step, .ci/release-notes: a tag that names the
# project's version gives that version's part of CHANGELOG.md; any other tag,
# or a version the changelog does not have, fails and says why. Run in a copy
# of the project's version line and changelog, with versions of its own.
#   tests/tools/release_notes.sh <source>
set -uo pipefail
src=$1
# shellcheck source=tests/checks.sh
source "$src/tests/checks.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/.ci"
cp "$src/.ci/release-notes" "$work/.ci/"
# project <version> <changelog versions...>: the two files the step reads.
project() {
  echo "project(Merrowdyne VERSION $1 LANGUAGES CXX)" >"$work/CMakeLists.txt"
  shift
  { echo "# Changelog"; for v in "$@"; do printf '\n## [%s] - 2026-12-18\n\n- release %s\n' "$v" "$v"; done; } \
    >"$work/CHANGELOG.md"
}

# version | changelog versions | tag | want: notes of this version, or "fails"
rows=(
  "1.0.0.0|1.1.0 1.0.0|v1.0.0|1.0.0"
  "1.0.0.0|1.0.0|v1.0.0.0|1.0.0"
  "1.1.0.0|1.1.0 1.0.0|v1.1.0|1.1.0"
  "1.0.0.0|1.0.0|v1.0.1|fails"
  "1.0.0.0|1.0.0|v1.0|fails"
  "1.0.0.0|1.0.0|1.0.0|fails"
  "1.2.0.0|1.1.0|v1.2.0|fails"
  "1.0.0.3|1.0.0|v1.0.0|fails"
)
fails_saying_why() { [ "$rc" -ne 0 ] && [ -s "$work/err" ]; }
notes_of() { [ "$rc" -eq 0 ] && [ "$(grep -c '^- release' <<<"$out")" = 1 ] && grep -qx -- "- release $1" <<<"$out"; }

for row in "${rows[@]}"; do
  IFS='|' read -r version logged tag want <<<"$row"
  # shellcheck disable=SC2086 # the changelog's versions, one word each
  project "$version" $logged
  out=$("$work/.ci/release-notes" "$tag" 2>"$work/err")
  rc=$?
  if [ "$want" = fails ]; then
    expect "project $version, tag $tag: fails and says why" fails_saying_why
  else
    expect "project $version, tag $tag: the notes of $want alone" notes_of "$want"
  fi
done
summary "the release notes"
