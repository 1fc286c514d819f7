"""Visual Studio's build environments as a text names them, for the checks of
what the presets' descriptions, the configure's messages and the documents say
of them: the architecture of the code each builds, and whether the text says a
configure there stops. And the architecture .ci/vs-environment enters (its
VsDevCmd.bat -arch=) and those the root CMakeLists.txt's stop refuses.

The prompts are named as Visual Studio's shortcuts are: "x86 Native Tools
Command Prompt", "x64_x86 Cross Tools Command Prompt" (x64 tools, x86 code),
a Developer Command Prompt started for an architecture
(https://learn.microsoft.com/en-us/cpp/build/building-on-the-command-line),
and its twin of the same environment, the Developer PowerShell
(https://learn.microsoft.com/en-us/visualstudio/ide/reference/command-prompt-powershell).
"""
import os
import re

from cmake_messages import stopping_sizes

VS_ENVIRONMENT = ".ci/vs-environment"
# The architectures VsDevCmd.bat names its own way (amd64 is x64), those the
# prompts name too (a 32-bit or 64-bit prompt, in words, the x86 or x64 one),
# and the bytes of a pointer in code for each.
VSDEVCMD_NAMES = {"amd64": "x64"}
ARCHITECTURES = dict(VSDEVCMD_NAMES, **{"32-bit": "x86", "64-bit": "x64"})
POINTER_BYTES = {"x86": 4, "arm": 4, "x64": 8, "arm64": 8}
ARCH = r"x86|x64|amd64|arm64|arm|32-bit|64-bit"
# "the x86 Native Tools Command Prompt", "an x64_x86 Cross Tools Command
# Prompt", "an x64 Developer Command Prompt", "an x64 Developer PowerShell",
# "an x86 prompt", "Visual Studio's x86 environment", "the x86 build environment".
ENVIRONMENT = re.compile(
    r"\b(?:(?:%s)_)?(%s)(?:\s+(?:Native|Cross)\s+Tools|\s+Developer)?(?:\s+Command)?"
    r"\s+(?:prompt|PowerShell|(?:build\s+)?environment)\b" % (ARCH, ARCH), re.I)
# What says a configure in that environment stops, or that it is not the one to use.
STOPS = re.compile(r"\bstop(?:s|ped)?\b|\brefuse[sd]?\b", re.I)
NOT = re.compile(r"\b(?:not|never|nor|instead\s+of|rather\s+than)\b|n['\u2019]t\b", re.I)
SENTENCE_END = re.compile(r"(?<=[.;!?])\s+(?=[A-Z(`*\"])")


def architecture(name):
    return ARCHITECTURES.get(name.lower(), name.lower())


def vsdevcmd_args(text):
    """The options .ci/vs-environment's text gives VsDevCmd.bat (its ARGS)."""
    m = re.search(r"^ARGS = \[([^\]]*)\]", text, re.M)
    return set(re.findall(r'"([^"]+)"', m.group(1))) if m else set()


def entered(args):
    """The architecture of the code VsDevCmd.bat's options set up, or None."""
    found = [architecture(a.split("=", 1)[1]) for a in args if a.startswith("-arch=")]
    return found[0] if len(found) == 1 else None


def entered_by(source):
    with open(os.path.join(source, VS_ENVIRONMENT), encoding="utf-8") as f:
        return entered(vsdevcmd_args(f.read()))


def refused(source):
    """The architectures whose configure stops at the root CMakeLists.txt."""
    sizes = stopping_sizes(os.path.join(source, "CMakeLists.txt"))
    return {arch for arch, size in POINTER_BYTES.items() if size in sizes}


def environments(text):
    """[(the name, its architecture, whether the text tells it as one a
    configure stops in or not to use, its offset)] of each build environment
    of Visual Studio that a text names outside its code spans. A sentence
    that says the configure stops tells each it names as such; a "not" before
    one in its clause tells that one."""
    prose = re.sub(r"`[^`]*`", lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)
    starts = [0] + [m.end() for m in SENTENCE_END.finditer(prose)]
    found = []
    for start, end in zip(starts, starts[1:] + [len(prose)]):
        sentence = prose[start:end]
        stops = STOPS.search(sentence) is not None
        for m in ENVIRONMENT.finditer(sentence):
            clause = re.split(r"[,;:(]", sentence[:m.start()])[-1]
            found.append((" ".join(m.group(0).split()), architecture(m.group(1)),
                          stops or NOT.search(clause) is not None, start + m.start()))
    return found


def told_truly(arch, refusing, entered_arch, stopped):
    """Whether an environment of arch is told as it fares: one to configure in
    is the one the step enters; one a configure stops in (or not to use), one
    the stop refuses."""
    return arch in stopped if refusing else arch == entered_arch
