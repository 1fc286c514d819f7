"""Markdown as the document checks read it (markdown-it): fenced blocks,
code spans, tables, headings and their anchors, links and paragraphs, each
with its line; what a quoted line leaves out ("...", a <placeholder>); and
hold(), the verdict of one fact.
"""
import difflib
import os
import re
import sys
import unicodedata
from urllib.parse import unquote

from markdown_it import MarkdownIt

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import check  # noqa: E402

# The documents make up names for their examples with "my": my-scenario, my-game,
# kMyKind, OTHER_MY_KIND.
PLACEHOLDER = re.compile(r"(?:^|[-_])(?:my|MY)(?:[-_]|$)|^k?My[A-Z]|<\w+>")
# A version-specific name written for every version: Merrowdyne-<version>.zip.
VERSION_PATTERN = "<version>"

# A reference link keeps its label, and a definition ([x]: url) is a token with its line.
MARKDOWN = MarkdownIt("commonmark", {"store_labels": True, "inline_definitions": True}).enable(
    "table")

# What GitHub keeps of a heading in its anchor: letters, marks, digits,
# connector punctuation ("_"), "-" and spaces (its \p{Word}, "-" and " ").
ANCHOR_KEEPS = {"Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd", "Nl", "Pc"}

# What a quoted line leaves out: "...", or a <placeholder> such as <path>.
ELISION = re.compile(r"\.\.\.|<\w[\w ]*>")


def elided(text):
    """A quoted line as a pattern: "..." or a <placeholder> stands for what the
    document leaves out."""
    return ".*".join(re.escape(part) for part in ELISION.split(text))


def globs_meet(a, b):
    """Whether two patterns, "*" standing for any text in each, can match one line."""
    seen = {}

    def meet(i, j):
        if (i, j) not in seen:
            if i == len(a) and j == len(b):
                seen[i, j] = True
            elif i < len(a) and a[i] == "*":
                seen[i, j] = meet(i + 1, j) or (j < len(b) and meet(i, j + 1))
            elif j < len(b) and b[j] == "*":
                seen[i, j] = meet(i, j + 1) or (i < len(a) and meet(i + 1, j))
            else:
                seen[i, j] = i < len(a) and j < len(b) and a[i] == b[j] and meet(i + 1, j + 1)
        return seen[i, j]
    return meet(0, 0)


def is_log_line(text, forms):
    """A line is a log line by what it is: it has the shape of one of the host's
    line formats (forms, "*" for a field), "..." standing for what it leaves out."""
    quoted = ELISION.sub("*", text.replace("*", "?"))
    # A line is quoted from its start: a leading "..." could be anything's.
    return not quoted.startswith("*") and any(globs_meet(form, quoted) for form in forms)


def quoted_commands(doc, facts):
    """The document's commands and paths: its code spans and command lines,
    log lines left out; read once for each document."""
    if doc.command_cache is None:
        doc.command_cache = [(text, line) for text, line in doc.command_lines()
                             if not is_log_line(text, facts.log_forms)]
    return doc.command_cache


def anchor(text):
    """A heading's text as GitHub makes its anchor: lower case, what is not a
    letter, digit, "_", "-" or space dropped, each space a "-"."""
    return "".join("-" if c == " " else c for c in text.lower()
                   if c in "- " or unicodedata.category(c) in ANCHOR_KEEPS)


def plain(children):
    """An inline run's text as it shows: its words and code spans, no markup."""
    return "".join(c.content if c.type in ("text", "code_inline") else
                   " " if c.type in ("softbreak", "hardbreak") else "" for c in children or [])


def nearest(word, words):
    """The one of words most like word, or None where none is near it."""
    found = difflib.get_close_matches(word, sorted(words), 1, 0.6)
    return found[0] if found else None


def release_tuple(text):
    """1.07.03 as (1, 7, 3)."""
    return tuple(int(n) for n in text.split("."))


def shown(release):
    return ".".join(map(str, release))


class Block:
    def __init__(self, tag, line):
        self.tag, self.line, self.lines = tag, line, []


class Document:
    """A Markdown file as a Markdown parser reads it (markdown-it): its fenced
    blocks (each line with its number), its prose (the blocks' lines left
    empty, so lines keep their numbers), its code spans, its paragraphs and
    list items (each whole, whatever its line breaks), its tables, its
    headings with their anchors, its links (each with its line: inline links,
    images and link definitions, a reference's link being its definition's),
    and, in the CHANGELOG, its sections."""

    def __init__(self, path, text=None, name=None):
        self.name = name or os.path.basename(path)
        if text is None:
            with open(path) as f:
                text = f.read()
        self.text = text
        raw = text.split("\n")
        prose = list(raw)
        self.blocks, self.spans, self.tables, self.texts, self.headings = [], [], [], [], []
        self.links, self.definitions, self.anchors = [], [], []
        seen = {}  # each anchor's count, to number a repeated heading's as GitHub does
        self.command_cache = None  # quoted_commands(), once log lines are known
        self.table_lines = []
        tokens = MARKDOWN.parse(text)
        heading, table, row = None, None, None
        for token in tokens:
            if token.type in ("fence", "code_block") and token.map:
                first, last = token.map
                tag = token.info.split()[0] if token.info.strip() else ""
                block = Block(tag if token.type == "fence" else "", first + 1)
                start = first + 2 if token.type == "fence" else first + 1
                for n, line in enumerate(token.content.split("\n"), start):
                    if line.strip():
                        block.lines.append((n, line.strip()))
                self.blocks.append(block)
                for n in range(first, last):
                    prose[n] = ""
            elif token.type == "definition":
                line = token.map[0] + 1
                self.definitions.append((token.meta["label"], token.meta["url"], line))
                self.links.append((token.meta["url"], line))
            elif token.type == "heading_open":
                heading = int(token.tag[1:])
            elif token.type == "table_open":
                table = None
            elif token.type == "tr_open":
                row = ([], token.map[0] + 1)
            elif token.type == "tr_close":
                if table is None:
                    table = (row[0], [])
                    self.tables.append(table)
                    self.table_lines.append(row[1])
                else:
                    table[1].append(row)
                row = None
            elif token.type == "inline":
                # A cell's own map is its row's, where the parser gives it one.
                first, last = token.map or (row[1] - 1, row[1])
                line = first + 1
                self._spans(token, raw[first:last], line)
                self._links(token, raw[first:last], line)
                content = " ".join(token.content.split())
                if row is not None:
                    row[0].append(content)
                elif heading is not None:
                    self.headings.append((heading, content, line))
                    heading = None
                    name = made = anchor(plain(token.children))
                    while made in seen:
                        seen[name] += 1
                        made = "%s-%d" % (name, seen[name])
                    seen[made] = 0
                    self.anchors.append(made)
                else:
                    self.texts.append((token.content, line))
        self.prose = "\n".join(prose)
        # The CHANGELOG's sections: ## [1.0.0] - date, ## [Unreleased].
        self.sections = [(m.group(1), line) for level, heading, line in self.headings
                         for m in [re.match(r"\[([^\]]+)\]", heading)] if level == 2 and m]

    def _spans(self, token, lines, first):
        """The code spans of an inline run, each with the line it starts on,
        found in the source in order (a span may wrap across lines)."""
        source, at = "\n".join(lines), 0
        for child in token.children or []:
            if child.type != "code_inline":
                continue
            words = child.content.split()
            if not words:
                continue
            regex = re.escape(child.markup) + r"\s*" + r"\s+".join(map(re.escape, words))
            m = re.compile(regex).search(source, at)
            line = first + (source.count("\n", 0, m.start()) if m else 0)
            if m:
                at = m.end()
            self.spans.append((" ".join(words), line))

    def _links(self, token, lines, first):
        """The inline links and images of an inline run, each with the line its
        destination is on; a reference's link is its definition's, read there."""
        source, at = "\n".join(lines), {}
        for child in token.children or []:
            if child.type not in ("link_open", "image") or "label" in child.meta:
                continue
            url = child.attrs["href" if child.type == "link_open" else "src"]
            opening = "<" if child.markup == "autolink" else r"\]\(\s*<?"
            found = None
            for written in {url, unquote(url)}:
                found = found or re.compile(opening + re.escape(written)).search(
                    source, at.get(child.type, 0))
            line = first + (source.count("\n", 0, found.start()) if found else 0)
            if found:
                at[child.type] = found.end()
            self.links.append((url, line))

    def line(self, offset):
        return self.text.count("\n", 0, offset) + 1

    def rows(self):
        return [(cells, line) for _, rows in self.tables for cells, line in rows]

    def command_lines(self):
        """Commands: code spans, and the lines of sh and bat blocks, each with its line."""
        found = list(self.spans)
        found += self.blocks_lines("sh", "bat")
        return found

    def blocks_lines(self, *tags):
        """The lines of the blocks of these languages, each with its line."""
        return [(text, n) for b in self.blocks if b.tag in tags for n, text in b.lines]

    def section(self, line):
        """The CHANGELOG section a line is in, or None above the first."""
        name = None
        for section, start in self.sections:
            if start <= line:
                name = section
        return name

    def sentences(self, tables=True):
        """The sentences of the paragraphs and list items, each whole on one
        line, and the table rows (a row one sentence), each with the line it
        starts on and its code spans."""
        found = []
        for text, line in self.texts:
            starts = [0] + [m.end() for m in re.finditer(r"(?<=[.;!?])\s+(?=[A-Z(`*])", text)]
            for start, end in zip(starts, starts[1:] + [len(text)]):
                sentence = " ".join(text[start:end].split())
                found.append((sentence, line + text.count("\n", 0, start),
                              re.findall(r"`([^`]+)`", sentence)))
        if not tables:
            return found
        for cells, line in self.rows():
            row = " | ".join(cells)
            found.append((row, line, re.findall(r"`([^`]+)`", row)))
        return found


def hold(doc, line, fact, ok, source, have=None, do=None):
    """One fact of a document: where it stands, what it says, where it comes from."""
    check("%s:%d: %s [from %s]" % (doc.name, line, fact, source), ok, have)
    if not ok:
        print("  to do: %s" % (do or "write it as %s has it" % source))


def hold_stated(fact, places, source, have, do):
    """A fact some document must state: the places that state it ("doc:line"),
    or a failure saying none does, with what there is and what to do."""
    check("%s (%s) [from %s]" % (fact, ", ".join(places) or "none does", source), bool(places),
          None if places else have)
    if not places:
        print("  to do: %s" % do)
