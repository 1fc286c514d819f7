"""The project's GitHub workflows as the tools checks read them: each file, its
jobs found by what they are (their runner, container or release condition),
the runner images, and the tag the project's version is released under."""
import glob
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import check  # noqa: E402
import workflow_model  # noqa: E402
from vs_environments import VS_ENVIRONMENT  # noqa: E402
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
# The script of the step that enters Visual Studio's x86 build environment.
ENVIRONMENT_SCRIPT = VS_ENVIRONMENT
# The kinds of job, each with what makes a job one of them.
JOB_KINDS = {
    "windows": "runs on windows-* runners",
    "debian": "runs in a container",
    "release": "its if: reads the ref pushed",
}


def expand(text, combo):
    """A job's text with this matrix combination's values in place."""
    return workflow_model.substitute(text, {"matrix": combo})


def job_run(name, job, combo):
    """How the checks name one combination's run of a job: its id, runner and combination."""
    return "%s on %s%s" % (name, expand(job.get("runs-on", ""), combo),
                           " (%s)" % combo if combo else "")


def kind_of(job):
    """Which of JOB_KINDS the job is, or None."""
    if job.get("container"):
        return "debian"
    # A retired Windows image is still a Windows job, whose runner check_job refuses.
    labels = [expand(job.get("runs-on", ""), c) for c in combinations(job)]
    if all(label.startswith("windows-") for label in labels):
        return "windows"
    return "release" if "github.ref" in str(job.get("if", "")) else None


def jobs_of(workflow, kind):
    """The ids of the workflow's jobs of this kind, in the workflow's order."""
    return [name for name, job in workflow.get("jobs", {}).items() if kind_of(job) == kind]


def release_job(where, workflow):
    """The id of the workflow's one release job, or None, having said it is missing."""
    found = jobs_of(workflow, "release")
    check("%s: one release job (%s)" % (where, JOB_KINDS["release"]), len(found) == 1, found)
    return found[0] if len(found) == 1 else None


def workflows(source):
    """(file name, workflow) of each of the project's workflows."""
    paths = sorted(glob.glob(os.path.join(source, ".github", "workflows", "*.yml")))
    check("there are workflows", bool(paths))
    return [(os.path.basename(p), workflow_model.load(p)) for p in paths]


def release_notes(source, *args):
    """What .ci/release-notes, the one reader of the release tag and notes, prints (None if
    it fails)."""
    run = subprocess.run([os.path.join(source, ".ci", "release-notes")] + list(args),
                         capture_output=True, text=True)
    check(".ci/release-notes %s passes" % " ".join(args), run.returncode == 0, run.stderr.strip())
    return run.stdout.strip() if run.returncode == 0 else None


def environment_entries(presets, job, combo):
    """(preset, the step that configures it, the steps that run ENVIRONMENT_SCRIPT, the
    tools' host its toolset names or None) of each preset for Visual Studio's environment
    that the job configures."""
    runs = [expand(s.get("run", ""), combo) for s in job.get("steps", [])]
    enters = [i for i, r in enumerate(runs) if ENVIRONMENT_SCRIPT in r]
    entries = []
    for preset in re.findall(r"cmake --preset (\S+)", "\n".join(runs)):
        if preset not in presets.in_environment():
            continue
        at = next(i for i, r in enumerate(runs) if re.search(r"cmake --preset %s\b" % preset, r))
        toolset = presets.field("configurePresets", preset, "toolset")
        value = toolset.get("value", "") if isinstance(toolset, dict) else toolset or ""
        tools = re.search(r"host=(\w+)", value)
        entries.append((preset, at, enters, tools.group(1) if tools else None))
    return entries
