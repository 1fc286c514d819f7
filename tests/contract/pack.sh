#!/usr/bin/env bash
# The packing step of the build, on a stand-in build tree whose install rules
# lay out two files, each run after earlier builds left zips (of another
# version, and of this one's name) in the package folder. One that fails, an
# install that fails after copying a file or a SOURCE_DATE_EPOCH that is not
# digits alone, says why and leaves no zip. One that succeeds leaves this
# build's zip alone, of the installed files only (none left in the stage by
# an earlier pack), in name order, each a plain file of mode 644 whatever
# the file system and umask gave, every time they carry the one time:
# SOURCE_DATE_EPOCH when set, else the commit's of the checkout the source is
# the top of, else 1980-01-01, in any time zone of the builder's.
#   pack.sh <pack.cmake> <cmake>
set -uo pipefail
pack=$1 cmake=$2
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/../checks.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/files" "$work/tree" "$work/failing-tree" "$work/package" "$work/plain"
echo first >"$work/files/a.dll"
echo second >"$work/files/b.dll"
chmod 755 "$work/files/"*.dll
# Installed b first, so the order the install wrote them in is not the names'.
# Each install says where it installed: the pack's stage.
{
  echo "file(COPY \"$work/files/b.dll\" \"$work/files/a.dll\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/SKSE/Plugins\")"
  echo "file(WRITE \"$work/stage\" \"\${CMAKE_INSTALL_PREFIX}\")"
} >"$work/tree/cmake_install.cmake"
# An install that fails after copying a file of the two.
{
  echo "file(COPY \"$work/files/a.dll\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/SKSE/Plugins\")"
  echo 'message(FATAL_ERROR "the stand-in install fails")'
} >"$work/failing-tree/cmake_install.cmake"

# A checkout whose one commit is of a known time.
commit_time=1600000000
git init -q "$work/checkout"
# A folder inside it, as a source archive unpacked in another project is.
mkdir "$work/checkout/inner"
GIT_COMMITTER_DATE="@$commit_time +0000" git -C "$work/checkout" -c user.name=pack \
  -c user.email=pack@localhost -c commit.gpgsign=false commit -q --allow-empty -m "a commit of a known time"

zip=$work/package/Merrowdyne-1.0.0.0.zip
run() {  # <tree> <source> <SOURCE_DATE_EPOCH or ""> <TZ>
  local epoch=(-u SOURCE_DATE_EPOCH)
  [ -z "$3" ] || epoch=(SOURCE_DATE_EPOCH="$3")
  (umask 077 && env "${epoch[@]}" TZ="$4" "$cmake" -DTREE="$1" -DBUILD_CONFIG=Release \
    -DSOURCE="$2" -DZIP="$zip" -P "$pack") >"$work/out" 2>&1
}

# Each entry as "name mode times...": its DOS time read as UTC, then every
# time of its extended-timestamp fields, the local header's and the central
# directory's.
entries() {
  python3 - "$zip" <<'EOF'
import calendar, struct, sys, zipfile

def stamps(extra):
    times = []
    while len(extra) >= 4:
        kind, size = struct.unpack("<HH", extra[:4])
        body, extra = extra[4:4 + size], extra[4 + size:]
        if kind == 0x5455 and body:
            times += struct.unpack("<%di" % ((len(body) - 1) // 4), body[1:1 + (len(body) - 1) // 4 * 4])
    return times

with open(sys.argv[1], "rb") as f:
    data = f.read()
for entry in zipfile.ZipFile(sys.argv[1]).infolist():
    at = entry.header_offset
    name_size, extra_size = struct.unpack("<HH", data[at + 26:at + 30])
    local = data[at + 30 + name_size:at + 30 + name_size + extra_size]
    times = [calendar.timegm(entry.date_time + (0, 0, -1))] + stamps(local) + stamps(entry.extra)
    print(entry.filename, "%o" % (entry.external_attr >> 16), *times)
EOF
}

# Before every run, what earlier builds left in the package folder: a zip of
# another version and one of this name; with "stage" also a file in the
# stage, as a pack that failed or was stopped leaves it.
#
# tree | source | SOURCE_DATE_EPOCH | TZ | left | the entries' time (even: a
# zip's times are of 2 s), or "fails:" and what it says, ", " between
rows=(
  "failing-tree|plain||UTC0||fails:the stand-in install fails"
  "tree|checkout|1700000000|UTC0||1700000000"
  "tree|checkout||UTC0||$commit_time"
  "tree|plain||UTC0||315532800"
  "tree|checkout/inner||UTC0||315532800"
  "tree|plain|1700000000|XYZ-14||1700000000"
  "tree|checkout||XYZ+11||$commit_time"
  "tree|checkout||UTC0|stage|$commit_time"
  "tree|checkout|@1700000000|UTC0||fails:SOURCE_DATE_EPOCH, @1700000000"
  "tree|checkout|1700000000x|UTC0||fails:SOURCE_DATE_EPOCH, 1700000000x"
)
for row in "${rows[@]}"; do
  IFS='|' read -r tree source epoch zone left want <<<"$row"
  what="$tree, ${source}, SOURCE_DATE_EPOCH ${epoch:-unset}, TZ $zone${left:+, a stray file in the stage}"
  touch "$work/package/Merrowdyne-0.9.0.0.zip" "$zip"
  if [ "$left" = stage ]; then
    stage=$(cat "$work/stage" 2>/dev/null)
    if [ -n "$stage" ]; then
      mkdir -p "$stage/SKSE/Plugins" && echo stray >"$stage/SKSE/Plugins/stray.dll"
    else
      fail "$what: no earlier install said where the stage is"
    fi
  fi
  run "$work/$tree" "$work/$source" "$epoch" "$zone"
  status=$?
  zips=$(cd "$work/package" && shopt -s nullglob && echo *.zip)
  if [ "${want#fails:}" != "$want" ]; then
    expect "$what: the step fails" [ $status -ne 0 ]
    IFS=',' read -r -a says <<<"${want#fails:}"
    for words in "${says[@]}"; do
      expect "$what: and says ${words# }" grep -qF -- "${words# }" "$work/out"
    done
    expect "$what: and leaves no zip (${zips:-none})" [ -z "$zips" ]
    continue
  fi
  [ $status -eq 0 ] || cat "$work/out"
  expect "$what: the step succeeds" [ $status -eq 0 ]
  expect "$what: the one zip is this build's (${zips:-none})" [ "$zips" = "${zip##*/}" ]
  got=$(entries 2>&1)
  times=$(awk '{ for (i = 3; i <= NF; i++) print $i }' <<<"$got" | sort -u | paste -sd' ')
  expect "$what: every time of every entry is $want ($times)" [ "$times" = "$want" ]
  expect "$what: the installed files in name order, each of mode 644 ($(cut -d' ' -f1,2 <<<"$got" | paste -sd,))" \
    [ "$(cut -d' ' -f1,2 <<<"$got")" = $'SKSE/Plugins/a.dll 100644\nSKSE/Plugins/b.dll 100644' ]
done
summary "packing"
