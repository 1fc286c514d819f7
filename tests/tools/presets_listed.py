#!/usr/bin/env python3
"""CMakePresets.json as CMake and Visual Studio list it: which presets each
shows, on which host, named for which Visual Studio, and the presets for the
environment Visual Studio sets up; what it shows of the configure (the presets'
descriptions, CMakeLists.txt's stopping messages) of the environments to use;
then CMake's own list on this host.

  presets_listed.py <source dir> <cmake>
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import check, summary  # noqa: E402
from cmake_messages import stopping_messages  # noqa: E402
from presets import Presets  # noqa: E402
from vs_environments import (VS_ENVIRONMENT, entered_by, environments, refused,  # noqa: E402
                             told_truly)


VS_SETTINGS = "microsoft.com/VisualStudioSettings/CMake/1.0"
CONFIGURATIONS = r"\b(Debug|Release|RelWithDebInfo|MinSizeRel)\b"


def check_presets(presets, source):
    """The presets as CMake and Visual Studio pick them, from CMakePresets.json: hidden
    without a generator; Visual Studio's hostOS the condition's host; test presets fail
    on no tests; each Visual Studio preset named and described for its own release, the
    newest first; the presets for Visual Studio's environment the architecture
    .ci/vs-environment enters and the host left to it, its cl.exe, one tree of every
    configuration a solution preset builds, listed first; a build preset named and
    shown for the configuration it builds."""
    arch = entered_by(source)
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
    vs = [(int(m.group(1)), m.group(2), n)
          for n in configure if presets.visible("configurePresets", n)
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

    # The presets for the environment Visual Studio sets up: the architecture
    # .ci/vs-environment enters left to it, its cl.exe, one tree with every
    # configuration a solution preset builds, and listed before the solution
    # presets, so that Visual Studio and VS Code offer them first.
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
        given = presets.field("configurePresets", name, "architecture")
        check("configure preset %s: %s, left to the environment %s enters"
              % (name, arch, VS_ENVIRONMENT),
              given == {"value": arch, "strategy": "external"}, given)
        toolset = presets.field("configurePresets", name, "toolset")
        check("configure preset %s: the tools' host left to the environment too" % name,
              toolset is None
              or isinstance(toolset, dict) and toolset.get("strategy") == "external",
              toolset)
        generator = presets.field("configurePresets", name, "generator")
        check("configure preset %s: one tree of every configuration (Ninja Multi-Config)" % name,
              generator == "Ninja Multi-Config", generator)
        compiler = presets.cache(name, "CMAKE_CXX_COMPILER")
        check("configure preset %s: the environment's cl.exe" % name, compiler == "cl", compiler)
        types = presets.configuration_types(name)
        check("configure preset %s: its tree has the configurations %s" % (name, sorted(want)),
              bool(want) and want <= set(types), types)
        check("configure preset %s: a build preset for each of them" % name,
              built.get(name) == want, sorted(built.get(name, set()) - {None}))
        check("configure preset %s: before the solution presets" % name,
              all(shown.index(name) < shown.index(n) for n in solution), shown)

    # A build preset of a configuration is named for it, after its tree, and
    # Visual Studio's list shows it by the name it is shown by, which names it first.
    for name in sorted(presets.names("buildPresets")):
        config = presets.field("buildPresets", name, "configuration")
        if config is None:
            continue
        parent = presets.field("buildPresets", name, "configurePreset")
        told = presets.field("buildPresets", name, "displayName") or ""
        check("build preset %s builds %s: named %s-%s" % (name, config, parent, config.lower()),
              name == "%s-%s" % (parent, config.lower()))
        check("build preset %s builds %s: shown as %s first" % (name, config, config),
              re.findall(CONFIGURATIONS, told)[:1] == [config], told)


def check_told(presets, source):
    """What Visual Studio shows of the configure: each preset's description,
    and the root CMakeLists.txt's stopping messages. A build environment one
    names to configure in is the one .ci/vs-environment enters; one it says a
    configure stops in (or not to use) is one the 64-bit stop refuses."""
    arch, stopped = entered_by(source), refused(source)
    check("%s enters %s, which the 64-bit stop of CMakeLists.txt lets configure (it refuses %s)"
          % (VS_ENVIRONMENT, arch, ", ".join(sorted(stopped))),
          arch is not None and arch not in stopped and stopped, arch)
    told = [("configure preset %s's description" % n,
             presets.field("configurePresets", n, "description") or "")
            for n in sorted(presets.names("configurePresets"))]
    told += [("CMakeLists.txt's message %s..." % m[:30], m)
             for _, m in stopping_messages(os.path.join(source, "CMakeLists.txt"))]
    for where, text in told:
        for name, named, refusing, _ in environments(text):
            if refusing:
                check("%s: a configure in an %s stops at the 64-bit check" % (where, name),
                      told_truly(named, refusing, arch, stopped), "it lets %s configure" % named)
            else:
                check("%s: the %s is the one %s enters (%s)" % (where, name, VS_ENVIRONMENT, arch),
                      told_truly(named, refusing, arch, stopped), named)


def check_cmake_list(presets, source, cmake):
    """CMake's --list-presets on Linux shows the Linux trees, no Visual Studio preset."""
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


def main():
    source, cmake = sys.argv[1], sys.argv[2]
    presets = Presets(os.path.join(source, "CMakePresets.json"))
    check_presets(presets, source)
    check_told(presets, source)
    check_cmake_list(presets, source, cmake)
    return summary()


if __name__ == "__main__":
    sys.exit(main())
