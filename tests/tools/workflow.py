#!/usr/bin/env python3
"""The GitHub workflow and CMakePresets.json, read together. They run only on
GitHub and in Visual Studio, so this is where a wrong preset, a path that
nothing builds, a retired runner, a hidden failure, a push that never reaches
the release job or a preset Visual Studio lists wrongly shows before a push.

  workflow.py <source dir> <cmake>
"""
import copy
import glob
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import check, summary  # noqa: E402
from presets import Presets  # noqa: E402
import workflow_model  # noqa: E402
from workflow_model import combinations  # noqa: E402


# Runner images and the Visual Studio generators they ship; nothing else runs.
# Since June 2026 windows-2025 carries Visual Studio 2026 and windows-2022
# Visual Studio 2022 (actions/runner-images#14017).
RUNNERS = {
    "windows-2022": {"os": "Windows", "generators": {"Visual Studio 17 2022"}},
    "windows-2025": {"os": "Windows", "generators": {"Visual Studio 18 2026"}},
    "ubuntu-24.04": {"os": "Linux", "generators": set()},
    "ubuntu-22.04": {"os": "Linux", "generators": set()},
}
# What each configuration is checked with: what ships has every fact of a
# link.exe build; a configuration with a PDB what holds in every one.
CONTRACT = {"Release": "--contract link", "MinSizeRel": "--contract link",
            "RelWithDebInfo": "--basic", "Debug": "--basic"}
DEBIAN = {"debian:12", "debian:13"}
# Visual Studio's own scripts for a build environment, asked for x86 code on
# the tools' host a preset names (VsDevCmd and vcvarsall call x64 amd64), and
# vswhere asked for an installation with the x86 tools.
HOSTS = {"x64": "amd64", "x86": "x86"}


def environment_x86(run, host):
    """Whether run asks for x86 code, on the tools' host if one is named."""
    if host is None:
        return bool(re.search(r"VsDevCmd\.bat\b[^\n]*\s-arch=x86\b", run, re.I) or
                    re.search(r"vcvarsall\.bat\b[^\n]*\s(?:\w+_)?x86\b", run, re.I))
    host = HOSTS.get(host, host)
    return bool(re.search(r"VsDevCmd\.bat\b[^\n]*\s-arch=x86\b[^\n]*\s-host_arch=%s\b" % host,
                          run, re.I) or
                re.search(r"vcvarsall\.bat\b[^\n]*\s%s_x86\b" % host, run, re.I))


VSWHERE = re.compile(r"vswhere\.exe\b.*\s-requires\s+"
                     r"Microsoft\.VisualStudio\.Component\.VC\.Tools\.x86\.x64\b", re.I | re.S)
# Actions on majors that run on Node 24.
ACTIONS = {"actions/checkout": 5, "actions/upload-artifact": 6, "actions/download-artifact": 7}


def expand(text, combo):
    """A job's text with this matrix combination's values in place."""
    return workflow_model.substitute(text, {"matrix": combo})


def check_job(presets, name, job, combo):
    runner = expand(job.get("runs-on", ""), combo)
    where = "%s on %s%s" % (name, runner, " (%s)" % combo if combo else "")
    image = RUNNERS.get(runner)
    check("%s: a current, pinned runner image" % where, image is not None, runner)
    if image is None:
        return
    container = expand(job.get("container", ""), combo)
    host = image["os"]
    steps = job.get("steps", [])
    runs = [expand(s.get("run", ""), combo) for s in steps]
    text = "\n".join(runs)
    for step in steps:
        label = step.get("name") or step.get("uses") or "a step"
        check("%s: %s hides no failure" % (where, label),
              "continue-on-error" not in step and not re.search(r"\|\|\s*true\b",
                                                                str(step.get("run", ""))))
        uses = step.get("uses", "")
        action, _, version = uses.partition("@")
        if action in ACTIONS:
            major = int(re.match(r"v?(\d+)", version).group(1)) if re.match(r"v?\d", version) else 0
            check("%s: %s runs on Node 24 (v%d or later)" % (where, action, ACTIONS[action]),
                  major >= ACTIONS[action], uses)
    check("%s: hides no failure at the job" % where, "continue-on-error" not in job)

    configured = re.findall(r"cmake --preset (\S+)", text)
    # A preset for Visual Studio's environment is configured after a step that
    # sets up the x86 one with Visual Studio's own script, found by vswhere,
    # and keeps it for the steps after it.
    environment = [p for p in configured if p in presets.in_environment()]
    for preset in environment:
        at = next(i for i, r in enumerate(runs) if re.search(r"cmake --preset %s\b" % preset, r))
        toolset = presets.field("configurePresets", preset, "toolset")
        value = toolset.get("value", "") if isinstance(toolset, dict) else toolset or ""
        tools = re.search(r"host=(\w+)", value)
        tools = tools.group(1) if tools else None
        check("%s: %s is configured in Visual Studio's x86 environment, tools on %s"
              % (where, preset, tools or "any host"),
              any(environment_x86(r, tools) and VSWHERE.search(r) and "GITHUB_ENV" in r
                  for r in runs[:at]))
    built = re.findall(r"cmake --build --preset (\S+)", text)
    for preset in configured:
        check("%s: configure preset %s exists" % (where, preset),
              presets.visible("configurePresets", preset))
        check("%s: %s is enabled on %s" % (where, preset, host),
              presets.enabled_on("configurePresets", preset) in (None, host),
              presets.enabled_on("configurePresets", preset))
        generator = presets.field("configurePresets", preset, "generator") or ""
        if generator.startswith("Visual Studio"):
            arch = presets.field("configurePresets", preset, "architecture") or {}
            check("%s: %s is Win32 with strategy set" % (where, preset),
                  arch == {"value": "Win32", "strategy": "set"}, arch)
            check("%s: %s is on Windows only" % (where, preset),
                  presets.enabled_on("configurePresets", preset) == "Windows")
            check("%s: %s's generator %s ships with %s" % (where, preset, generator, runner),
                  generator in image["generators"])
    # A Windows job builds what Visual Studio users pick: the presets for its
    # environment besides the job's own, each in every configuration.
    if host == "Windows":
        for preset in presets.in_environment():
            check("%s: configures %s" % (where, preset), preset in configured, configured)
    for preset in configured:
        wanted = sorted(n for n in presets.names("buildPresets")
                        if presets.field("buildPresets", n, "configurePreset") == preset)
        check("%s: builds every build preset of %s" % (where, preset),
              set(wanted) <= set(built), sorted(set(wanted) - set(built)))
    configs = set()
    for preset in built:
        check("%s: build preset %s exists" % (where, preset), presets.visible("buildPresets", preset))
        check("%s: build preset %s is enabled on %s" % (where, preset, host),
              presets.enabled_on("buildPresets", preset) in (None, host))
        parent = presets.field("buildPresets", preset, "configurePreset")
        check("%s: %s builds the tree the job configured (%s)" % (where, preset, parent),
              parent in configured, configured)
        config = presets.field("buildPresets", preset, "configuration")
        if config:
            configs.add((parent, config))

    # Each configuration built is checked, with its own contract, at the DLL its preset makes.
    checks = re.findall(r"check_dll\.py (--contract \S+|--basic) (\S+)", text)
    for tree_preset, config in sorted(configs):
        dll = "%s/%s/Merrowdyne.dll" % (presets.binary_dir(tree_preset), config)
        got = [c for c, path in checks if path == dll]
        check("%s: %s %s is checked with %s" % (where, tree_preset, config, CONTRACT[config]),
              got == [CONTRACT[config]], got or checks)
    for contract, path in checks:
        check("%s: the checked %s is one the job builds" % (where, path),
              any(path == "%s/%s/Merrowdyne.dll" % (presets.binary_dir(p), c) for p, c in configs))

    # Uploads: a zip folder that a built configuration (or, in a Debian
    # container, the README's build command) writes.
    zip_folders = {"%s/package/%s" % (presets.binary_dir(p), c) for p, c in configs}
    if container:
        zip_folders.add("%s/package" % presets.binary_dir("mingw"))
    for step in steps:
        if step.get("uses", "").startswith("actions/upload-artifact"):
            path = expand(step.get("with", {}).get("path", ""), combo)
            check("%s: upload %s is a zip the job makes" % (where, path),
                  os.path.dirname(path) in zip_folders and path.endswith("/Merrowdyne-*.zip"),
                  sorted(zip_folders))
            check("%s: an upload that finds nothing fails" % where,
                  step.get("with", {}).get("if-no-files-found") == "error")

    # A step that shows what failed runs after a failure, but a cancelled run stops.
    context = {"matrix": combo}
    for step in steps:
        label = step.get("name") or step.get("uses") or "a step"
        if "if" in step:
            check("%s: %s does not run in a cancelled run" % (where, label),
                  not workflow_model.runs(step["if"], context, "cancelled"), step["if"])
        if "dumpbin" in str(step.get("run", "")):
            check("%s: %s runs after a failed check" % (where, label),
                  workflow_model.runs(step.get("if"), context, "failure"), step.get("if"))
            shown = expand(step["run"], combo)
            for preset in configured:
                check("%s: %s shows the DLLs of %s" % (where, label, preset),
                      re.search(r'"%s"' % re.escape(preset), shown) is not None)


def reaches(workflow, name, ref, event="push"):
    """Whether an event on ref runs the job name, its needs passing: the
    workflow's triggers, then the `if:` of the job and of each job it needs."""
    if event == "push" and not workflow_model.push_starts(workflow, ref):
        return False
    job = workflow["jobs"][name]
    tag = ref.startswith("refs/tags/")
    context = {"github": {"ref": ref, "ref_name": ref.split("/", 2)[-1], "event_name": event,
                          "ref_type": "tag" if tag else "branch"}}
    needs = job.get("needs", [])
    return workflow_model.runs(job.get("if"), context) and all(
        reaches(workflow, n, ref, event) for n in ([needs] if isinstance(needs, str) else needs))


# Expressions as GitHub evaluates them, each with its value: the model of the
# conditions above answers these first. A context's missing key is null. The
# values are the ones GitHub's own evaluator, @actions/expressions, gives.
COMPARISONS = [
    ("matrix.n == 1", {"n": 1}, True),
    ("matrix.n == 1", {}, False),
    ("matrix.n < 1", {}, True),
    ("matrix.n >= 1", {"n": "2"}, True),
    ("1 == '1'", {}, True),
    ("null == 0", {}, True),
    ("'' == 0", {}, True),
    ("true == 1", {}, True),
    ("false == ''", {}, True),
    ("true < 2", {}, True),
    ("'Debian:12' == 'debian:12'", {}, True),
    ("'abc' < 'ABD'", {}, True),
    ("'10' < '9'", {}, True),
    ("'10' < 9", {}, False),
    ("'x' == 0", {}, False),
    ("'x' != 0", {}, True),
    ("'x' < 1 || 'x' >= 1", {}, False),
    ("null == null", {}, True),
    ("null < null", {}, False),
    ("matrix == matrix", {"n": 1}, True),
    ("matrix < matrix", {"n": 1}, False),
    ("'a' < '_'", {}, True),
    # && and || give one of their operands, not a boolean.
    ("0 && 'x'", {}, 0),
    ("'x' && 0", {}, 0),
    ("1 && 'x'", {}, "x"),
    ("null && 'x'", {}, None),
    ("'0' && 'x'", {}, "x"),
    ("'' || 'x'", {}, "x"),
    ("'a' || 'x'", {}, "a"),
    ("0 || ''", {}, ""),
    ("false || 0 || 'x'", {}, "x"),
    ("'' || 'x' && 0", {}, 0),
    ("matrix.os || 'none'", {}, "none"),
    ("matrix.os || 'none'", {"os": "debian:12"}, "debian:12"),
    ("matrix.n || 'x'", {"n": float("nan")}, "x"),
    # A string compared with a number is read as one.
    ("' 1 ' == 1", {}, True),
    ("'\t1\n' == 1", {}, True),
    ("'  ' == 0", {}, True),
    ("'010' == 10", {}, True),
    ("'+5' == 5", {}, True),
    ("'.5' == 0.5", {}, True),
    ("'1e3' == 1000", {}, True),
    ("'0x1f' == 31", {}, True),
    ("'0o17' == 15", {}, True),
    ("'Infinity' > 1000", {}, True),
    ("'-0x10' < 0", {}, False),
    ("'0x' == 0", {}, False),
    ("'0o8' == 8", {}, False),
    ("'12abc' == 12", {}, False),
    ("'1_000' == 1000", {}, False),
    ("'infinity' > 1000", {}, False),
    ("'inf' > 1000", {}, False),
    ("'x' <= 0", {}, False),
    ("'x' > 0", {}, False),
    ("matrix.n == 16", {"n": "0x10"}, True),
    ("matrix.n > 1", {"n": "abc"}, False),
    ("matrix.n <= 1", {"n": "abc"}, False),
    # A function reads its arguments as text, ignoring case.
    ("startsWith(matrix.os, 'n')", {}, False),
    ("startsWith(true, 'T')", {}, True),
    ("endsWith(1.50, '.5')", {}, True),
    ("contains(2.0, '.')", {}, False),
    ("contains(matrix, 'n')", {"n": 1}, False),
    ("contains(matrix.os, 'Debian:12')", {"os": ["debian:12", "debian:13"]}, True),
    ("contains(matrix.os, 'debian')", {"os": ["debian:12"]}, False),
]


def check_comparisons():
    for expression, matrix, want in COMPARISONS:
        try:
            have = workflow_model.value(expression, {"matrix": matrix})
        except TypeError as e:
            have = e
        same = workflow_model.kind(have) == workflow_model.kind(want) and have == want
        check("the workflow model: %r is %r for the matrix %s" % (expression, want, matrix),
              same, have)


# The release job as the workflow would have it under other triggers (a
# fragment of the workflow's YAML) or another `if:` of its own, and what goes
# wrong then: the tag push of the version does not reach it, or a branch push
# or a pull request does.
RELEASE_TRIGGERS = [
    ("on: [push, pull_request]", None, []),
    ("on:\n  push:\n    tags: ['v*']", None, []),
    ("on:\n  push:\n    branches: [main]\n    tags: ['v*']", None, []),
    (None, "startsWith(github.ref, 'refs/tags/V')", []),
    # A branch filter alone leaves every tag out, and with it the release.
    ("on:\n  push:\n    branches: [main]", None, ["tag"]),
    ("on:\n  push:\n    branches: ['**']", None, ["tag"]),
    ("on:\n  push:\n    branches-ignore: [wip]", None, ["tag"]),
    ("on:\n  push:\n    tags-ignore: ['v*']", None, ["tag"]),
    ("on:\n  push:\n    tags: ['release-*']", None, ["tag"]),
    ("on:\n  push:\n    tags: ['**', '!v*']", None, ["tag"]),
    ("on: pull_request", None, ["tag"]),
    (None, "github.event_name == 'push'", ["branch"]),
    (None, "github.ref_type == 'branch'", ["tag", "branch", "pull request"]),
    (None, "github.event_name != 'push' || startsWith(github.ref, 'refs/tags/')",
     ["pull request"]),
    # && and || give an operand, which startsWith reads as text.
    (None, "startsWith(github.ref_type == 'tag' && github.ref_name, 'v')", []),
    (None, "startsWith(github.ref_type == 'branch' || github.ref, 'refs/tags/v')", []),
    (None, "startsWith(github.ref_type == 'tag' || github.ref_name, 'v')", ["tag"]),
]


def release_faults(workflow, version):
    """Which runs go wrong at the release job: "tag" when the version's tag
    push does not reach it, "branch" or "pull request" when those do."""
    faults = []
    if not reaches(workflow, "release", "refs/tags/v" + version):
        faults.append("tag")
    if reaches(workflow, "release", "refs/heads/main"):
        faults.append("branch")
    if reaches(workflow, "release", "refs/pull/1/merge", "pull_request"):
        faults.append("pull request")
    return faults


def check_release_triggers(workflow, version):
    for on, condition, want in RELEASE_TRIGGERS:
        changed = copy.deepcopy(workflow)
        if on is not None:
            changed["on"] = workflow_model.parse(on)["on"]
        if condition is not None:
            changed["jobs"]["release"]["if"] = condition
        name = " ".join(on.split()) if on else "if: %s" % condition
        faults = release_faults(changed, version)
        check("release under %s: %s" % (name, "wrong for: %s" % ", ".join(want) if want
                                         else "reached by its tag alone"), faults == want, faults)


VS_SETTINGS = "microsoft.com/VisualStudioSettings/CMake/1.0"


def check_presets(presets):
    """The presets as CMake and Visual Studio pick them."""
    configure = presets.kinds["configurePresets"]
    for name in configure:
        if presets.field("configurePresets", name, "generator") is None:
            check("configure preset %s has no generator, so it is hidden" % name,
                  not presets.visible("configurePresets", name))
    for name in presets.names("configurePresets"):
        # Visual Studio lists a preset by hostOS, CMake by the condition: the two agree.
        host = presets.enabled_on("configurePresets", name)
        shown = presets.nested("configurePresets", name, "vendor", VS_SETTINGS, "hostOS")
        check("configure preset %s: Visual Studio's hostOS is its condition's host (%s)"
              % (name, host), shown == [host], shown)
    for name in presets.names("testPresets"):
        check("test preset %s: a tree with no tests fails" % name,
              presets.nested("testPresets", name, "execution", "noTestsAction") == "error")
    # Each Visual Studio preset says which Visual Studio it is for, and the
    # newest comes first: Visual Studio 2026's CMake runs either generator on
    # a machine that has it, 2022's only its own.
    vs = [(int(m.group(1)), m.group(2), n) for n in configure if presets.visible("configurePresets", n)
          for m in [re.fullmatch(r"Visual Studio (\d+) (\d{4})",
                                 presets.field("configurePresets", n, "generator") or "")] if m]
    for _, year, name in vs:
        own = "Visual Studio %s" % year
        shown = presets.field("configurePresets", name, "displayName") or ""
        check("configure preset %s: its display name is for %s alone" % (name, own),
              shown.startswith(own) and not any("Visual Studio %s" % y in shown
                                                for _, y, _ in vs if y != year), shown)
        told = presets.field("configurePresets", name, "description") or ""
        check("configure preset %s: its description is for %s" % (name, own), own in told, told)
    check("the newest Visual Studio's preset is listed first",
          [n for _, _, n in vs][:1] == [max(vs)[2]] if vs else False, [n for _, _, n in vs])

    # The presets for the environment Visual Studio sets up: x86 left to it,
    # its cl.exe, one tree with every configuration a solution preset builds,
    # and listed before the solution presets, so that Visual Studio and VS
    # Code offer them first.
    solution = [n for _, _, n in vs]
    shown = [n for n in configure if presets.visible("configurePresets", n)]
    built = {}
    for name in presets.names("buildPresets"):
        parent = presets.field("buildPresets", name, "configurePreset")
        built.setdefault(parent, set()).add(presets.field("buildPresets", name, "configuration"))
    want = set.union(*[built.get(n, set()) for n in solution]) if solution else set()
    environment = presets.in_environment()
    check("a preset builds in the environment Visual Studio sets up", bool(environment))
    for name in environment:
        arch = presets.field("configurePresets", name, "architecture")
        check("configure preset %s: x86, left to the environment" % name,
              arch == {"value": "x86", "strategy": "external"}, arch)
        toolset = presets.field("configurePresets", name, "toolset")
        check("configure preset %s: the tools' host left to the environment too" % name,
              toolset is None or isinstance(toolset, dict) and toolset.get("strategy") == "external",
              toolset)
        generator = presets.field("configurePresets", name, "generator")
        check("configure preset %s: one tree of every configuration (Ninja Multi-Config)" % name,
              generator == "Ninja Multi-Config", generator)
        compiler = presets.cache(name, "CMAKE_CXX_COMPILER")
        check("configure preset %s: the environment's cl.exe" % name, compiler == "cl", compiler)
        types = (presets.cache(name, "CMAKE_CONFIGURATION_TYPES") or "").split(";")
        check("configure preset %s: its tree has the configurations %s" % (name, sorted(want)),
              bool(want) and want <= set(types), types)
        check("configure preset %s: a build preset for each of them" % name,
              built.get(name) == want, sorted(built.get(name, set()) - {None}))
        check("configure preset %s: before the solution presets" % name,
              all(shown.index(name) < shown.index(n) for n in solution), shown)


def main():
    source, cmake = sys.argv[1], sys.argv[2]
    presets = Presets(os.path.join(source, "CMakePresets.json"))
    check_comparisons()
    check_presets(presets)
    workflows = sorted(glob.glob(os.path.join(source, ".github", "workflows", "*.yml")))
    check("there are workflows", bool(workflows))
    images = set()
    # The tag the project's version is released under, from the release job's own script.
    tag = subprocess.run([os.path.join(source, ".ci/release-notes"), "--tag"], check=True,
                         capture_output=True, text=True).stdout.strip()
    for path in workflows:
        workflow = workflow_model.load(path)
        check("%s: reads only by default" % os.path.basename(path),
              workflow.get("permissions") == {"contents": "read"}, workflow.get("permissions"))
        for name, job in workflow["jobs"].items():
            for combo in combinations(job):
                check_job(presets, name, job, combo)
                if job.get("container"):
                    images.add(expand(job["container"], combo))
            if name != "release":
                check("%s: no write permission" % name, "permissions" not in job)
        release = workflow["jobs"].get("release")
        check("a release job", release is not None)
        if release:
            check("release: after the Windows and Debian jobs",
                  set(release.get("needs", [])) >= {"windows", "debian"}, release.get("needs"))
            version = tag[1:]
            check("release: a push of the tag %s runs it" % tag,
                  reaches(workflow, "release", "refs/tags/" + tag))
            check("release: a push of a branch does not",
                  not reaches(workflow, "release", "refs/heads/main"))
            check("release: a pull request does not",
                  not reaches(workflow, "release", "refs/pull/1/merge", "pull_request"))
            check_release_triggers(workflow, version)
            check("release: may write contents, nothing else",
                  release.get("permissions") == {"contents": "write"})
    check("the Debian jobs run Debian 12 and 13", images >= DEBIAN, sorted(images))

    # CMake's own view on this host: no Visual Studio preset on Linux.
    listed = subprocess.run([cmake, "--list-presets=all"], cwd=source, check=True,
                            capture_output=True, text=True).stdout
    names = set(re.findall(r'^\s+"([^"]+)"', listed, re.M))
    vs = {n for n in presets.kinds["configurePresets"]
          if (presets.field("configurePresets", n, "generator") or "").startswith("Visual Studio")}
    vs |= {n for n in presets.kinds["buildPresets"]
           if presets.field("buildPresets", n, "configurePreset") in vs}
    for name in sorted(vs):
        kind = "buildPresets" if name in presets.kinds["buildPresets"] else "configurePresets"
        if presets.visible(kind, name):
            check("%s is on Windows only" % name, presets.enabled_on(kind, name) == "Windows")
    check("cmake lists the Linux presets here", {"mingw", "msvc", "unit"} <= names, sorted(names))
    check("cmake lists no Visual Studio preset on Linux", not names & vs, sorted(names & vs))

    return summary()


if __name__ == "__main__":
    sys.exit(main())
