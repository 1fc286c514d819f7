"""The facts the documents are held to that take runs: every scenario's log
(run again here), the Linux trees (configured afresh, read through ctest), the
release zip's files and the versions of this host's tools.
"""
import json
import os
import re
import subprocess
import sys
import zipfile
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import check  # noqa: E402
from document import release_tuple  # noqa: E402

# How each tool of the versions table says its version.
TOOL_VERSION = {"Wine": ["wine", "--version"], "clang": ["clang", "--version"],
                "binutils": ["ld", "--version"], "cppcheck": ["cppcheck", "--version"]}


def first_version(text):
    """The first version-looking number of a tool's output, whatever its layout."""
    m = re.search(r"\d+(?:\.\d+)*", text)
    return m.group(0) if m else None


def zip_files(path):
    """The release zip's files: the layout the install rules give Data."""
    with zipfile.ZipFile(path) as z:
        return sorted(n for n in z.namelist() if not n.endswith("/"))


def run_scenarios(tree, work):
    """Every scenario this tree registers (a game_* test that runs
    run_game.sh), run again as ctest would run it but in a game folder of the
    work folder, so the logs are this build's in a fresh clone and a warm tree
    alike. A run that a machine skips (it will not let the process move to the
    load's processor) runs again without moving, for its host's lines alone.
    Gives {test: log lines} and {test: output} of the runs that failed."""
    listing = subprocess.run(["ctest", "--show-only=json-v1", "--test-dir", tree, "-R", "^game_"],
                             capture_output=True, text=True, check=True)
    games = os.path.realpath(os.path.join(tree, "games"))
    runs = {}
    for test in json.loads(listing.stdout)["tests"]:
        command, folder = [], None
        for arg in test.get("command", []):
            if os.path.dirname(os.path.realpath(arg)) == games:
                folder = os.path.join(work, "games", os.path.basename(arg))
                arg = folder
            command.append(arg)
        if folder and any(os.path.basename(a) == "run_game.sh" for a in command[1:2]):
            runs[test["name"]] = (folder, command)

    def run(item):
        name, (folder, command) = item
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, check=False)
        skipped = done.returncode == 77
        if skipped:
            subprocess.run([a for a in command if a != "--moves"], capture_output=True,
                           check=False)
        return name, folder, done, skipped

    logs, failed = {}, {}
    with ThreadPoolExecutor(os.cpu_count() or 1) as pool:
        for name, folder, done, skipped in pool.map(run, sorted(runs.items())):
            if skipped:
                print("note: %s skips here; its log is of a run that does not move: %s"
                      % (name, " ".join(done.stdout.split()[-12:])))
            elif done.returncode != 0:
                failed[name] = done.stdout
                continue
            path = os.path.join(folder, "skse.log")
            if os.path.exists(path):
                with open(path, encoding="latin-1") as f:
                    logs[name] = f.read().replace("\r", "").splitlines()
    return logs, failed


class Trees:
    """The Linux presets' build trees: their tests (ctest's own list), each
    test's command and the trees' cache variables. This tree is the one under test; every other
    one is configured and built afresh in the work folder, so that what an
    earlier build left in build/ changes no verdict."""

    def __init__(self, source, tree, work, presets):
        self.dirs, self.tests, self.labels, self.cache, self.test_commands = {}, {}, {}, {}, {}
        self.failed = {}
        for name in sorted(presets.names("configurePresets")):
            if presets.enabled_on("configurePresets", name) != "Linux":
                continue
            folder = tree
            if os.path.realpath(os.path.join(source, presets.binary_dir(name))) != \
                    os.path.realpath(tree):
                folder = os.path.join(work, "trees", name)
                for command in (["cmake", "--preset", name, "-B", folder, "-DBUILD_TESTING=ON",
                                 "--log-level=ERROR"],
                                ["cmake", "--build", folder, "-j", str(os.cpu_count() or 1)]):
                    run = subprocess.run(command, cwd=source, capture_output=True, text=True,
                                         check=False)
                    if run.returncode != 0:
                        self.failed[name] = (run.stdout + run.stderr)[-2000:]
                        break
            self.dirs[name] = folder
            listing = subprocess.run(["ctest", "--show-only=json-v1", "--test-dir", folder],
                                     capture_output=True, text=True, check=False)
            try:
                tests = json.loads(listing.stdout)["tests"]
            except ValueError:
                tests = []
            self.tests[name] = {t["name"] for t in tests}
            self.test_commands.update({t["name"]: t.get("command", []) for t in tests})
            self.labels[name] = {label for t in tests for p in t.get("properties", [])
                                 if p.get("name") == "LABELS" for label in p.get("value", [])}
            self.cache[name] = set()
            cache = os.path.join(folder, "CMakeCache.txt")
            if os.path.exists(cache):
                with open(cache) as f:
                    self.cache[name] = {m.group(1) for m in
                                        re.finditer(r"^(\w+):\w+=", f.read(), re.M)}

    @classmethod
    def given(cls, dirs, tests, labels=None, cache=None, test_commands=None):
        """Trees as a small document's facts: their folders and test names."""
        trees = cls.__new__(cls)
        trees.dirs, trees.tests, trees.failed = dirs, tests, {}
        trees.labels = labels or {n: set() for n in dirs}
        trees.cache = cache or {n: set() for n in dirs}
        trees.test_commands = test_commands or {}
        return trees

    def all_tests(self):
        return set().union(*self.tests.values())


def debian_release():
    """This host's Debian release (12), or None on another system."""
    if not os.path.exists("/etc/os-release"):
        return None
    with open("/etc/os-release") as f:
        text = f.read()
    m = re.search(r'^VERSION_ID="?(\d+)', text, re.M)
    return m.group(1) if re.search(r"^ID=debian$", text, re.M) and m else None


def tool_version(command):
    try:
        run = subprocess.run(command, capture_output=True, text=True, check=False)
        return first_version(run.stdout + run.stderr)
    except OSError as e:
        return str(e)


def measure(args, presets):
    """The facts that take runs, each run once: the scenarios' logs, the trees,
    the zip's files, this host's Debian and tools; a run that fails is a check."""
    logs, failed = run_scenarios(args.tree, args.work)
    for name, output in sorted(failed.items()):
        print(output.rstrip())
        check("the scenario %s runs, for its log" % name, False)
    trees = Trees(args.source, args.tree, args.work, presets)
    for name, output in sorted(trees.failed.items()):
        print(output.rstrip())
        check("the %s tree configures and builds afresh in %s" % (name, args.work), False)
    files = zip_files(args.zip)
    plugin = next((os.path.basename(f) for f in files if f.endswith(".dll")), "")
    # Each tree's DLL in bytes, for the footprint the benchmark reports.
    dll_sizes = {name: os.path.getsize(os.path.join(folder, plugin))
                 for name, folder in trees.dirs.items()
                 if plugin and os.path.isfile(os.path.join(folder, plugin))}
    return dict(logs=logs, trees=trees, zip_files=files, dll_sizes=dll_sizes,
                debian=debian_release(),
                tools={tool: tool_version(command) for tool, command in TOOL_VERSION.items()},
                # The scenarios' game folders, as the runs here made them.
                games=os.path.join(args.work, "games"))


def host_release(log, formats):
    """A run's host release: the first field of its log's first line."""
    for _, regex in formats.values():
        m = regex.fullmatch(log[0]) if log else None
        if m and m.groups() and re.fullmatch(r"\d+\.\d+\.\d+", m.group(1)):
            return release_tuple(m.group(1))
    return None


def from_runs(logs, formats, name, trees):
    """What the runs show: each run's host release, how the plugin fared in each
    release (what its lines say), and how the lint test runs clang-format."""
    check("the scenarios of this tree wrote logs to hold log blocks to", bool(logs))
    run_release = {n: host_release(log, formats) for n, log in logs.items()}
    outcomes = {}
    for run, log in logs.items():
        mine = [m.group(1) for line in log for m in
                [re.search(r"\([0-9A-F]{8} %s [0-9A-F]{8}\) (.*)$" % re.escape(name), line)]
                if m]
        if run_release[run] and mine:
            outcomes.setdefault(run_release[run], set()).update(mine)
    test = trees.test_commands.get("lint_clang_format", [])
    # The test runs from the source, by a cd of its own.
    m = re.search(r"^(?:cd \S+ && )?(.*?)\|\s*xargs\s+'?([^'\s]+)'?\s*(.*)$",
                  " ".join((test[-1] if test else "").split()))
    check("the lint_clang_format test runs clang-format through xargs",
          m is not None, test)
    formatter = m and (m.group(1).strip(), os.path.basename(m.group(2)), m.group(3).split())
    return dict(run_release=run_release, outcomes=outcomes, formatter=formatter)
