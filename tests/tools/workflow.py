#!/usr/bin/env python3
"""The GitHub workflow and CMakePresets.json, read together. They run only on
GitHub and in Visual Studio, so this is where a wrong preset, a path that
nothing builds, a retired runner, a hidden failure, a push that never reaches
the release job or a preset Visual Studio lists wrongly shows before a push.
The Windows jobs' step that enters Visual Studio's x86 environment runs here
by its own line, against a stand-in vswhere, cmd and VsDevCmd.bat.

  workflow.py <source dir> <cmake>
"""
import copy
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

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
# The script of the step that enters Visual Studio's x86 build environment,
# and what its run here asks of vswhere and of VsDevCmd.bat: an installation
# with the x86 tools, and x86 code on the tools' host a preset names (VsDevCmd
# calls x64 amd64).
ENVIRONMENT_SCRIPT = ".ci/vs-environment"
VS_TOOLS = "Microsoft.VisualStudio.Component.VC.Tools.x86.x64"
HOSTS = {"x64": "amd64", "x86": "x86"}
# Actions on majors that run on Node 24.
ACTIONS = {"actions/checkout": 5, "actions/upload-artifact": 6, "actions/download-artifact": 7}


def expand(text, combo):
    """A job's text with this matrix combination's values in place."""
    return workflow_model.substitute(text, {"matrix": combo})


# Runs of the step that enters Visual Studio's x86 build environment, its own
# line against stand-ins: vswhere answers an installation (or fails, or finds
# none), whose VsDevCmd.bat sets these variables and exits with its code. The
# job had BEFORE, and PATH, before the step. want: what the steps after it
# have (the variables passed on, as GitHub reads GITHUB_ENV), or the exit of
# a failed step (None: any but 0) that passes nothing on.
BEFORE = {"KEPT": "as it was", "LIB": r"C:\old\lib"}
X86 = {"VSCMD_ARG_TGT_ARCH": "x86"}
ENVIRONMENT_RUNS = [
    ("x86, PATH and LIB changed, INCLUDE new", (0, True),
     dict(X86, PATH=r"C:\VS\bin;{PATH}", LIB=r"C:\VS\lib", INCLUDE=r"C:\VS\include"), 0,
     dict(X86, PATH=r"C:\VS\bin;{PATH}", LIB=r"C:\VS\lib", INCLUDE=r"C:\VS\include")),
    ("a variable set to the value it had", (0, True), dict(X86, KEPT="as it was"), 0, X86),
    ("a value with '=' in it", (0, True), dict(X86, CL="/DA=1 /DB==2"), 0,
     dict(X86, CL="/DA=1 /DB==2")),
    ("a value with '<<' in it", (0, True), dict(X86, NOTE="a<<b"), 0, dict(X86, NOTE="a<<b")),
    ("a value of two lines", (0, True), dict(X86, NOTE="one\ntwo"), 0, dict(X86, NOTE="one\ntwo")),
    ("a value outside ASCII", (0, True), dict(X86, NOTE="J\u00f6rg \u2713"), 0,
     dict(X86, NOTE="J\u00f6rg \u2713")),
    ("VsDevCmd.bat fails", (0, True), X86, 3, 3),
    ("VsDevCmd.bat fails setting nothing", (0, True), {}, 2, 2),
    ("an x64 environment", (0, True), {"VSCMD_ARG_TGT_ARCH": "x64"}, 0, None),
    ("no target named", (0, True), {"PATH": r"C:\VS\bin;{PATH}"}, 0, None),
    ("vswhere fails", (5, True), X86, 0, 5),
    ("vswhere finds no Visual Studio", (0, False), X86, 0, None),
]


def stand_in(path, *args):
    """An executable that runs this Python with args, then its own. Not a
    shell script: a shell drops a variable such as ProgramFiles(x86)."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write("#!%s\nimport os, sys\n"
                "os.execv(sys.executable, [sys.executable] + %r + sys.argv[1:])\n"
                % (sys.executable, list(args)))
    os.chmod(path, 0o755)


def stand_in_tool(tool, args):
    """vswhere.exe or cmd.exe: each call is logged in $STAND_IN_VS/calls."""
    state = os.environ["STAND_IN_VS"]
    with open(os.path.join(state, "calls"), "a", encoding="utf-8") as f:
        f.write(json.dumps({"tool": tool, "args": args}) + "\n")
    if tool == "vswhere":
        with open(os.path.join(state, "vswhere.json"), encoding="utf-8") as f:
            answer = json.load(f)
        sys.stdout.buffer.write(answer["path"].encode("utf-8") + b"\r\n")
        return answer["exit"]
    # cmd /d /c <script>, of the one line @call "<bat>" <args> && <command>.
    if len(args) != 3 or args[:2] != ["/d", "/c"]:
        sys.exit("stand-in cmd: not modelled: %s" % args)
    with open(args[2], encoding="ascii") as f:
        words = re.findall(r'"[^"]*"|[^\s"]+', f.read())
    if words[:1] != ["@call"] or words.count("&&") != 1:
        sys.exit("stand-in cmd: not modelled: %s" % words)
    at = words.index("&&")
    bat, bat_args = words[1].strip('"'), words[2:at]
    with open(os.path.join(state, "calls"), "a", encoding="utf-8") as f:
        f.write(json.dumps({"tool": "VsDevCmd.bat", "path": bat, "args": bat_args}) + "\n")
    if not os.path.isfile(bat):
        print("'%s' is not recognized as an internal or external command" % bat)
        return 1
    with open(bat, encoding="utf-8") as f:
        run = json.load(f)
    if run["exit"] != 0:
        return run["exit"]
    env = dict(os.environ, **run["set"])
    command = [w.strip('"') for w in words[at + 1:]]
    done = subprocess.run(command, env=env).returncode
    # cmd keeps each drive's folder in a hidden variable, =D:, which Python on
    # Windows reads as a variable of an empty name, or (newer releases) of the
    # name =D:. Linux passes no such name to a process, so it is added to what
    # the command wrote of its environment, in both forms.
    if done == 0 and command[-2:-1] == ["--dump"]:
        with open(command[-1], encoding="utf-8") as f:
            seen = json.load(f)
        seen.update({"": "D:=D:\\a\\Merrowdyne", "=D:": "D:\\a\\Merrowdyne"})
        with open(command[-1], "w", encoding="utf-8") as f:
            json.dump(seen, f)
    return done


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
    output) of the step's line, a command and its words as pwsh runs them, in
    the source, which is the checkout."""
    shutil.rmtree(work, ignore_errors=True)
    bin_dir, state, temp = (os.path.join(work, d) for d in ("bin", "state", "temp"))
    programs, vs = os.path.join(work, "Program Files (x86)"), os.path.join(work, "VS 2022")
    for d in (state, temp):
        os.makedirs(d)
    here = os.path.abspath(__file__)
    stand_in(os.path.join(bin_dir, "python"))
    stand_in(os.path.join(bin_dir, "cmd.exe"), here, "--stand-in", "cmd")
    stand_in(os.path.join(programs, "Microsoft Visual Studio", "Installer", "vswhere.exe"),
             here, "--stand-in", "vswhere")
    path = os.pathsep.join([bin_dir, "/usr/bin", "/bin"])
    with open(os.path.join(state, "vswhere.json"), "w", encoding="utf-8") as f:
        json.dump({"exit": vswhere[0], "path": vs if vswhere[1] else ""}, f)
    bat = os.path.join(vs, "Common7", "Tools", "VsDevCmd.bat")
    os.makedirs(os.path.dirname(bat))
    with open(bat, "w", encoding="utf-8") as f:
        json.dump({"set": {k: v.format(PATH=path) for k, v in sets.items()}, "exit": exit_code}, f)
    env_file = os.path.join(work, "set_env")
    for empty in (env_file, os.path.join(state, "calls")):
        open(empty, "wb").close()
    # Windows' default encoding is not UTF-8: a file opened without one is an error.
    env = dict(BEFORE, PATH=path, HOME=work, LC_ALL="C.UTF-8", RUNNER_TEMP=temp,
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
    return done.returncode, passed, calls, done.stdout.decode("utf-8", "replace"), path


# The environment's steps run so far, with the tools' host: each line runs
# once, whichever matrix combination has it.
environment_steps_run = set()


def check_environment_step(where, source, run, host):
    """The step's line, run with each row of ENVIRONMENT_RUNS."""
    plain = re.fullmatch(r"[\w./=-]+(?: [\w./=-]+)*", run.strip())
    check("%s: the environment's step is a command and its words alone" % where, plain, run)
    if not plain:
        return
    work = tempfile.mkdtemp(prefix="workflow-vs-environment-")
    try:
        for row, (what, vswhere, sets, exit_code, want) in enumerate(ENVIRONMENT_RUNS):
            rc, passed, calls, out, path = enter_environment(source, run.strip(), work, vswhere,
                                                             sets, exit_code)
            if isinstance(want, dict):
                want = {k: v.format(PATH=path) for k, v in want.items()}
                check("%s: entering Visual Studio's environment, %s: passes on %s"
                      % (where, what, ", ".join(sorted(want))),
                      rc == 0 and passed == want, "exit %d, %s; %s" % (rc, passed, out.strip()))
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
                called = [c for c in calls if c["tool"] == "VsDevCmd.bat"]
                vsdevcmd = os.path.join(work, "VS 2022", "Common7", "Tools", "VsDevCmd.bat")
                args = called[0]["args"] if len(called) == 1 else []
                check("%s: that installation's VsDevCmd.bat is called once, for x86 code, "
                      "tools on %s" % (where, host or "any host"),
                      called[:1] and called[0]["path"] == vsdevcmd and "-arch=x86" in args and
                      (host is None or "-host_arch=%s" % HOSTS.get(host, host) in args), called)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def check_job(source, presets, name, job, combo):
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
    for _, what, holds in job_facts(job, combo):
        check("%s: %s" % (where, what), holds)

    configured = re.findall(r"cmake --preset (\S+)", text)
    # A preset for Visual Studio's environment is configured after the step
    # that enters the x86 one and keeps it for the steps after it; that step's
    # line is run here.
    environment = [p for p in configured if p in presets.in_environment()]
    enters = [i for i, r in enumerate(runs) if ENVIRONMENT_SCRIPT in r]
    for preset in environment:
        at = next(i for i, r in enumerate(runs) if re.search(r"cmake --preset %s\b" % preset, r))
        toolset = presets.field("configurePresets", preset, "toolset")
        value = toolset.get("value", "") if isinstance(toolset, dict) else toolset or ""
        tools = re.search(r"host=(\w+)", value)
        tools = tools.group(1) if tools else None
        check("%s: %s is configured after the step that runs %s"
              % (where, preset, ENVIRONMENT_SCRIPT), enters[:1] and enters[0] < at, enters)
        for i in enters[:1]:
            if (runs[i], tools) not in environment_steps_run:
                environment_steps_run.add((runs[i], tools))
                check_environment_step(where, source, runs[i], tools)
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

    for step in steps:
        label = step.get("name") or "a step"
        if "dumpbin" in str(step.get("run", "")):
            shown = expand(step["run"], combo)
            for preset in configured:
                check("%s: %s shows the DLLs of %s" % (where, label, preset),
                      re.search(r'"%s"' % re.escape(preset), shown) is not None)


# What the Debian jobs install before actions/checkout, and why.
BEFORE_CHECKOUT = [
    ("git", "the checkout is a clone, so the zip carries the commit's time, not 1980's"),
    ("ca-certificates", "git can reach the server"),
]
# When the dumpbin step runs, after the steps before it ended so.
SHOWN = [("failure", True, "after a failed check"), ("success", True, "after passing checks")]


def checkout_at(steps):
    """Where actions/checkout stands in the steps; past the end without one."""
    return next((i for i, s in enumerate(steps)
                 if s.get("uses", "").startswith("actions/checkout")), len(steps))


def job_facts(job, combo):
    """(fault, what holds, whether it does) for a job: one combination's
    failure leaves the others running; a Debian job installs git and its
    certificates before the checkout; the step that enters Visual Studio's
    environment runs from pwsh; no step with an if: runs in a cancelled run;
    the dumpbin step shows the DLLs after a failed check as after passing
    ones."""
    facts = []
    if len(combinations(job)) > 1:
        facts.append(("fail-fast", "a combination's failure cancels no other (fail-fast: false)",
                      (job.get("strategy") or {}).get("fail-fast") is False))
    steps = job.get("steps", [])
    if job.get("container"):
        checkout = checkout_at(steps)
        installed = set()
        # A step this combination skips installs nothing.
        for step in steps[:checkout]:
            if not workflow_model.runs(step.get("if"), {"matrix": combo}):
                continue
            for m in re.finditer(r"\bapt-get install\b([^\n;&|]*)", str(step.get("run", ""))):
                installed |= {w for w in m.group(1).split() if not w.startswith("-")}
        for package, why in BEFORE_CHECKOUT:
            facts.append((package, "%s is installed before actions/checkout: %s" % (package, why),
                          package in installed))
    for step in steps:
        label = step.get("name") or step.get("uses") or "a step"
        # A step that shows what failed runs after a failure, but a cancelled run stops.
        if "if" in step:
            facts.append(("in a cancelled run", "%s does not run in a cancelled run" % label,
                          not workflow_model.runs(step["if"], {"matrix": combo}, "cancelled")))
        if ENVIRONMENT_SCRIPT in str(step.get("run", "")):
            shell = step.get("shell", ((job.get("defaults") or {}).get("run") or {}).get("shell"))
            facts.append(("shell", "the environment's step runs from pwsh, which leaves the job's "
                          "environment as it is; Git Bash puts its own folders on PATH",
                          shell in (None, "pwsh")))
        if "dumpbin" in str(step.get("run", "")):
            for status, want, when in SHOWN:
                runs = workflow_model.runs(step.get("if"), {"matrix": combo}, status)
                facts.append((when, "%s %s %s" % (label, "runs" if want else "does not run", when),
                              runs == want))
    return facts


def step_of(job, text):
    """The job's first step whose run: has text."""
    return next(s for s in job["steps"] if text in str(s.get("run", "")))


def move_checkout_first(job):
    job["steps"].insert(0, job["steps"].pop(checkout_at(job["steps"])))


def drop_word(job, text, word):
    step = step_of(job, text)
    step["run"] = re.sub(r" %s\b" % re.escape(word), "", step["run"])


# A job as the workflow has it, with one fault planted, and the faults of
# job_facts that must show (none for the job as it is).
JOB_FAULTS = [
    ("windows", "as it is", lambda j: None, []),
    ("windows", "fail-fast left out", lambda j: j["strategy"].pop("fail-fast", None),
     ["fail-fast"]),
    ("windows", "fail-fast: true", lambda j: j["strategy"].update({"fail-fast": True}),
     ["fail-fast"]),
    ("windows", "the environment's step in shell: bash",
     lambda j: step_of(j, ENVIRONMENT_SCRIPT).update({"shell": "bash"}), ["shell"]),
    ("windows", "the environment's step in shell: pwsh",
     lambda j: step_of(j, ENVIRONMENT_SCRIPT).update({"shell": "pwsh"}), []),
    ("windows", "the dumpbin step without if:", lambda j: step_of(j, "dumpbin").pop("if", None),
     ["after a failed check"]),
    ("windows", "the dumpbin step if: success()",
     lambda j: step_of(j, "dumpbin").update({"if": "success()"}), ["after a failed check"]),
    ("windows", "the dumpbin step if: always()",
     lambda j: step_of(j, "dumpbin").update({"if": "always()"}), ["in a cancelled run"]),
    ("windows", "the dumpbin step if: failure()",
     lambda j: step_of(j, "dumpbin").update({"if": "failure()"}), ["after passing checks"]),
    ("windows", "the dumpbin step if: ${{ failure() || !cancelled() }}",
     lambda j: step_of(j, "dumpbin").update({"if": "${{ failure() || !cancelled() }}"}), []),
    ("debian", "as it is", lambda j: None, []),
    ("debian", "fail-fast: true", lambda j: j["strategy"].update({"fail-fast": True}),
     ["fail-fast"]),
    ("debian", "actions/checkout before the install", move_checkout_first,
     ["ca-certificates", "git"]),
    ("debian", "the install without git", lambda j: drop_word(j, "apt-get install", "git"),
     ["git"]),
    ("debian", "the install without ca-certificates",
     lambda j: drop_word(j, "apt-get install", "ca-certificates"), ["ca-certificates"]),
    ("debian", "the install on Debian 13 alone",
     lambda j: step_of(j, "apt-get install").update({"if": "matrix.image == 'debian:13'"}),
     ["ca-certificates", "git"]),
]


def check_job_faults(workflow):
    for name, what, plant, want in JOB_FAULTS:
        job = copy.deepcopy(workflow["jobs"][name])
        plant(job)
        faults = sorted({fault for combo in combinations(job)
                         for fault, _, holds in job_facts(job, combo) if not holds})
        check("%s, %s: %s" % (name, what, "wrong: %s" % ", ".join(want) if want else "holds"),
              faults == sorted(want), faults)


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
    if sys.argv[1:2] == ["--stand-in"]:
        return stand_in_tool(sys.argv[2], sys.argv[3:])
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
                check_job(source, presets, name, job, combo)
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
        check_job_faults(workflow)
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
