"""The workflow's facts: runner labels, container images, a runner's row of its
matrix, and the release's checksum step, as tests/workflow_model.py reads ci.yml."""
import re

from document import hold, quoted_commands


def check_runners(doc, facts):
    """Runner labels, images and a runner row's Visual Studio and preset: ci.yml's matrix."""
    source = ".github/workflows/ci.yml"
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
    source = ".github/workflows/ci.yml's checksum step"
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
                 "%s -c %s" % (facts.sum_tool, facts.sum_file))
    for span, line in doc.spans:
        if re.fullmatch(r"[A-Z0-9]+SUMS", span):
            hold(doc, line, "the checksum file %s" % span, span == facts.sum_file, source,
                 facts.sum_file)


CHECKS = [check_runners, check_checksums]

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
]
