#!/usr/bin/env python3
"""The workflow's release job, run here by its own lines: checkout is a copy of
the source, the download is the Debian job's upload laid out as
download-artifact lays it out (names and paths from the workflow), each `run:`
goes to bash in its working-directory with its env, and `gh` is the stand-in
tests/tools/stand_ins/gh. Run with no release for the tag and with one an
earlier run made, as the workflow has the job and with a fault planted in it,
which must fail.

  release_job.py <source dir> <this tree's release zip> <work dir>
"""
import contextlib
import copy
import glob
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import check, quietly, summary  # noqa: E402
from ci_workflow import release_job, release_notes  # noqa: E402
from stand_ins import put_stand_in  # noqa: E402
import workflow_model  # noqa: E402

# Runs of the job, with no release for the tag yet and with the one an
# earlier run made: as the workflow has the job, and with a fault planted in
# its publish step (a pattern and what replaces it), which must then fail
# the check of that fault.
RELEASE_RUNS = [
    ("a new release", False, None, None),
    ("a re-run", True, None, None),
    ("a re-run whose upload lacks --clobber", True, (r" --clobber\b", ""), "a failed step"),
    ("a new release titled with the tag's v", False,
     (r"\$\{GITHUB_REF_NAME#v\}", "$GITHUB_REF_NAME"), "the title"),
    ("a re-run titled with the tag's v", True,
     (r"\$\{GITHUB_REF_NAME#v\}", "$GITHUB_REF_NAME"), "the title"),
]


def uploads_named(wf, download_name, release):
    """(job name, combination, upload step) of each upload the download can get."""
    needs = release.get("needs", [])
    needs = [needs] if isinstance(needs, str) else needs
    return [(name, combo, step) for name, combo, step, artifact
            in workflow_model.uploads({n: wf["jobs"].get(n, {}) for n in needs})
            if artifact == download_name]


def lay_out_download(step, uploads, source, zip_path, workspace):
    """The download's files in the workspace; the upload globs in the Debian
    job's workspace, where .ci/run built (this source folder)."""
    name = step.get("with", {}).get("name")
    dest = os.path.join(workspace, step.get("with", {}).get("path", "."))
    for _, combo, upload in uploads:
        pattern = workflow_model.substitute(upload["with"]["path"], {"matrix": combo})
        files = sorted(glob.glob(os.path.join(source, pattern)))
        check("the upload %s finds this tree's zip, and it alone" % pattern,
            len(files) == 1 and os.path.samefile(files[0], zip_path), files)
        if not files:
            return
        # The artifact's root is the files' common folder.
        root = os.path.commonpath([os.path.dirname(f) for f in files])
        into = dest if name else os.path.join(dest, upload["with"].get("name", "artifact"))
        for f in files:
            target = os.path.join(into, os.path.relpath(f, root))
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copyfile(f, target)


def run_job(wf, release, source, zip_path, tag, work, state):
    """Runs the release job's steps; True when every step passed."""
    workspace = os.path.join(work, "workspace")
    bin_dir = os.path.join(work, "bin")
    put_stand_in("gh", os.path.join(bin_dir, "gh"))
    context = {"github": {"ref": "refs/tags/" + tag, "ref_name": tag, "ref_type": "tag",
                          "event_name": "push", "token": "stand-in-token",
                          "workspace": workspace},
               "matrix": {}}
    env = {"PATH": bin_dir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
           "HOME": os.environ.get("HOME", work), "LC_ALL": "C", "CI": "true",
           "GITHUB_ACTIONS": "true", "GITHUB_REF": "refs/tags/" + tag,
           "GITHUB_REF_NAME": tag, "GITHUB_REF_TYPE": "tag", "GITHUB_EVENT_NAME": "push",
           "GITHUB_WORKSPACE": workspace, "RUNNER_TEMP": os.path.join(work, "temp"),
           "STAND_IN_GH": state}
    os.makedirs(env["RUNNER_TEMP"], exist_ok=True)
    for scope in (wf, release):
        env.update({k: workflow_model.substitute(v, context)
                    for k, v in (scope.get("env") or {}).items()})
    defaults = ((release.get("defaults") or {}).get("run")
                or (wf.get("defaults") or {}).get("run") or {})
    status = "success"
    for number, step in enumerate(release.get("steps", [])):
        label = step.get("name") or step.get("uses") or "step %d" % number
        if not workflow_model.runs(step.get("if"), context, status):
            continue
        uses = step.get("uses", "")
        if uses.startswith("actions/checkout"):
            shutil.copytree(source, workspace, symlinks=True,
                            ignore=lambda d, names: [n for n in names if d == source
                                                     and n in ("build", ".git")])
            continue
        if uses.startswith("actions/download-artifact"):
            name = step.get("with", {}).get("name")
            uploads = uploads_named(wf, name, release)
            check("release: download %s has one upload of that name in a job it needs" % name,
                len(uploads) == 1, [(j, c) for j, c, _ in uploads])
            lay_out_download(step, uploads, source, zip_path, workspace)
            continue
        if uses:
            check("release: %s is an action modelled here" % uses, False)
            status = "failure"
            continue
        step_env = dict(env)
        step_env.update({k: workflow_model.substitute(v, context)
                         for k, v in (step.get("env") or {}).items()})
        shell = step.get("shell", defaults.get("shell"))
        command = {None: ["bash", "-e"], "sh": ["sh", "-e"],
                   "bash": ["bash", "--noprofile", "--norc", "-eo", "pipefail"]}.get(shell)
        if command is None:
            check("release: %s: shell %s is modelled here" % (label, shell), False)
            status = "failure"
            continue
        script = os.path.join(env["RUNNER_TEMP"], "step%d.sh" % number)
        with open(script, "w") as f:
            f.write(workflow_model.substitute(step["run"], context))
        cwd = os.path.join(workspace, step.get("working-directory",
                                               defaults.get("working-directory", ".")))
        if not os.path.isdir(cwd):
            check("release: %s: its working-directory %s exists" % (label, cwd), False)
            status = "failure"
            continue
        done = subprocess.run(command + [script], cwd=cwd, env=step_env,
                              capture_output=True, text=True)
        check("release: %s passes" % label, done.returncode == 0,
            (done.stdout + done.stderr).strip(), fault="a failed step")
        if done.returncode != 0:
            status = "failure"
    return status == "success"


def check_release(state, tag, zip_path, notes, title, when):
    """The release that gh was left with: the tag, the zip, its sums, the title, the notes."""
    release = os.path.join(state, "releases", tag)
    assets = os.path.join(release, "assets")
    check("%s: a release of %s" % (when, tag), os.path.isdir(assets))
    if not os.path.isdir(assets):
        return
    name = os.path.basename(zip_path)
    have = sorted(os.listdir(assets))
    check("%s: its assets are the zip and SHA256SUMS" % when, have == sorted([name, "SHA256SUMS"]),
        have)
    zip_asset = os.path.join(assets, name)
    if os.path.isfile(zip_asset):
        with open(zip_asset, "rb") as a, open(zip_path, "rb") as b:
            check("%s: the zip is the one tools/build made" % when,
                hashlib.sha256(a.read()).digest() == hashlib.sha256(b.read()).digest())
    sums = os.path.join(assets, "SHA256SUMS")
    if os.path.isfile(sums):
        named = [line.split(None, 1)[1].lstrip("*") for line in open(sums).read().splitlines()
                 if line.strip()]
        check("%s: SHA256SUMS names the zip alone" % when, named == [name], named)
        verified = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=assets,
                                  capture_output=True, text=True)
        check("%s: sha256sum -c accepts SHA256SUMS beside the zip" % when,
            verified.returncode == 0, (verified.stdout + verified.stderr).strip())
    shown = open(os.path.join(release, "title")).read() \
        if os.path.isfile(os.path.join(release, "title")) else None
    check("%s: the title is %s, the tag without its v" % (when, title), shown == title, shown,
        fault="the title")
    got = open(os.path.join(release, "notes")).read().strip() \
        if os.path.isfile(os.path.join(release, "notes")) else None
    check("%s: the notes are %s's part of CHANGELOG.md" % (when, tag), got == notes, got)


def main():
    source, zip_path, work = (os.path.abspath(a) for a in sys.argv[1:4])
    wf = workflow_model.load(os.path.join(source, ".github", "workflows", "ci.yml"))
    job_id = release_job("ci.yml", wf)
    if job_id is None:
        return summary()
    release = wf["jobs"][job_id]
    # The tag the project's version is released under, and the notes the
    # release must then carry.
    tag = release_notes(source, "--tag") or "v?"
    notes = release_notes(source, tag)
    check("CHANGELOG.md has notes for %s" % tag, bool(notes))

    # The zip the release takes is the Debian run's that the CI page names.
    # Read as Markdown reads a paragraph: its line breaks are spaces.
    page = " ".join(open(os.path.join(source, "docs", "ci-and-releases.md")).read().split())
    said = re.search(r"the Debian (\d+) run uploads the release zip", page)
    downloads = [s for s in release.get("steps", [])
                 if s.get("uses", "").startswith("actions/download-artifact")]
    for step in downloads:
        for job, combo, upload in uploads_named(wf, step.get("with", {}).get("name"), release):
            image = workflow_model.substitute(wf["jobs"][job].get("container", ""),
                                              {"matrix": combo})
            check("release: the zip is the %s run's, as docs/ci-and-releases.md says" % image,
                  said is not None and image == "debian:%s" % said.group(1),
                  said and said.group(0))
            steps = wf["jobs"][job]["steps"]
            ran = [s.get("run", "").strip() for s in steps[:steps.index(upload)]]
            check("release: the %s job built it with bash .ci/run" % job, "bash .ci/run" in ran,
                  ran)

    # The release's title: the project's name and the tag without its v.
    with open(os.path.join(source, "CMakeLists.txt")) as f:
        project = re.search(r"^project\((\w+)", f.read(), re.M)
    title = "%s %s" % (project.group(1) if project else "?", tag[1:])
    for when, earlier, plant, fault in RELEASE_RUNS:
        work_dir = os.path.join(work, re.sub(r"\W+", "-", when))
        shutil.rmtree(work_dir, ignore_errors=True)
        state = os.path.join(work_dir, "gh")
        os.makedirs(os.path.join(state, "releases"))
        with open(os.path.join(state, "tags"), "w") as f:
            f.write(tag + "\n")
        if earlier:
            old = os.path.join(state, "releases", tag)
            os.makedirs(os.path.join(old, "assets"))
            for name, text in ((os.path.basename(zip_path), "an earlier build"),
                               ("SHA256SUMS", "0" * 64 + "  " + os.path.basename(zip_path)),
                               ("title", "an earlier title"), ("notes", "an earlier run's notes")):
                where = os.path.join(old, "assets", name) if name in (
                    os.path.basename(zip_path), "SHA256SUMS") else os.path.join(old, name)
                with open(where, "w") as f:
                    f.write(text + "\n")
        workflow = wf
        if plant:
            workflow = copy.deepcopy(wf)
            step = next(s for s in workflow["jobs"][job_id]["steps"]
                        if "gh release" in s.get("run", ""))
            step["run"], planted = re.subn(plant[0], plant[1], step["run"])
            check("%s: the fault is planted in the publish step" % when, planted > 0)
        # A run with a fault planted is judged by what it failed, not by each check.
        with quietly() if fault else contextlib.nullcontext() as row:
            passed = run_job(workflow, workflow["jobs"][job_id], source, zip_path, tag, work_dir,
                             state)
            check("%s: the release job passes" % when, passed, fault="a failed step")
            calls = [json.loads(line)["args"] for line in open(os.path.join(state, "calls"))] \
                if os.path.exists(os.path.join(state, "calls")) else []
            print("  gh was called with: %s" % calls)
            check_release(state, tag, zip_path, notes, title, when)
        if fault:
            check("%s: caught by %s" % (when, fault), fault in row.faults(), row.faults())
    return summary()


if __name__ == "__main__":
    sys.exit(main())
