#!/usr/bin/env python3
"""The workflow's release job, run here by its own lines: checkout is a copy of
the source, the download is the Debian job's upload laid out as
download-artifact lays it out (names and paths from the workflow), each `run:`
goes to bash in its working-directory with its env, and `gh` is a stand-in
that keeps the releases it is asked to make and refuses what GitHub refuses.
Run with no release for the tag and with one an earlier run made, as the
workflow has the job and with a fault planted in it, which must fail.

  release_job.py <source dir> <this tree's release zip> <work dir>
  release_job.py --gh ARGS...   (the stand-in gh, as the job calls it)
"""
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
from checks import check, summary  # noqa: E402
import workflow_model  # noqa: E402

# The stand-in gh: the options it knows, per command, and whether each takes a value.
GH_OPTIONS = {
    "view": {"--json": True, "-q": True, "--jq": True, "-t": True, "--template": True},
    "create": {"-t": True, "--title": True, "-n": True, "--notes": True, "-F": True,
               "--notes-file": True, "--target": True, "--verify-tag": False, "-d": False,
               "--draft": False, "-p": False, "--prerelease": False, "--generate-notes": False,
               "--latest": False, "--discussion-category": True, "--notes-start-tag": True},
    "upload": {"--clobber": False},
    "edit": {"-t": True, "--title": True, "-n": True, "--notes": True, "-F": True,
             "--notes-file": True, "--tag": True, "--target": True, "--verify-tag": False,
             "--draft": False, "--prerelease": False, "--latest": False},
}


class Checks:
    """check() for the job as the workflow has it; for one with a fault
    planted, quiet, keeping what failed: each check's fault, or its text."""
    def __init__(self, quiet):
        self.quiet, self.failed = quiet, []

    def __call__(self, what, ok, have=None, fault=None):
        if not ok:
            self.failed.append(fault or what)
        if not self.quiet:
            check(what, ok, have)


# Runs of the job, with no release for the tag yet and with the one an
# earlier run made: as the workflow has the job, and with a fault planted in
# its publish step (a pattern and what replaces it), which must then fail
# the check of that fault.
RUNS = [
    ("a new release", False, None, None),
    ("a re-run", True, None, None),
    ("a re-run whose upload lacks --clobber", True, (r" --clobber\b", ""), "a failed step"),
    ("a new release titled with the tag's v", False,
     (r"\$\{GITHUB_REF_NAME#v\}", "$GITHUB_REF_NAME"), "the title"),
    ("a re-run titled with the tag's v", True,
     (r"\$\{GITHUB_REF_NAME#v\}", "$GITHUB_REF_NAME"), "the title"),
]


def gh_main(args):
    """Exits as gh does, keeping each release in $STAND_IN_GH/releases/<tag>."""
    state = os.environ["STAND_IN_GH"]
    with open(os.path.join(state, "calls"), "a") as f:
        f.write(json.dumps({"args": args, "cwd": os.getcwd()}) + "\n")
    if not os.environ.get("GH_TOKEN"):
        sys.exit("gh: set the GH_TOKEN environment variable to use gh in a workflow")
    if len(args) < 2 or args[0] != "release" or args[1] not in GH_OPTIONS:
        sys.exit("stand-in gh: not modelled: %s" % args)
    command, known = args[1], GH_OPTIONS[args[1]]
    options, positional, rest = {}, [], args[2:]
    while rest:
        arg = rest.pop(0)
        name, eq, value = arg.partition("=")
        if arg.startswith("-") and arg != "-":
            if name not in known:
                sys.exit("stand-in gh: unknown option %s for release %s" % (name, command))
            if known[name] and not eq:
                value = rest.pop(0)
            options[name] = value if known[name] else True
        else:
            positional.append(arg)
    if not positional:
        sys.exit("gh release %s: no tag" % command)
    tag, files = positional[0], positional[1:]
    release = os.path.join(state, "releases", tag)
    exists = os.path.isdir(release)
    if command == "view":
        if not exists:
            sys.exit("release not found")
        print("title:\t%s" % open(os.path.join(release, "title")).read())
        return
    if command == "create":
        if exists:
            sys.exit("a release with the same tag name already exists: %s" % tag)
        if "--verify-tag" in options and tag not in open(os.path.join(state, "tags")).read().split():
            sys.exit("tag %s doesn't exist in the repo, aborting due to --verify-tag flag" % tag)
        os.makedirs(os.path.join(release, "assets"))
    elif not exists:
        sys.exit("release not found")
    if command == "upload" and not files:
        sys.exit("gh release upload: no files")
    if command == "edit" and files:
        sys.exit("gh release edit: takes no files")
    for path in files:
        path = path.split("#", 1)[0]
        if not os.path.isfile(path):
            sys.exit("%s: no such file" % path)
        target = os.path.join(release, "assets", os.path.basename(path))
        if os.path.exists(target) and command == "upload" and "--clobber" not in options:
            sys.exit("asset under the same name already exists: [%s]" % os.path.basename(path))
        shutil.copyfile(path, target)
    title = options.get("-t", options.get("--title"))
    if title is not None or command == "create":
        with open(os.path.join(release, "title"), "w") as f:
            f.write(title if title is not None else tag)
    notes_file = options.get("-F", options.get("--notes-file"))
    notes = options.get("-n", options.get("--notes"))
    if notes_file is not None:
        notes = sys.stdin.read() if notes_file == "-" else open(notes_file).read()
    if notes is not None or command == "create":
        with open(os.path.join(release, "notes"), "w") as f:
            f.write(notes or "")


def release_notes(source, *args):
    """What .ci/release-notes, the release notes' one reader, prints (None if it fails)."""
    run = subprocess.run([os.path.join(source, ".ci", "release-notes")] + list(args),
                         capture_output=True, text=True)
    check(".ci/release-notes %s passes" % " ".join(args), run.returncode == 0, run.stderr.strip())
    return run.stdout.strip() if run.returncode == 0 else None


def the_upload(wf, download_name, release):
    """(job name, combination, upload step) of each upload the download can get."""
    found = []
    needs = release.get("needs", [])
    for name in [needs] if isinstance(needs, str) else needs:
        job = wf["jobs"].get(name, {})
        for combo in workflow_model.combinations(job):
            context = {"matrix": combo}
            for step in job.get("steps", []):
                if not step.get("uses", "").startswith("actions/upload-artifact"):
                    continue
                if not workflow_model.runs(step.get("if"), context):
                    continue
                uploaded = workflow_model.substitute(step.get("with", {}).get("name", "artifact"),
                                                     context)
                if uploaded == download_name:
                    found.append((name, combo, step))
    return found


def lay_out_download(say, step, uploads, source, zip_path, workspace):
    """The download's files in the workspace; the upload globs in the Debian
    job's workspace, where .ci/run built (this source folder)."""
    name = step.get("with", {}).get("name")
    dest = os.path.join(workspace, step.get("with", {}).get("path", "."))
    for _, combo, upload in uploads:
        pattern = workflow_model.substitute(upload["with"]["path"], {"matrix": combo})
        files = sorted(glob.glob(os.path.join(source, pattern)))
        say("the upload %s finds this tree's zip, and it alone" % pattern,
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


def run_job(say, wf, source, zip_path, tag, work, state):
    """Runs the release job's steps; True when every step passed."""
    release = wf["jobs"]["release"]
    workspace = os.path.join(work, "workspace")
    bin_dir = os.path.join(work, "bin")
    os.makedirs(bin_dir, exist_ok=True)
    with open(os.path.join(bin_dir, "gh"), "w") as f:
        f.write('#!/bin/sh\nexec "%s" "%s" --gh "$@"\n' % (sys.executable, os.path.abspath(__file__)))
    os.chmod(os.path.join(bin_dir, "gh"), 0o755)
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
            uploads = the_upload(wf, name, release)
            say("release: download %s has one upload of that name in a job it needs" % name,
                len(uploads) == 1, [(j, c) for j, c, _ in uploads])
            lay_out_download(say, step, uploads, source, zip_path, workspace)
            continue
        if uses:
            say("release: %s is an action modelled here" % uses, False)
            status = "failure"
            continue
        step_env = dict(env)
        step_env.update({k: workflow_model.substitute(v, context)
                         for k, v in (step.get("env") or {}).items()})
        shell = step.get("shell", defaults.get("shell"))
        command = {None: ["bash", "-e"], "bash": ["bash", "--noprofile", "--norc", "-eo", "pipefail"],
                   "sh": ["sh", "-e"]}.get(shell)
        if command is None:
            say("release: %s: shell %s is modelled here" % (label, shell), False)
            status = "failure"
            continue
        script = os.path.join(env["RUNNER_TEMP"], "step%d.sh" % number)
        with open(script, "w") as f:
            f.write(workflow_model.substitute(step["run"], context))
        cwd = os.path.join(workspace, step.get("working-directory",
                                               defaults.get("working-directory", ".")))
        if not os.path.isdir(cwd):
            say("release: %s: its working-directory %s exists" % (label, cwd), False)
            status = "failure"
            continue
        done = subprocess.run(command + [script], cwd=cwd, env=step_env,
                              capture_output=True, text=True)
        say("release: %s passes" % label, done.returncode == 0,
            (done.stdout + done.stderr).strip(), fault="a failed step")
        if done.returncode != 0:
            status = "failure"
    return status == "success"


def check_release(say, state, tag, zip_path, notes, title, when):
    """The release that gh was left with: the tag, the zip, its sums, the title, the notes."""
    release = os.path.join(state, "releases", tag)
    assets = os.path.join(release, "assets")
    say("%s: a release of %s" % (when, tag), os.path.isdir(assets))
    if not os.path.isdir(assets):
        return
    name = os.path.basename(zip_path)
    have = sorted(os.listdir(assets))
    say("%s: its assets are the zip and SHA256SUMS" % when, have == sorted([name, "SHA256SUMS"]),
        have)
    zip_asset = os.path.join(assets, name)
    if os.path.isfile(zip_asset):
        with open(zip_asset, "rb") as a, open(zip_path, "rb") as b:
            say("%s: the zip is the one tools/build made" % when,
                hashlib.sha256(a.read()).digest() == hashlib.sha256(b.read()).digest())
    sums = os.path.join(assets, "SHA256SUMS")
    if os.path.isfile(sums):
        named = [line.split(None, 1)[1].lstrip("*") for line in open(sums).read().splitlines()
                 if line.strip()]
        say("%s: SHA256SUMS names the zip alone" % when, named == [name], named)
        verified = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=assets,
                                  capture_output=True, text=True)
        say("%s: sha256sum -c accepts SHA256SUMS beside the zip" % when,
            verified.returncode == 0, (verified.stdout + verified.stderr).strip())
    shown = open(os.path.join(release, "title")).read() \
        if os.path.isfile(os.path.join(release, "title")) else None
    say("%s: the title is %s, the tag without its v" % (when, title), shown == title, shown,
        fault="the title")
    got = open(os.path.join(release, "notes")).read().strip() \
        if os.path.isfile(os.path.join(release, "notes")) else None
    say("%s: the notes are %s's part of CHANGELOG.md" % (when, tag), got == notes, got)


def main():
    if sys.argv[1:2] == ["--gh"]:
        return gh_main(sys.argv[2:])
    source, zip_path, work = (os.path.abspath(a) for a in sys.argv[1:4])
    wf = workflow_model.load(os.path.join(source, ".github", "workflows", "ci.yml"))
    # The tag the project's version is released under, and the notes the
    # release must then carry.
    tag = release_notes(source, "--tag") or "v?"
    notes = release_notes(source, tag)
    check("CHANGELOG.md has notes for %s" % tag, bool(notes))

    # The zip the release takes is the Debian run's that the CI page names.
    release = wf["jobs"]["release"]
    # Read as Markdown reads a paragraph: its line breaks are spaces.
    page = " ".join(open(os.path.join(source, "docs", "ci-and-releases.md")).read().split())
    said = re.search(r"the Debian (\d+) run uploads the release zip", page)
    downloads = [s for s in release.get("steps", [])
                 if s.get("uses", "").startswith("actions/download-artifact")]
    for step in downloads:
        for job, combo, upload in the_upload(wf, step.get("with", {}).get("name"), release):
            image = workflow_model.substitute(wf["jobs"][job].get("container", ""),
                                              {"matrix": combo})
            check("release: the zip is the %s run's, as docs/ci-and-releases.md says" % image,
                  said is not None and image == "debian:%s" % said.group(1),
                  said and said.group(0))
            steps = wf["jobs"][job]["steps"]
            ran = [s.get("run", "").strip() for s in steps[:steps.index(upload)]]
            check("release: the %s job built it with bash .ci/run" % job, "bash .ci/run" in ran, ran)

    # The release's title: the project's name and the tag without its v.
    with open(os.path.join(source, "CMakeLists.txt")) as f:
        project = re.search(r"^project\((\w+)", f.read(), re.M)
    title = "%s %s" % (project.group(1) if project else "?", tag[1:])
    for when, earlier, plant, fault in RUNS:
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
            step = next(s for s in workflow["jobs"]["release"]["steps"]
                        if "gh release" in s.get("run", ""))
            step["run"], planted = re.subn(plant[0], plant[1], step["run"])
            check("%s: the fault is planted in the publish step" % when, planted > 0)
        say = Checks(quiet=fault is not None)
        passed = run_job(say, workflow, source, zip_path, tag, work_dir, state)
        say("%s: the release job passes" % when, passed, fault="a failed step")
        calls = [json.loads(line)["args"] for line in open(os.path.join(state, "calls"))] \
            if os.path.exists(os.path.join(state, "calls")) else []
        print("  gh was called with: %s" % calls)
        check_release(say, state, tag, zip_path, notes, title, when)
        if fault:
            check("%s: caught by %s" % (when, fault), fault in say.failed, say.failed)
    return summary()


if __name__ == "__main__":
    sys.exit(main())
