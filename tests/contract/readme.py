#!/usr/bin/env python3
"""What the README (and the other documents) say, checked against what the build makes and the host
logs: the log lines it quotes are in the logs of a demo load and of a host
without messaging; every path and file name it gives is one the build makes
or a preset lays out; its command lines name presets that exist, with their
generator, platform and folder; its example output is what that command
prints.

  readme.py <source dir> <project version> <demo skse.log> <release-1.7.0 skse.log>
            <document>...
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import check, summary  # noqa: E402
from presets import Presets  # noqa: E402

# How the host's log lines start, as SKSE writes them.
LOG_PHRASES = ("plugin ", "checking plugin", "registering plugin listener", "dispatch message",
               "sending message type", "dispatched message.", "unknown QueryInterface",
               "reported as incompatible", "save name is", "full save path:", "loading co-save",
               "cleared save path", "init complete", "Halvenstrom ")
ZIP_ENTRY = "SKSE/Plugins/Merrowdyne.dll"


def pattern(text):
    """A quoted line as a pattern: "..." stands for what the README leaves out."""
    return ".*".join(re.escape(part) for part in text.split("..."))


def presets(source):
    """(names by kind, tree, generator and platform by configure preset)"""
    p = Presets(os.path.join(source, "CMakePresets.json"))
    visible = {k: p.names(k) for k in p.kinds}
    configure = visible["configurePresets"]
    folders = {n: p.binary_dir(n) for n in configure}
    generators = {n: p.field("configurePresets", n, "generator") for n in configure}
    platforms = {n: (p.field("configurePresets", n, "architecture") or {}).get("value")
                 for n in configure}
    return visible, folders, generators, platforms


def main():
    source, version, demo_log, old_log = sys.argv[1:5]
    logs = []
    for path in (demo_log, old_log):
        with open(path, encoding="latin-1") as f:
            logs.append(f.read().replace("\r", "").splitlines())
    for document in sys.argv[5:]:
        print("== %s" % os.path.basename(document))
        with open(document) as f:
            check_document(f.read(), source, version, logs)
    return summary()


def check_document(readme, source, version, logs):
    visible, folders, generators, platforms = presets(source)
    zip_name = "Merrowdyne-%s.zip" % version

    blocks = re.findall(r"^ *```[a-z]*\n(.*?)^ *```", readme, re.S | re.M)
    block_lines = [[l.strip() for l in b.splitlines() if l.strip()] for b in blocks]
    spans = set(re.findall(r"`([^`\n]+)`", re.sub(r"```.*?```", "", readme, flags=re.S)))

    # --- Log lines: a quoted block is in one log, line for line and in order
    # (other lines may stand between); an inline quote is part of a line.
    for lines in block_lines:
        quoted = [l for l in lines if l.startswith(LOG_PHRASES)]
        if not quoted:
            continue
        found = False
        for log in logs:
            at = 0
            for line in quoted:
                while at < len(log) and not re.fullmatch(pattern(line), log[at]):
                    at += 1
                if at == len(log):
                    break
                at += 1
            else:
                found = True
        check("the quoted log lines are the host's, in order: %s ..." % quoted[0], found, quoted)
    for span in sorted(spans):
        if span.startswith(LOG_PHRASES) or span in ("loading co-save",):
            check("the quoted log text is the host's: %s" % span,
                  any(re.search(pattern(span), line) for log in logs for line in log))

    # --- File names and paths.
    for name in sorted(set(re.findall(r"Merrowdyne-[0-9.]+\.zip", readme))):
        check("the zip is named as the build names it: %s" % name, name == zip_name)
    for span in sorted(spans):
        path = span.replace("\\", "/")
        if " " in path.strip() or "Merrowdyne" not in path and not path.startswith("build/"):
            continue
        if path == "build/":
            continue
        if path.startswith("build/"):
            parts = path.split("/")
            tree = "/".join(parts[:2])
            if tree in ("build/deps.log", "build/wineprefix"):
                named = any(tree in open(os.path.join(source, p)).read()
                            for p in ("tools/deps", "tests/harness/run_game.sh"))
                check("%s is what the tools write" % span, named)
                continue
            preset = next((n for n, d in folders.items() if d == tree), None)
            check("%s lies in a preset's tree" % span, preset is not None, sorted(folders.values()))
            if preset == "mingw":
                check("%s is there after the build" % span,
                      os.path.exists(os.path.join(source, path)))
            elif preset is not None:
                rest = "/".join(parts[2:])
                shapes = ["", "...", "Data", "package/", "<configuration>/Merrowdyne.dll",
                          "package/<configuration>/", "package/<configuration>/" + zip_name]
                check("%s is laid out as the build lays it out" % span, rest in shapes, rest)
        elif path.endswith("Merrowdyne.dll") and "/" in path:
            check("%s is where the plugin goes" % span,
                  path in (ZIP_ENTRY, "Data/" + ZIP_ENTRY), ZIP_ENTRY)
        elif "Merrowdyne-" in path and "/" in path:
            # The folder that "Extract All" adds, the one wrong place the README shows.
            check("%s is the zip's own folder" % span,
                  path.startswith("Data/%s/" % zip_name[:-4]))

    # --- Command lines against the presets.
    text = readme
    for name in re.findall(r"cmake --preset (\S+?)`?(?:\s|$)", text):
        check("cmake --preset %s: a configure preset" % name, name in visible["configurePresets"])
    for name in re.findall(r"cmake --build --preset (\S+?)`?(?:\s|$)", text):
        check("cmake --build --preset %s: a build preset" % name, name in visible["buildPresets"])
    for name in re.findall(r"ctest --preset (\S+?)`?(?:\s|$)", text):
        check("ctest --preset %s: a test preset" % name, name in visible["testPresets"])
    for name in re.findall(r"tools/preset (\w+)", text):
        check("tools/preset %s: a configure preset" % name, name in visible["configurePresets"])
    for span in sorted(spans):
        if re.fullmatch(r"vs20\d\d(-\w+)?", span):
            check("%s: a preset" % span,
                  span in visible["configurePresets"] or span in visible["buildPresets"])
    for tree, generator, platform in re.findall(
            r"-B (\S+) -G \"([^\"]+)\" -A (\S+?)`?(?:\s|$)", text):
        tree = tree.replace("\\", "/")
        match = [n for n in generators if generators[n] == generator]
        check("-G \"%s\" is a preset's generator" % generator, bool(match))
        for n in match:
            check("-A %s is %s's platform" % (platform, n), platforms[n] == platform, platforms[n])
            check("-B %s is %s's tree" % (tree, n), folders[n] == tree, folders[n])
    for tree in re.findall(r"cmake --install (\S+)", text):
        tree = tree.replace("\\", "/")
        check("cmake --install %s: a preset's tree" % tree, tree in folders.values())

    # --- Example output: the mask that the demo prints for a processor set.
    for cpus, shown in re.findall(r"taskset -c ([0-9,]+) tools/build` shows (0x[0-9A-F]+)", text):
        mask = sum(1 << int(c) for c in cpus.split(","))
        check("taskset -c %s shows 0x%X" % (cpus, mask), int(shown, 16) == mask, shown)


if __name__ == "__main__":
    sys.exit(main())
