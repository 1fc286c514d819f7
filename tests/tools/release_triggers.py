#!/usr/bin/env python3
"""Which pushes and pull requests reach the release job, through the
workflow's triggers and the `if:` of the job and of the jobs it needs: the
tag of the project's version (from .ci/release-notes --tag) alone, also
under the other triggers and conditions of RELEASE_TRIGGERS.

  release_triggers.py <source dir>
"""
import copy
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import check, summary  # noqa: E402
from ci_workflow import release_job, release_notes, workflows  # noqa: E402
import workflow_model  # noqa: E402


def reaches(workflow, name, ref, event="push"):
    """Whether an event on ref runs the job name, its needs passing: the
    workflow's triggers, then the `if:` of the job and of each job it needs
    (a job the workflow lacks never runs)."""
    if event == "push" and not workflow_model.push_starts(workflow, ref):
        return False
    job = workflow["jobs"].get(name)
    if job is None:
        return False
    tag = ref.startswith("refs/tags/")
    context = {"github": {"ref": ref, "ref_name": ref.split("/", 2)[-1], "event_name": event,
                          "ref_type": "tag" if tag else "branch"}}
    needs = job.get("needs", [])
    return workflow_model.runs(job.get("if"), context) and all(
        reaches(workflow, n, ref, event) for n in ([needs] if isinstance(needs, str) else needs))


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


def release_faults(workflow, release, tag):
    """Which runs go wrong at the release job: "tag" when the tag's push does
    not reach it, "branch" or "pull request" when those do."""
    faults = []
    if not reaches(workflow, release, "refs/tags/" + tag):
        faults.append("tag")
    if reaches(workflow, release, "refs/heads/main"):
        faults.append("branch")
    if reaches(workflow, release, "refs/pull/1/merge", "pull_request"):
        faults.append("pull request")
    return faults


def check_release_triggers(workflow, release, tag):
    """Each RELEASE_TRIGGERS row, planted in a copy of the workflow, goes wrong as it says."""
    for on, condition, want in RELEASE_TRIGGERS:
        changed = copy.deepcopy(workflow)
        if on is not None:
            changed["on"] = workflow_model.parse(on)["on"]
        if condition is not None:
            changed["jobs"][release]["if"] = condition
        name = " ".join(on.split()) if on else "if: %s" % condition
        faults = release_faults(changed, release, tag)
        check("%s under %s: %s" % (release, name, "wrong for: %s" % ", ".join(want) if want
                                   else "reached by its tag alone"), faults == want, faults)


def main():
    source = sys.argv[1]
    tag = release_notes(source, "--tag")
    for file_name, workflow in workflows(source):
        release = release_job(file_name, workflow)
        if not release or not tag:
            continue
        check("%s: a push of the tag %s runs it" % (release, tag),
              reaches(workflow, release, "refs/tags/" + tag))
        check("%s: a push of a branch does not" % release,
              not reaches(workflow, release, "refs/heads/main"))
        check("%s: a pull request does not" % release,
              not reaches(workflow, release, "refs/pull/1/merge", "pull_request"))
        check_release_triggers(workflow, release, tag)
        check("%s: may write contents, nothing else" % release,
              workflow["jobs"][release].get("permissions") == {"contents": "write"})
    return summary()


if __name__ == "__main__":
    sys.exit(main())
