#!/usr/bin/env python3
"""Each job of the GitHub workflows, read with CMakePresets.json: they run only
on GitHub, so this is where a wrong preset, a path that nothing builds, a
retired runner, a hidden failure, two uploads of one name, an install that
asks or a job of the release missing shows before a push. Each job is also
shown copies with a fault planted (JOB_FAULTS).

  workflow_jobs.py <source dir>
"""
import copy
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import check, quietly, summary  # noqa: E402
from ci_workflow import (ENVIRONMENT_SCRIPT, JOB_KINDS, RUNNERS, environment_entries,  # noqa: E402
                         expand, job_run, jobs_of, release_job, workflows)
from presets import Presets  # noqa: E402
import workflow_model  # noqa: E402
from workflow_model import combinations  # noqa: E402

# What each configuration is checked with: what ships has every fact of a
# link.exe build; a configuration with a PDB what holds in every one.
DLL_CHECK_BY_CONFIG = {"Release": "--contract link", "MinSizeRel": "--contract link",
                       "RelWithDebInfo": "--basic", "Debug": "--basic"}
DEBIAN_IMAGES = {"debian:12", "debian:13"}
# Actions on majors that run on Node 24.
NODE24_MAJORS = {"actions/checkout": 5, "actions/upload-artifact": 6,
                 "actions/download-artifact": 7}


def check_job(presets, name, job, combo):
    """One combination of a workflow job, held to the runners, the presets and the
    project's scripts: a current runner image; no hidden failure, in a step or the job;
    actions on Node 24; its run rules (check_run_rules); each preset it configures or
    builds exists, is enabled on the runner's OS and (a Visual Studio one) is Win32 with
    a generator the image ships; a Windows job configures every preset for Visual
    Studio's environment, after the step that enters it; every build preset of what it
    configures is built, from a tree it configured; each configuration built is checked
    at its DLL with its own contract, and only built DLLs; uploads are zips the job makes
    and fail when they find none; the dumpbin step shows each configured tree."""
    runner = expand(job.get("runs-on", ""), combo)
    where = job_run(name, job, combo)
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
        if action in NODE24_MAJORS:
            major = int(re.match(r"v?(\d+)", version).group(1)) if re.match(r"v?\d", version) else 0
            check("%s: %s runs on Node 24 (v%d or later)" % (where, action, NODE24_MAJORS[action]),
                  major >= NODE24_MAJORS[action], uses)
    check("%s: hides no failure at the job" % where, "continue-on-error" not in job)
    check_run_rules(where, job, combo)

    configured = re.findall(r"cmake --preset (\S+)", text)
    # A preset for Visual Studio's environment is configured after the step
    # that enters the x86 one and keeps it for the steps after it.
    for preset, at, enters, _ in environment_entries(presets, job, combo):
        check("%s: %s is configured after the step that runs %s"
              % (where, preset, ENVIRONMENT_SCRIPT), enters[:1] and enters[0] < at, enters)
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
        check("%s: build preset %s exists" % (where, preset),
              presets.visible("buildPresets", preset))
        check("%s: build preset %s is enabled on %s" % (where, preset, host),
              presets.enabled_on("buildPresets", preset) in (None, host))
        parent = presets.field("buildPresets", preset, "configurePreset")
        check("%s: %s builds the tree the job configured (%s)" % (where, preset, parent),
              parent in configured, configured)
        config = presets.field("buildPresets", preset, "configuration")
        if config:
            configs.add((parent, config))

    # A step named for a configuration builds a preset of that configuration.
    for step in steps:
        label = expand(step.get("name", ""), combo)
        for named in re.findall(r"\b(%s)\b" % "|".join(DLL_CHECK_BY_CONFIG), label)[:1]:
            for preset in re.findall(r"cmake --build --preset (\S+)",
                                     expand(step.get("run", ""), combo)):
                config = presets.field("buildPresets", preset, "configuration")
                check("%s: %s builds %s" % (where, label, named), config == named,
                      "%s builds %s" % (preset, config))

    # Each configuration built is checked, with its own contract, at the DLL its preset makes.
    checks = re.findall(r"check_dll\.py (--contract \S+|--basic) (\S+)", text)
    for tree_preset, config in sorted(configs):
        dll = "%s/%s/Merrowdyne.dll" % (presets.binary_dir(tree_preset), config)
        got = [c for c, path in checks if path == dll]
        want = DLL_CHECK_BY_CONFIG[config]
        check("%s: %s %s is checked with %s" % (where, tree_preset, config, want),
              got == [want], got or checks)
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
# apt-get, and apt, the same package's command for people, ask before they
# change what is installed; in a job they read no answer and abort. -y (--yes,
# --assume-yes) answers yes, and so does quiet level 2 (-qq), which "implies
# -y" (apt-get(8) of Debian 12's apt:
# https://manpages.debian.org/bookworm/apt/apt-get.8.en.html; apt(8) takes
# apt-get's options: https://manpages.debian.org/bookworm/apt/apt.8.en.html).
# DEBIAN_FRONTEND=noninteractive quiets debconf, not apt's own question.
APT_CHANGES = {"install", "reinstall", "remove", "purge", "upgrade", "dist-upgrade",
               "full-upgrade", "autoremove", "build-dep", "satisfy"}
# apt-get's options that take a value, in the next word if not in their own.
APT_VALUED = {"-o", "--option", "-c", "--config-file", "-t", "--target-release", "-a",
              "--host-architecture"}
# The text of the Debian jobs' install before the checkout, whichever program makes it.
INSTALL = " install "
# When the dumpbin step runs, after the steps before it ended so.
DUMPBIN_RUNS = [("failure", True, "after a failed check"),
                ("success", True, "after passing checks")]


def apt_calls(run):
    """(program, command, [(option, value)], the words after the command) of each
    apt-get or apt call in a step's run:, a bundle of short options (-qy) taken
    apart; the program by its name or its path (/usr/bin/apt), not a path in apt's
    folders (/etc/apt/)."""
    calls = []
    for m in re.finditer(r"(?<![^\s(;&|])(?:\S*/)?(apt(?:-get)?)(?!\S)([^\n;&|]*)",
                         run.replace("\\\n", " ")):
        options, operands, words = [], [], iter(m.group(2).split())
        for word in words:
            if word.startswith("--"):
                option, eq, value = word.partition("=")
                options.append((option, value if eq or option not in APT_VALUED
                                else next(words, "")))
            elif word.startswith("-") and len(word) > 1:
                letters = word[1:]
                while letters:
                    option, letters = "-" + letters[0], letters[1:]
                    if letters.startswith("=") or option in APT_VALUED:
                        options.append((option, letters.lstrip("=") or next(words, "")))
                        break
                    options.append((option, ""))
            else:
                operands.append(word)
        calls.append((m.group(1), operands[0] if operands else None, options, operands[1:]))
    return calls


def apt_answers(options):
    """Whether apt-get or apt with these options answers its own questions (APT_CHANGES)."""
    quiet = 0
    for option, value in options:
        if option in ("-y", "--yes", "--assume-yes"):
            return True
        if option in ("-o", "--option") and re.fullmatch(r"APT::Get::Assume-Yes=(1|true|yes)",
                                                         value, re.I):
            return True
        if option in ("-q", "--quiet"):
            quiet = int(value) if value.isdigit() else quiet + 1
    return quiet >= 2


def check_artifact_names(jobs):
    """Each artifact a run of the jobs ({id: job}) uploads has a name of its own. From
    upload-artifact v4 on an artifact is immutable, and a second upload of its name in
    the run fails (https://github.com/actions/upload-artifact#breaking-changes,
    "Uploading to the same named Artifact multiple times"), or with overwrite: true
    takes the place of the first."""
    uploaders = {}
    for job, combo, _, artifact in workflow_model.uploads(jobs):
        uploaders.setdefault(artifact, []).append(job_run(job, jobs[job], combo))
    for artifact, runs in sorted(uploaders.items()):
        check("the artifact %s is uploaded once in a run" % artifact, len(runs) == 1, runs,
              fault="artifact name")


def checkout_at(steps):
    """Where actions/checkout stands in the steps; past the end without one."""
    return next((i for i, s in enumerate(steps)
                 if s.get("uses", "").startswith("actions/checkout")), len(steps))


def check_run_rules(where, job, combo):
    """How one combination of the job runs, each check naming the fault it is for: one
    combination's failure leaves the others running; a Debian job installs git and its
    certificates before the checkout; every apt-get that changes what is installed
    answers its own question; the step that enters Visual Studio's environment runs
    from pwsh; no step with an if: runs in a cancelled run; the dumpbin step shows the
    DLLs after a failed check as after passing ones."""
    if len(combinations(job)) > 1:
        check("%s: a combination's failure cancels no other (fail-fast: false)" % where,
              (job.get("strategy") or {}).get("fail-fast") is False, fault="fail-fast")
    steps = job.get("steps", [])
    if job.get("container"):
        installed = set()
        # A step this combination skips installs nothing.
        for step in steps[:checkout_at(steps)]:
            if not workflow_model.runs(step.get("if"), {"matrix": combo}):
                continue
            for _, command, _, packages in apt_calls(str(step.get("run", ""))):
                if command == "install":
                    installed |= set(packages)
        for package, why in BEFORE_CHECKOUT:
            check("%s: %s is installed before actions/checkout: %s" % (where, package, why),
                  package in installed, fault=package)
    for step in steps:
        label = step.get("name") or step.get("uses") or "a step"
        for program, command, options, _ in apt_calls(str(step.get("run", ""))):
            if command in APT_CHANGES:
                check("%s: %s: %s %s answers its own question (-y), which no one in a job"
                      " does" % (where, label, program, command), apt_answers(options),
                      fault="asks")
        # A step that shows what failed runs after a failure, but a cancelled run stops.
        if "if" in step:
            check("%s: %s does not run in a cancelled run" % (where, label),
                  not workflow_model.runs(step["if"], {"matrix": combo}, "cancelled"),
                  fault="in a cancelled run")
        if ENVIRONMENT_SCRIPT in str(step.get("run", "")):
            shell = step.get("shell", ((job.get("defaults") or {}).get("run") or {}).get("shell"))
            check("%s: the environment's step runs from pwsh, which leaves the job's "
                  "environment as it is; Git Bash puts its own folders on PATH" % where,
                  shell in (None, "pwsh"), shell, fault="shell")
        if "dumpbin" in str(step.get("run", "")):
            for status, want, when in DUMPBIN_RUNS:
                runs = workflow_model.runs(step.get("if"), {"matrix": combo}, status)
                check("%s: %s %s %s" % (where, label, "runs" if want else "does not run", when),
                      runs == want, fault=when)


def step_of(job, text):
    """The job's first step whose run: has text."""
    return next(s for s in job["steps"] if text in str(s.get("run", "")))


def move_checkout_first(job):
    job["steps"].insert(0, job["steps"].pop(checkout_at(job["steps"])))


def swap_word(job, text, word, by=""):
    """The word taken out of the job's first step with text, or put in its place."""
    step = step_of(job, text)
    step["run"] = re.sub(r" %s(?!\S)" % re.escape(word), by and " " + by, step["run"])


def installed_by(job, program):
    """The job's install before the checkout made by program (apt-get, apt)."""
    step = step_of(job, INSTALL)
    step["run"] = re.sub(r"(?<!\S)apt(?:-get)?(?= )", program, step["run"])


def upload_of(job):
    """The job's first actions/upload-artifact step."""
    return next(s for s in job["steps"] if s.get("uses", "").startswith("actions/upload-artifact"))


def name_without_preset(job):
    """The upload's name without the matrix's preset, as both Windows rows then name it."""
    upload = upload_of(job)["with"]
    upload["name"] = re.sub(r"\$\{\{\s*matrix\.preset\s*\}\}-?", "", upload["name"])


# A job of a kind (ci_workflow.JOB_KINDS) as the workflow has it, with one
# fault planted, and the faults of check_run_rules that must show (none for
# the job as it is).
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
    ("windows", "the upload's name without the matrix's preset", name_without_preset,
     ["artifact name"]),
    ("windows", "the upload named by the matrix's runner",
     lambda j: upload_of(j)["with"].update({"name": "Merrowdyne-${{ matrix.runner }}"}), []),
    ("windows", "the upload without a name", lambda j: upload_of(j)["with"].pop("name"),
     ["artifact name"]),
    ("debian", "as it is", lambda j: None, []),
    ("debian", "the release zip uploaded from both images", lambda j: upload_of(j).pop("if"),
     ["artifact name"]),
    ("debian", "the install without -y", lambda j: swap_word(j, INSTALL, "-y"), ["asks"]),
    ("debian", "the install without -y, in DEBIAN_FRONTEND=noninteractive",
     lambda j: (swap_word(j, INSTALL, "-y"),
                step_of(j, INSTALL).update({"env": {"DEBIAN_FRONTEND": "noninteractive"}})),
     ["asks"]),
    ("debian", "the install with --assume-yes for -y",
     lambda j: swap_word(j, INSTALL, "-y", "--assume-yes"), []),
    ("debian", "the install with -qq for -y", lambda j: swap_word(j, INSTALL, "-y", "-qq"), []),
    ("debian", "the install with -o APT::Get::Assume-Yes=true for -y",
     lambda j: swap_word(j, INSTALL, "-y", "-o APT::Get::Assume-Yes=true"), []),
    ("debian", "the install with -q for -y", lambda j: swap_word(j, INSTALL, "-y", "-q"),
     ["asks"]),
    ("debian", "the install by apt without -y",
     lambda j: (installed_by(j, "apt"), swap_word(j, INSTALL, "-y")), ["asks"]),
    ("debian", "the install by apt -y", lambda j: installed_by(j, "apt"), []),
    ("debian", "a second step that installs by apt without -y, after the checkout",
     lambda j: j["steps"].insert(checkout_at(j["steps"]) + 1,
                                 {"run": "apt install --no-install-recommends shellcheck"}),
     ["asks"]),
    ("debian", "the install by /usr/bin/apt-get without -y",
     lambda j: (installed_by(j, "/usr/bin/apt-get"), swap_word(j, INSTALL, "-y")), ["asks"]),
    ("debian", "apt-get -y before install", lambda j: step_of(j, INSTALL).update(
        {"run": step_of(j, INSTALL)["run"].replace("install -y", "-y install")}), []),
    ("debian", "fail-fast: true", lambda j: j["strategy"].update({"fail-fast": True}),
     ["fail-fast"]),
    ("debian", "actions/checkout before the install", move_checkout_first,
     ["ca-certificates", "git"]),
    ("debian", "the install without git", lambda j: swap_word(j, INSTALL, "git"),
     ["git"]),
    ("debian", "the install without ca-certificates",
     lambda j: swap_word(j, INSTALL, "ca-certificates"), ["ca-certificates"]),
    ("debian", "the install on Debian 13 alone",
     lambda j: step_of(j, INSTALL).update({"if": "matrix.image == 'debian:13'"}),
     ["ca-certificates", "git"]),
]


def check_job_faults(workflow):
    """Each JOB_FAULTS row, planted in a copy of its kind of job, shows just its faults."""
    for kind, what, plant, want in JOB_FAULTS:
        for name in jobs_of(workflow, kind)[:1]:
            job = copy.deepcopy(workflow["jobs"][name])
            plant(job)
            with quietly() as row:
                for combo in combinations(job):
                    check_run_rules(name, job, combo)
                check_artifact_names({name: job})
            faults = sorted(set(row.faults()))
            check("%s, %s: %s" % (name, what, "wrong: %s" % ", ".join(want) if want else "holds"),
                  faults == sorted(want), faults)


def check_workflow(file_name, workflow, presets, images):
    """One workflow file: its permissions, jobs of each kind, each job, the release's needs."""
    check("%s: reads only by default" % file_name,
          workflow.get("permissions") == {"contents": "read"}, workflow.get("permissions"))
    for kind in ("windows", "debian"):
        check("%s: a %s job (%s)" % (file_name, kind, JOB_KINDS[kind]),
              bool(jobs_of(workflow, kind)))
    release = release_job(file_name, workflow)
    check_artifact_names(workflow["jobs"])
    for name, job in workflow["jobs"].items():
        for combo in combinations(job):
            check_job(presets, name, job, combo)
            if job.get("container"):
                images.add(expand(job["container"], combo))
        if name != release:
            check("%s: no write permission" % name, "permissions" not in job)
    if release:
        needs = workflow["jobs"][release].get("needs", [])
        needs = [needs] if isinstance(needs, str) else needs
        built = jobs_of(workflow, "windows") + jobs_of(workflow, "debian")
        check("%s: after the Windows and Debian jobs (%s)" % (release, ", ".join(built)),
              set(needs) >= set(built), needs)
        missing = sorted(set(needs) - set(workflow["jobs"]))
        check("%s: needs only jobs the workflow has" % release, not missing, missing)
    check_job_faults(workflow)


def main():
    source = sys.argv[1]
    presets = Presets(os.path.join(source, "CMakePresets.json"))
    images = set()
    for file_name, workflow in workflows(source):
        check_workflow(file_name, workflow, presets, images)
    check("the Debian jobs run Debian 12 and 13", images >= DEBIAN_IMAGES, sorted(images))
    return summary()


if __name__ == "__main__":
    sys.exit(main())
