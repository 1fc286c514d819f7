#!/usr/bin/env bash
# The release job's first step, .ci/release-notes, the one reader of the
# release notes: a tag that names the project's version gives that version's
# part of CHANGELOG.md; any other tag, or a version the changelog does not
# have or whose section is empty, fails and says why. Run in a copy of the
# project's version line and changelog, with versions of its own and small
# changelogs of fixed notes, then on the project's own changelog.
#   tests/tools/release_notes.sh <source>
set -uo pipefail
src=$1
# shellcheck source=tests/checks.sh
source "$src/tests/checks.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/.ci"
cp "$src/.ci/release-notes" "$work/.ci/"
# version_line <version>: the line of CMakeLists.txt the step reads, of a
# project named otherwise than this one, since its name is no part of the tag.
version_line() { echo "project(Fixture VERSION $1 LANGUAGES CXX)" >"$work/CMakeLists.txt"; }
# project <version> <changelog versions...>: the two files the step reads. A
# version written 1.0.1:empty has a heading alone, 1.0.1:blank whitespace
# under it; the links to every version close the file, as in the project's.
project() {
  version_line "$1"
  shift
  {
    echo "# Changelog"
    for v in "$@"; do
      printf '\n## [%s] - 2026-12-18\n' "${v%%:*}"
      case $v in
        *:empty) ;;
        *:blank) printf '\n  \n\t\n' ;;
        *) printf '\n- release %s\n' "$v" ;;
      esac
    done
    echo
    for v in "$@"; do echo "[${v%%:*}]: ../../releases/tag/v${v%%:*}"; done
  } >"$work/CHANGELOG.md"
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
  "1.0.1|1.0.10 1.0.1 1.0.0|v1.0.1|1.0.1"
  "1.0.1.0|1.0.10 1.0.0|v1.0.1|fails"
  "1.0.10.0|1.0.10 1.0.1|v1.0.10|1.0.10"
  "1.1.0|1.1.0 1.0.0|v1.1.0|1.1.0"
  "1.0.1|1.0.1|v1.0.1.0|fails"
  "1.0.1.0|1.0.1:empty 1.0.0|v1.0.1|fails"
  "1.0.1.0|1.0.1:blank 1.0.0|v1.0.1|fails"
  "1.0.0.0|1.0.0:empty|v1.0.0|fails"
)
fails_saying_why() { [ "$rc" -ne 0 ] && [ -s "$work/err" ]; }
notes_of() {
  [ "$rc" -eq 0 ] && [ "$(grep -c '^- release' <<<"$out")" = 1 ] && grep -qx -- "- release $1" <<<"$out" &&
    ! grep -q '^\[' <<<"$out"
}

for row in "${rows[@]}"; do
  IFS='|' read -r version logged tag want <<<"$row"
  # shellcheck disable=SC2086 # the changelog's versions, one word each
  project "$version" $logged
  out=$("$work/.ci/release-notes" "$tag" 2>"$work/err")
  rc=$?
  if [ "$want" = fails ]; then
    expect "project $version, changelog $logged, tag $tag: fails and says why" fails_saying_why
  else
    expect "project $version, changelog $logged, tag $tag: the notes of $want alone" notes_of "$want"
  fi
done

# version | tag | CHANGELOG.md | want: the notes, whole, or "fails" (both printf %b)
# A changelog saved with Windows line ends keeps a CR on each blank line,
# which awk reads as text: such a section is empty all the same.
fixtures=(
  "1.0.0.0|v1.0.0|# Changelog\n\n## [1.0.0] - 2026-12-18\n\n### Added\n\n- one\n- two\n|### Added\n\n- one\n- two"
  "1.0.0.0|v1.0.0|## [Unreleased]\n\n- to come\n\n## [1.0.0] - 2026-12-18\n\n- one\n|- one"
  "1.0.0.0|v1.0.0|## [Unreleased] (after [1.0.0])\n\n- to come\n\n## [1.0.0] - 2026-12-18\n\n- one\n|- one"
  "1.0.0.0|v1.0.0|## [Unreleased] (to follow ## [1.0.0])\n\n- to come\n\n## [1.0.0] - 2026-12-18\n\n- one\n|- one"
  "1.0.0.0|v1.0.0|## [Unreleased]\n\n## [1.0.0] - 2026-12-18\n\n- one\n\n[Unreleased]: ../../compare/v1.0.0...HEAD\n[1.0.0]: ../../releases/tag/v1.0.0\n|- one"
  "1.1.0.0|v1.1.0|## [1.1.0] - 2026-12-19\n\n- new\n\n## [1.0.0] - 2026-12-18\n\n- old\n\n[1.1.0]: ../../releases/tag/v1.1.0\n[1.0.0]: ../../releases/tag/v1.0.0\n|- new"
  "1.0.0.0|v1.0.0|## [1.0.0] - 2026-12-18\n\n- one\n\n[1.0.0]: ../../releases/tag/v1.0.0\n|- one"
  "1.0.1|v1.0.1|## [1.0.1] - 2026-12-19\n\n- three numbers\n\n## [1.0.0] - 2026-12-18\n\n- one\n|- three numbers"
  "1.0.0.0|v1.0.0|## [Unreleased]\n\n- to come\n|fails"
  "1.0.0.0|v1.0.0|## [Unreleased]\n\n- to come\n\n## [1.0.0] - 2026-12-18\n\n## [0.9.0] - 2026-12-01\n\n- old\n|fails"
  "1.0.0.0|v1.0.0|## [1.0.0] - 2026-12-18\n\n[1.0.0]: ../../releases/tag/v1.0.0\n|fails"
  "1.0.0.0|v1.0.0|## [1.0.0] - 2026-12-18\r\n\r\n \t\r\n\r\n[1.0.0]: ../../releases/tag/v1.0.0\r\n|fails"
  "1.0.0.0|v1.0.0|## [0.9.0] - 2026-12-01\n\n- old\n\n[1.0.0]: ../../releases/tag/v1.0.0\n|fails"
)
notes_are() { [ "$rc" -eq 0 ] && [ "$out" = "$1" ]; }
for row in "${fixtures[@]}"; do
  IFS='|' read -r version tag changelog want <<<"$row"
  version_line "$version"
  printf '%b' "$changelog" >"$work/CHANGELOG.md"
  out=$("$work/.ci/release-notes" "$tag" 2>"$work/err")
  rc=$?
  shown=$(head -c 60 <<<"${changelog//\\n/ }")...
  if [ "$want" = fails ]; then
    expect "project $version, tag $tag, changelog $shown: fails and says why" fails_saying_why
  else
    expect "project $version, tag $tag, changelog $shown: the notes are '${want//\\n/ }' ('${out//$'\n'/ }')" \
      notes_are "$(printf '%b' "$want")"
  fi
done

# The tag it names for each project version: the one it takes.
# version | the tag --tag prints
tags=("1.0.0.0|v1.0.0" "1.2.3.0|v1.2.3" "1.0.0.3|v1.0.0.3" "1.0.1|v1.0.1")
tag_taken() { [ "$out" = "$1" ] && "$work/.ci/release-notes" "$out" >/dev/null 2>&1; }
for row in "${tags[@]}"; do
  IFS='|' read -r version want <<<"$row"
  version_line "$version"
  printf '## [%s]\n\n- notes\n' "${want#v}" >"$work/CHANGELOG.md"
  out=$("$work/.ci/release-notes" --tag 2>"$work/err")
  expect "project $version: --tag prints $want ($out), and the notes of that tag are found" \
    tag_taken "$want"
done

# The project's own changelog, read in place for the tag it names: notes,
# which are a run of the changelog's own lines, without a heading or a link.
tag=$("$src/.ci/release-notes" --tag 2>"$work/err")
out=$("$src/.ci/release-notes" "$tag" 2>>"$work/err")
rc=$?
lines_of_changelog() {
  [ "$rc" -eq 0 ] && [ -n "${out//[[:space:]]/}" ] && ! grep -q -e '^## ' -e '^\[[^]]*\]: ' <<<"$out" &&
    [[ $'\n'$(<"$src/CHANGELOG.md")$'\n' == *$'\n'"$out"$'\n'* ]]
}
expect "CHANGELOG.md, tag $tag: notes, lines of the changelog as they stand ($(cat "$work/err"))" \
  lines_of_changelog
summary "the release notes"
