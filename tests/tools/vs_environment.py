#!/usr/bin/env python3
"""The Windows jobs' step that enters Visual Studio's x86 build environment,
run here by its own line from the workflow, against the stand-ins vswhere,
cmd and VsDevCmd.bat (tests/tools/stand_ins/).

  vs_environment.py <source dir>
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import check, summary  # noqa: E402
from ci_workflow import (ENVIRONMENT_SCRIPT, environment_entries, expand, job_run,  # noqa: E402
                         workflows)
from presets import Presets  # noqa: E402
from stand_ins import put_stand_in  # noqa: E402
from vs_environments import VSDEVCMD_NAMES  # noqa: E402
from workflow_model import combinations  # noqa: E402

# What the step's run asks of vswhere and of VsDevCmd.bat: an installation
# with the x86 tools, and code of the preset's architecture on the tools' host
# its toolset names, as VsDevCmd names them (x64 is its amd64).
VS_TOOLS = "Microsoft.VisualStudio.Component.VC.Tools.x86.x64"
VSDEVCMD_ARCHS = {arch: name for name, arch in VSDEVCMD_NAMES.items()}
# The Visual Studios a run may have installed, oldest first.
INSTALLED = ["VS 2022", "VS 2026"]


# Runs of the step that enters Visual Studio's x86 build environment, its own
# line against stand-ins: vswhere answers the installations it finds (exit,
# how many, oldest first: with -latest only the newest), or fails, or finds
# none; each one's VsDevCmd.bat sets these variables and exits with its code.
# The job had JOB_ENVIRONMENT, and PATH, before the step. want: what the steps
# after it have (the variables passed on, as GitHub reads GITHUB_ENV, from the
# newest installation's VsDevCmd.bat), or the exit of a failed step (None: any
# but 0) that passes nothing on.
JOB_ENVIRONMENT = {"KEPT": "as it was", "LIB": r"C:\old\lib"}
X86_TARGET = {"VSCMD_ARG_TGT_ARCH": "x86"}
ENVIRONMENT_RUNS = [
    ("x86, PATH and LIB changed, INCLUDE new", (0, 1),
     dict(X86_TARGET, PATH=r"C:\VS\bin;{PATH}", LIB=r"C:\VS\lib", INCLUDE=r"C:\VS\include"), 0,
     dict(X86_TARGET, PATH=r"C:\VS\bin;{PATH}", LIB=r"C:\VS\lib", INCLUDE=r"C:\VS\include")),
    ("a variable set to the value it had", (0, 1), dict(X86_TARGET, KEPT="as it was"), 0,
     X86_TARGET),
    ("a value with '=' in it", (0, 1), dict(X86_TARGET, CL="/DA=1 /DB==2"), 0,
     dict(X86_TARGET, CL="/DA=1 /DB==2")),
    ("a value with '<<' in it", (0, 1), dict(X86_TARGET, NOTE="a<<b"), 0,
     dict(X86_TARGET, NOTE="a<<b")),
    ("a value of two lines", (0, 1), dict(X86_TARGET, NOTE="one\ntwo"), 0,
     dict(X86_TARGET, NOTE="one\ntwo")),
    ("a value outside ASCII", (0, 1), dict(X86_TARGET, NOTE="J\u00f6rg \u2713"), 0,
     dict(X86_TARGET, NOTE="J\u00f6rg \u2713")),
    ("VsDevCmd.bat fails", (0, 1), X86_TARGET, 3, 3),
    ("VsDevCmd.bat fails setting nothing", (0, 1), {}, 2, 2),
    ("an x64 environment", (0, 1), {"VSCMD_ARG_TGT_ARCH": "x64"}, 0, None),
    ("no target named", (0, 1), {"PATH": r"C:\VS\bin;{PATH}"}, 0, None),
    # vswhere answers every installation it finds unless asked for the newest.
    ("two Visual Studios installed", (0, 2), X86_TARGET, 0, X86_TARGET),
    ("vswhere fails", (5, 1), X86_TARGET, 0, 5),
    ("vswhere finds no Visual Studio", (0, 0), X86_TARGET, 0, None),
]


def runner_env_file(data):
    """The variables GITHUB_ENV's bytes set, read as the Windows runner reads
    them: UTF-8; NAME=VALUE, split at the first '=', or NAME<<DELIMITER with
    the value's lines up to a line of the delimiter, CRLF or LF."""
    text = data.decode("utf-8-sig")

    def line_at(i):
        if i >= len(text):
            return None, i, ""
        lf = text.find("\n", i)
        if lf < 0:
            return text[i:], len(text), ""
        if lf > i and text[lf - 1] == "\r":
            return text[i:lf - 1], lf + 1, "\r\n"
        return text[i:lf], lf + 1, "\n"

    found = {}
    line, i, _ = line_at(0)
    while line is not None:
        if line:
            equals, heredoc = line.find("="), line.find("<<")
            if equals >= 0 and (heredoc < 0 or equals < heredoc):
                name, value = line.split("=", 1)
            elif heredoc >= 0:
                name, delimiter = line.split("<<", 1)
                if not delimiter:
                    raise ValueError("no delimiter: %r" % line)
                start = end = i
                value_line, i, newline = line_at(i)
                while value_line != delimiter:
                    if value_line is None:
                        raise ValueError("no line %r after %r" % (delimiter, line))
                    end = i - len(newline)
                    value_line, i, newline = line_at(i)
                value = text[start:end]
            else:
                raise ValueError("neither NAME=VALUE nor NAME<<DELIMITER: %r" % line)
            if not name:
                raise ValueError("a variable of no name: %r" % line)
            found[name] = value
        line, i, _ = line_at(i)
    return found


def enter_environment(source, run, work, vswhere, sets, exit_code):
    """(exit, the variables the steps after it have or why none, calls,
    output, PATH, the newest installation's VsDevCmd.bat) of the step's line,
    a command and its words as pwsh runs them, in the source, which is the
    checkout, with vswhere's (exit, how many installed)."""
    shutil.rmtree(work, ignore_errors=True)
    bin_dir, state, temp = (os.path.join(work, d) for d in ("bin", "state", "temp"))
    programs = os.path.join(work, "Program Files (x86)")
    installed = [os.path.join(work, v) for v in INSTALLED[len(INSTALLED) - vswhere[1]:]]
    for d in (state, temp):
        os.makedirs(d)
    put_stand_in(sys.executable, os.path.join(bin_dir, "python"))
    put_stand_in("cmd", os.path.join(bin_dir, "cmd.exe"))
    put_stand_in("vswhere",
                 os.path.join(programs, "Microsoft Visual Studio", "Installer", "vswhere.exe"))
    path = os.pathsep.join([bin_dir, "/usr/bin", "/bin"])
    with open(os.path.join(state, "vswhere.json"), "w", encoding="utf-8") as f:
        json.dump({"exit": vswhere[0], "installations": installed}, f)
    bats = [os.path.join(vs, "Common7", "Tools", "VsDevCmd.bat") for vs in installed]
    for bat in bats:
        os.makedirs(os.path.dirname(bat))
        with open(bat, "w", encoding="utf-8") as f:
            json.dump({"set": {k: v.format(PATH=path) for k, v in sets.items()},
                       "exit": exit_code}, f)
    env_file = os.path.join(work, "set_env")
    for empty in (env_file, os.path.join(state, "calls")):
        open(empty, "wb").close()
    # Windows' default encoding is not UTF-8: a file opened without one is an error.
    env = dict(JOB_ENVIRONMENT, PATH=path, HOME=work, LC_ALL="C.UTF-8", RUNNER_TEMP=temp,
               GITHUB_ENV=env_file, STAND_IN_VS=state, PYTHONWARNDEFAULTENCODING="1",
               PYTHONWARNINGS="error::EncodingWarning",
               **{"ProgramFiles(x86)": programs, "ComSpec": os.path.join(bin_dir, "cmd.exe")})
    done = subprocess.run(run.split(), cwd=source, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    with open(env_file, "rb") as f:
        data = f.read()
    try:
        passed = runner_env_file(data)
    except ValueError as e:
        passed = "GITHUB_ENV is not read as written: %s" % e
    with open(os.path.join(state, "calls"), encoding="utf-8") as f:
        calls = [json.loads(line) for line in f]
    return (done.returncode, passed, calls, done.stdout.decode("utf-8", "replace"), path,
            bats[-1:])


def check_environment_step(where, source, run, host, arch):
    """The workflow's line of the step, run with each ENVIRONMENT_RUNS row, gives its want."""
    plain = re.fullmatch(r"[\w./=-]+(?: [\w./=-]+)*", run.strip())
    check("%s: the environment's step is a command and its words alone" % where, plain, run)
    if not plain:
        return
    work = tempfile.mkdtemp(prefix="workflow-vs-environment-")
    try:
        for row, (what, vswhere, sets, exit_code, want) in enumerate(ENVIRONMENT_RUNS):
            rc, passed, calls, out, path, newest = enter_environment(
                source, run.strip(), work, vswhere, sets, exit_code)
            called = [c for c in calls if c["tool"] == "VsDevCmd.bat"]
            if isinstance(want, dict):
                want = {k: v.format(PATH=path) for k, v in want.items()}
                check("%s: entering Visual Studio's environment, %s: passes on %s from the "
                      "newest installation's VsDevCmd.bat" % (where, what, ", ".join(sorted(want))),
                      rc == 0 and passed == want and [c["path"] for c in called] == newest,
                      "exit %d, %s; %s; %s" % (rc, passed, called, out.strip()))
            else:
                check("%s: entering Visual Studio's environment, %s: fails%s, passing nothing on"
                      % (where, what, "" if want is None else " with its exit %d" % want),
                      rc != 0 and (want is None or rc == want) and passed == {},
                      "exit %d, %s; %s" % (rc, passed, out.strip()))
            # What the first row's run asked of vswhere and VsDevCmd.bat.
            if row == 0:
                asked = [c["args"] for c in calls if c["tool"] == "vswhere"]
                check("%s: vswhere is asked for an installation with the x86 tools" % where,
                      len(asked) == 1 and ("-requires", VS_TOOLS) in zip(asked[0], asked[0][1:]),
                      asked)
                args = called[0]["args"] if len(called) == 1 else []
                check("%s: that installation's VsDevCmd.bat is called once, for %s code, "
                      "tools on %s" % (where, arch, host or "any host"),
                      called[:1] and called[0]["path"] in newest
                      and "-arch=%s" % VSDEVCMD_ARCHS.get(arch, arch) in args
                      and (host is None
                           or "-host_arch=%s" % VSDEVCMD_ARCHS.get(host, host) in args),
                      called)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    source = sys.argv[1]
    presets = Presets(os.path.join(source, "CMakePresets.json"))
    # Each line runs once with its tools' host, whichever job or combination has it.
    done = set()
    for file_name, workflow in workflows(source):
        for name, job in workflow["jobs"].items():
            for combo in combinations(job):
                where = job_run(name, job, combo)
                runs = [expand(s.get("run", ""), combo) for s in job.get("steps", [])]
                for preset, _, enters, tools in environment_entries(presets, job, combo):
                    # The code's architecture, as the preset leaves it to the environment.
                    arch = (presets.field("configurePresets", preset, "architecture")
                            or {}).get("value")
                    for i in enters[:1]:
                        if (runs[i], tools, arch) not in done:
                            done.add((runs[i], tools, arch))
                            check_environment_step(where, source, runs[i], tools, arch)
    check("a job enters Visual Studio's environment with %s" % ENVIRONMENT_SCRIPT, bool(done))
    return summary()


if __name__ == "__main__":
    sys.exit(main())
