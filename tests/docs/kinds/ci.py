"""The workflow's facts: runner labels, container images, a runner's row of its
matrix, the run whose zip the release publishes and the release's checksum step,
as tests/workflow_model.py reads ci.yml."""
import re

import source_facts
import workflow_model
from document import hold, hold_stated, quoted_commands
from source_facts import WORKFLOW

# A run named by its image, in words or as the image: the Debian 12 run, the `debian:12` run.
RUN = re.compile(r"(?:`([\w.-]+:[\w.-]+)`|\b([A-Z][a-z]+) (\d+(?:\.\d+)*)) run(?:'s)?\b")
# What the clause after it says of the run: that it uploads, or which zip is its.
PUBLISHES = re.compile(r"\bupload|\bzip\b|\.zip\b")
NEGATED = re.compile(r"\b(?:no|not|nothing|never|none)\b|n't\b")


def check_runners(doc, facts):
    """Runner labels, images and a runner row's Visual Studio and preset: ci.yml's matrix."""
    source = WORKFLOW
    systems = {label.split("-")[0] for label in facts.labels}
    image_names = {i.split(":")[0] for i in facts.images}
    for span, line in doc.spans:
        if re.fullmatch(r"[a-z]+-[\w.-]+", span) and span.split("-")[0] in systems:
            hold(doc, line, "runner label %s" % span, span in facts.labels, source,
                 sorted(facts.labels))
        if re.fullmatch(r"[a-z]+:[\w.-]+", span) and span.split(":")[0] in image_names:
            hold(doc, line, "container image %s" % span, span in facts.images, source,
                 sorted(facts.images))
    for cells, line in doc.rows():
        spans = [c.strip("`") for c in cells]
        runner = next((s for s in spans if s in facts.labels), None)
        rows = [r for r in facts.matrix if r["runner"] == runner]
        for row in rows:
            values = [str(v) for v in row.values()]
            want_year = next((y for v in values for y in re.findall(r"Visual Studio (\d{4})", v)),
                             None)
            want_preset = next((v for v in values if v in facts.configure), None)
            for year in re.findall(r"Visual Studio (\d{4})", " ".join(cells)):
                hold(doc, line, "on %s: Visual Studio %s" % (runner, year), year == want_year,
                     source + "'s matrix", want_year)
            for preset in (s for s in spans if s in facts.configure):
                hold(doc, line, "on %s: preset %s" % (runner, preset), preset == want_preset,
                     source + "'s matrix", want_preset)


def check_checksums(doc, facts):
    """The checksum file and hash the commands name: ci.yml's checksum step."""
    source = WORKFLOW + "'s checksum step"
    want = facts.sum_tool[:-len("sum")].upper() if facts.sum_tool else None
    for command, line in quoted_commands(doc, facts):
        m = re.search(r"certutil -hashfile \S+ (\w+)", command)
        if m:
            hold(doc, line, "certutil computes %s" % m.group(1), m.group(1).upper() == want,
                 source, want, "name the hash the release's checksum file holds")
        m = re.search(r"\b(\w+sum) -c (\S+)", command)
        if m:
            hold(doc, line, "%s checks %s" % m.groups(),
                 m.groups() == (facts.sum_tool, facts.sum_file), source,
                 "%s -c %s" % (facts.sum_tool, facts.sum_file),
                 "give the tool and the file of the release's checksum step")
    for span, line in doc.spans:
        if re.fullmatch(r"[A-Z0-9]+SUMS", span):
            hold(doc, line, "the checksum file %s" % span, span == facts.sum_file, source,
                 facts.sum_file, "name the file the release's checksum step writes")


def published_statements(doc, facts):
    """(image, line) of each run a clause says uploads a zip or whose zip it names:
    "Only the Debian 12 run uploads its zip", "the Debian 12 run's `Merrowdyne-<version>.zip`"."""
    images = {i.split(":")[0] for i in facts.images}
    found = []
    for sentence, line, _ in doc.sentences():
        for m in RUN.finditer(sentence):
            image = m.group(1) or "%s:%s" % (m.group(2).lower(), m.group(3))
            clause = re.split(r"[,;:.](?:\s|$)", sentence[m.end():])[0]
            if (image.split(":")[0] in images and PUBLISHES.search(clause)
                    and not NEGATED.search(clause)):
                found.append((image, line))
    return found


def published(facts):
    """The runs whose zip the release publishes, as a failure names them."""
    return " or ".join(sorted(facts.published)) or "none"


def check_published(doc, facts):
    """The run whose zip the release publishes: the one whose upload the release job downloads."""
    want = published(facts)
    for image, line in published_statements(doc, facts):
        hold(doc, line, "the %s run's zip is the release's" % image, image in facts.published,
             "%s: the upload the release job downloads" % WORKFLOW, want,
             "name the run whose upload the release job downloads: %s" % want)


def check_published_stated(documents, facts):
    """Some document says which run's zip the release publishes."""
    want = published(facts)
    hold_stated("the documents say which run's zip the release publishes",
                ["%s:%d" % (doc.name, line) for doc in documents
                 for _, line in published_statements(doc, facts)],
                "%s: the upload the release job downloads" % WORKFLOW,
                "no sentence names the %s run with its zip" % want,
                "say which run uploads the release zip, as in \"the `%s` run uploads the"
                " release zip\"" % want)


CHECKS = [check_runners, check_checksums, check_published]
# Facts some document must state, held across all of them.
STATED = [check_published_stated]

# The rows' own workflow, read as ci.yml is: its runners and images, the run
# whose upload the release downloads, the checksum step (written with tee) and gh.
ROW_WORKFLOW = """
jobs:
  windows:
    runs-on: ${{ matrix.runner }}
    strategy:
      matrix:
        include:
          - {runner: windows-2022, vs: Visual Studio 2022, preset: vs2022}
          - {runner: windows-2025, vs: Visual Studio 2026, preset: vs2026}
  debian:
    runs-on: ubuntu-24.04
    container: ${{ matrix.image }}
    strategy:
      matrix:
        image: ["debian:12", "debian:13"]
    steps:
      - if: matrix.image == 'debian:12'
        uses: actions/upload-artifact@v6
        with: {name: release, path: build/mingw/package/Merrowdyne-*.zip}
  release:
    needs: [windows, debian]
    runs-on: ubuntu-24.04
    steps:
      - uses: actions/download-artifact@v7
        with: {name: release, path: release}
      - run: sha256sum Merrowdyne-*.zip | tee SHA256SUMS
      - run: |
          gh release upload "$GITHUB_REF_NAME" --clobber release/*
          gh release create "$GITHUB_REF_NAME" --verify-tag --notes-file notes.md release/*
"""
ROW_FACTS = source_facts.workflow_facts(workflow_model.parse(ROW_WORKFLOW))

# Small documents, each with its verdict (kinds/__init__.py).
ROWS = [
    # The other readers, each with a row it passes and one it fails.
    ("README.md", "It runs on `windows-2022` and in `debian:12`.", None),
    ("README.md", "It runs on `windows-2019`.", (1, "ci.yml")),
    ("README.md", "It runs in `debian:11`.", (1, "ci.yml")),
    # A code span's line is its own, in a paragraph of several lines.
    ("README.md", "It runs on the runner\n`windows-2019`.", (2, "ci.yml")),
    ("README.md", "| runner | Visual Studio |\n| --- | --- |\n"
     "| `windows-2022` | Visual Studio 2022 |",
     None),
    ("README.md", "| runner | Visual Studio |\n| --- | --- |\n"
     "| `windows-2022` | Visual Studio 2026 |",
     (3, "matrix")),
    ("README.md", "Check it with `sha256sum -c SHA256SUMS`.", None),
    ("README.md", "Check it with `sha512sum -c SHA512SUMS`.", (1, "checksum step")),
    # The checksum step's file, whichever way the step writes it (the rows' with tee).
    ("README.md", "Its checksum is in `SHA256SUMS`; on Windows\n"
     "`certutil -hashfile Merrowdyne-<version>.zip SHA256`.", None),
    ("README.md", "Its checksum is in `SHA512SUMS`.", (1, "checksum step")),
    ("README.md", "On Windows `certutil -hashfile Merrowdyne-<version>.zip MD5`.",
     (1, "checksum step")),
    # The run whose zip the release is, however the sentence puts it.
    ("docs/ci-and-releases.md", "Only the Debian 12 run uploads its zip, and that zip is the\n"
     "release.", None),
    ("docs/ci-and-releases.md", "It publishes the Debian 12 run's `Merrowdyne-<version>.zip`.",
     None),
    ("docs/ci-and-releases.md", "The `debian:12` run uploads the release zip; the Debian 13 run"
     " tests, and uploads nothing.", None),
    ("docs/ci-and-releases.md", "Only the Debian 13 run uploads its zip, and that zip is the\n"
     "release.", (1, "upload the release job downloads")),
    ("CONTRIBUTING.md", "It publishes the `debian:13` run's zip.",
     (1, "upload the release job downloads")),
]
