"""Links: where a document's links and images lead, as GitHub serves the
document (<repository>/blob/<branch>/<its path>): a file of the source and a
heading of that file, or one of the pages GitHub gives a repository; an
address of the web is well formed (no network: whether it answers is free)."""
import posixpath
import re
from urllib.parse import unquote

from document import hold, nearest

# The pages GitHub gives every repository, below its address ("" its front
# page): the tags in releases/tag/ and compare/ are held by kinds/tags.py.
PAGES = ["", "releases", "releases/latest", "releases/tag/<tag>", "tags", "issues", "issues/new",
         "issues/<n>", "pulls", "pull/<n>", "compare/<a>...<b>", "commits", "actions", "wiki",
         "discussions", "security"]
NAMES = {"<tag>": r"[^/]+", "<n>": r"\d+", "<a>": r"[^/]+?", "<b>": r"[^/.][^/]*"}
PAGE_FORMS = [re.compile(re.sub(r"<\w+>", lambda m: NAMES[m.group(0)], re.escape(page)))
              for page in PAGES]
PAGES_SOURCE = "the pages GitHub gives a repository"
# An address of the web: a scheme, a host of dotted names, an optional port and path.
WEB = re.compile(r"https?://(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z]{2,}(?::\d+)?(?:[/?#]\S*)?",
                 re.I)
MAIL = re.compile(r"mailto:[^@\s/]+@(?:[a-z0-9-]+\.)+[a-z]{2,}", re.I)
SCHEME = re.compile(r"[a-z][a-z0-9+.-]*:|//", re.I)


def lands(doc_name, path):
    """Where a link's path leads from a document: ("source", the path in the
    source), ("page", the path below the repository's address), or (None,
    None) above the repository. GitHub serves a document at
    blob/<branch>/<its path>; a path from "/" starts at the source's root."""
    at = ["blob", "<branch>"] + ([] if path.startswith("/") else doc_name.split("/")[:-1])
    for part in path.split("/"):
        if part == "..":
            if not at:
                return None, None
            at.pop()
        elif part not in ("", "."):
            at.append(part)
    folder = "/" if path.endswith("/") and len(at) > 2 else ""
    if at[:2] == ["blob", "<branch>"]:
        return "source", "/".join(at[2:]) + folder
    return "page", "/".join(at)


def relative(doc_name, path):
    """A path of the source as a link from a document."""
    return posixpath.relpath(path, posixpath.dirname(doc_name) or ".") + (
        "/" if path.endswith("/") else "")


def check_links(doc, facts):
    """Every link and image: a file of the source, a heading of it, a page of the
    repository, or a well-formed address of the web."""
    paths = facts.source_paths
    for url, line in doc.links:
        if SCHEME.match(url):
            ok = WEB.fullmatch(url) or MAIL.fullmatch(url)
            hold(doc, line, "the link %s is a well-formed address" % url, bool(ok),
                 "RFC 3986's form of an address",
                 do="write it as https://<host>/<path>, or as a path of the source")
            continue
        target, _, fragment = url.partition("#")
        target = target.partition("?")[0]
        fragment = unquote(fragment)
        where, path = lands(doc.name, unquote(target)) if target else ("source", doc.name)
        if where is None or where == "page":
            up = "../" * (doc.name.count("/") + 2)
            page = None if where is None else path + ("#" + fragment if "#" in url else "")
            ok = page is not None and any(form.fullmatch(page) for form in PAGE_FORMS)
            hold(doc, line, "the link %s is a page of the repository" % url, ok, PAGES_SOURCE,
                 nearest(page or "", PAGES[1:]), "from %s, a page of the repository is"
                 " %s<page>: %s" % (doc.name, up, ", ".join(PAGES[1:])))
            continue
        known = path == doc.name or path in paths or path.rstrip("/") + "/" in paths or not path
        near = None if known else nearest(path, paths)
        if target:
            hold(doc, line, "the link %s is to a file of the source, %s" % (
                url, path or "its root"), known, "the source tree", near,
                "link to %s" % relative(doc.name, near) if near
                else "link to a file of the source, relative to %s" % doc.name)
        if not known or not fragment:
            continue
        anchors = doc.anchors if path == doc.name else facts.anchors.get(path, [])
        near = nearest(fragment, anchors)
        hold(doc, line, "the link %s is to a heading of %s (#%s)" % (url, path, fragment),
             fragment in anchors, "the headings of %s" % path, near,
             ("link to #%s, if that is the heading, or " % near if near else "link to ") +
             "the anchor GitHub makes of the heading: lower case, each space a -, punctuation"
             " dropped, a repeated heading's -1, -2")


CHECKS = [check_links]

# The rows' own source: the files and the headings their links lead to.
ROW_FACTS = {
    "source_paths": {"README.md", "CONTRIBUTING.md", "docs/", "docs/how-it-works.md",
                     "docs/load-affinity.svg"},
    "anchors": {"README.md": ["download", "what-you-need"],
                "docs/how-it-works.md": ["what-it-does-step-by-step", "layout"]},
}

# Small documents, each with its verdict (kinds/__init__.py).
ROWS = [
    # An anchor of the document's own headings, as GitHub makes it.
    ("README.md", "It needs SKSE ([What you need](#what-you-need)).\n\n## What you need\n\nSKSE.",
     None),
    ("README.md", "It needs SKSE ([What you need](#what-you-neeed)).\n\n## What you need\n\nSKSE.",
     (1, "the headings of README.md")),
    ("README.md", "## Setup\n\nOne.\n\n## Setup\n\nTwo, after [the first](#setup).\n\n"
     "See [the second](#setup-1).", None),
    ("README.md", "## Setup\n\nOne.\n\n## Setup\n\nTwo.\n\nSee [a third](#setup-2).",
     (9, "the headings of README.md")),
    ("CONTRIBUTING.md", "## What's new in `tools/test` (1.0)?\n\n"
     "See [what's new](#whats-new-in-toolstest-10).", None),
    ("CONTRIBUTING.md", "## What's new in `tools/test` (1.0)?\n\n"
     "See [what's new](#whats-new-in-tools/test-1.0).", (3, "the headings of CONTRIBUTING.md")),
    # The line a link is on, after a code span that wraps, and in a table's row.
    ("README.md", "## Download\n\nOne `git\ntag`, then\n[Download](#download) and\n"
     "[Download](#dowload).", (6, "the headings of README.md")),
    ("README.md", "## Download\n\n| where | what |\n| --- | --- |\n| [here](#download) | it |\n"
     "| [there](#downlaod) | it |", (6, "the headings of README.md")),
    # Another document's file and headings.
    ("CONTRIBUTING.md", "The [Layout](docs/how-it-works.md#layout) maps the folders; the\n"
     "[README](README.md#download) has the zip.", None),
    ("CONTRIBUTING.md", "The [Layout](docs/how-it-works.md#layuot) maps the folders.",
     (1, "the headings of docs/how-it-works.md")),
    ("docs/how-it-works.md", "Back to the [README](../README.md#what-you-need).", None),
    ("docs/how-it-works.md", "Back to the [README](README.md#what-you-need).",
     (1, "the source tree")),
    ("README.md", "See [how it works](docs/how-it-work.md).", (1, "the source tree")),
    ("README.md", "The load:\n\n![the load](docs/load-affinity.svg)", None),
    ("README.md", "The load:\n\n![the load](docs/load-afinity.svg)", (3, "the source tree")),
    ("README.md", "The [docs](docs/) folder.", None),
    # The repository's own pages, from the README and from a page of docs/.
    ("README.md", "The [Releases page](../../releases) and [issues](../../issues).", None),
    ("README.md", "The [Releases page](../../relases).", (1, PAGES_SOURCE)),
    ("docs/how-it-works.md", "The [Releases page](../../../releases).", None),
    ("docs/how-it-works.md", "The [Releases page](../../releases).", (1, PAGES_SOURCE)),
    ("README.md", "Above it [all](../../../releases).", (1, PAGES_SOURCE)),
    ("README.md", "See [Unreleased].\n\n[Unreleased]: ../../compare/v1.0.0...HEAD", None),
    ("README.md", "See [Unreleased].\n\n[Unreleased]: ../../compare/v1.0.0..HEAD/x",
     (3, PAGES_SOURCE)),
    # An address of the web is well formed.
    ("README.md", "See [the affinity page](https://learn.microsoft.com/en-us/windows/win32/"
     "procthread/processor-groups) and <https://semver.org/>.", None),
    ("README.md", "See [the affinity page](https:/learn.microsoft.com/en-us/windows/).",
     (1, "RFC 3986")),
    ("README.md", "See [the affinity page](https//learn.microsoft.com/en-us/windows/).",
     (1, "the source tree")),
]
