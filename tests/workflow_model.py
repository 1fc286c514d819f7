"""A GitHub workflow as GitHub reads it, for the checks that run its parts
here: the events a push starts it on, the `if:` expressions of jobs and steps,
the matrix combinations, and the `${{ }}` in a step's text."""
import itertools
import math
import re

import yaml


def parse(text):
    workflow = yaml.safe_load(text)
    # YAML 1.1 reads the key `on` as true.
    if True in workflow:
        workflow["on"] = workflow.pop(True)
    return workflow


def load(path):
    with open(path) as f:
        return parse(f.read())


def events(workflow):
    """{event: its filters or None}, whichever of the three forms `on` takes."""
    on = workflow.get("on")
    if isinstance(on, str):
        return {on: None}
    if isinstance(on, list):
        return {e: None for e in on}
    return dict(on or {})


def _pattern(glob):
    """A filter pattern as a regex: * stops at /, ** does not."""
    out, i = "", 0
    while i < len(glob):
        c = glob[i]
        if glob.startswith("**", i):
            out, i = out + ".*", i + 2
            continue
        if c == "*":
            out += "[^/]*"
        elif c in "?+":
            out += c  # the preceding character, zero-or-one or one-or-more times
        elif c == "[":
            end = glob.index("]", i)
            out, i = out + glob[i:end + 1], end + 1
            continue
        else:
            out += re.escape(c)
        i += 1
    return re.compile(out + r"\Z")


def _matches(patterns, name):
    """Patterns in order; a later `!pattern` takes out what an earlier one let in."""
    hit = False
    for p in patterns:
        if p.startswith("!"):
            if _pattern(p[1:]).match(name):
                hit = False
        elif _pattern(p).match(name):
            hit = True
    return hit


def push_starts(workflow, ref):
    """Whether a push of ref (refs/heads/... or refs/tags/...) starts the workflow."""
    on = events(workflow)
    if "push" not in on:
        return False
    filters = on["push"] or {}
    unknown = set(filters) - {"branches", "branches-ignore", "tags", "tags-ignore", "paths",
                              "paths-ignore"}
    if unknown:
        raise ValueError("push filters not modelled: %s" % sorted(unknown))
    kind, name = ("tags", ref[len("refs/tags/"):]) if ref.startswith("refs/tags/") else \
        ("branches", ref[len("refs/heads/"):])
    other = "branches" if kind == "tags" else "tags"
    mine = [k for k in (kind, kind + "-ignore") if k in filters]
    theirs = [k for k in (other, other + "-ignore") if k in filters]
    if not mine:
        # A filter on the other kind of ref alone leaves this kind out.
        return not theirs
    if kind in filters:
        return _matches(filters[kind], name)
    return not _matches(filters[kind + "-ignore"], name)


def combinations(job):
    """The job once for each matrix combination, as {key: value}, as GitHub makes
    them: the axes crossed, exclude taken out, then each include added to every
    crossed combination whose values it keeps, or else a combination of its own."""
    matrix = (job.get("strategy") or {}).get("matrix")
    if not matrix:
        return [{}]
    keys = [k for k in matrix if k not in ("include", "exclude")]
    crossed = [dict(zip(keys, values))
               for values in itertools.product(*(matrix[k] for k in keys))] if keys else []
    crossed = [c for c in crossed if not any(all(c.get(k) == v for k, v in out.items())
                                             for out in matrix.get("exclude") or [])]
    combos = [dict(c) for c in crossed]
    for extra in matrix.get("include") or []:
        fits = [c for c, own in zip(combos, crossed)
                if all(own[k] == v for k, v in extra.items() if k in own)]
        for combo in fits:
            combo.update(extra)
        if not fits:
            combos.append(dict(extra))
    return combos or [{}]


# Expressions: literals, contexts, the operators, and the functions used here.
_TOKEN = re.compile(r"\s*(?:(?P<str>'(?:[^']|'')*')|(?P<num>-?\d+(?:\.\d+)?)"
                    r"|(?P<op>==|!=|<=|>=|&&|\|\||[!<>()\[\],.])|(?P<name>[A-Za-z_][\w-]*))")


def _tokens(text):
    out, i = [], 0
    text = text.strip()
    while i < len(text):
        m = _TOKEN.match(text, i)
        if not m or m.end() == i:
            raise ValueError("expression not modelled: %r" % text)
        kind = m.lastgroup
        out.append((kind, m.group(kind)))
        i = m.end()
        while i < len(text) and text[i].isspace():
            i += 1
    return out


# Comparisons as GitHub makes them (the operators of
# https://docs.github.com/en/actions/reference/workflows-and-actions/expressions#operators):
# two values of one type compare as they are, strings ignoring case; two of
# different types compare as numbers. Null is 0, a boolean 1 or 0, a string
# the number it reads as, anything else NaN, which no comparison holds for.
# A string reads as GitHub's evaluator (@actions/expressions) reads it: white
# space around it ignored, none at all 0, a decimal, 0x hex or 0o octal
# number (0b binary too), Infinity; anything else is NaN.
_DECIMAL = re.compile(r"[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?|[+-]?Infinity")
_RADIX = {"x": 16, "o": 8, "b": 2}
_DIGITS = {16: "0123456789abcdefABCDEF", 8: "01234567", 2: "01"}


def kind(v):
    if v is None:
        return "null"
    if isinstance(v, bool):
        return "boolean"
    if isinstance(v, (int, float)):
        return "number"
    return "string" if isinstance(v, str) else "object"


def _number(v):
    if v is None or isinstance(v, (bool, int, float)):
        return float(v or 0)
    if isinstance(v, str):
        text = v.strip()
        if not text:
            return 0.0
        if _DECIMAL.fullmatch(text):
            return float(text)
        base = _RADIX.get(text[1:2].lower()) if text[:1] == "0" else None
        if base and len(text) > 2 and all(c in _DIGITS[base] for c in text[2:]):
            return float(int(text[2:], base))
    return math.nan


def _compare(op, a, b):
    """a op b; only the operator asked for is evaluated."""
    kinds = kind(a), kind(b)
    if kinds == ("object", "object"):
        # Objects and arrays: equal only as the same one, and never ordered.
        return {"==": a is b, "!=": a is not b}.get(op, False)
    if kinds == ("string", "string"):
        # Upper case, as GitHub orders them: '_' comes after the letters.
        a, b = a.upper(), b.upper()
    elif kinds != ("number", "number"):
        a, b = _number(a), _number(b)
    if op == "==":
        return a == b
    if op == "!=":
        return not a == b
    if op == "<":
        return a < b
    if op == ">":
        return a > b
    if op == "<=":
        return a <= b
    return a >= b


def _string(v):
    """A value as a function's argument reads as text: null is '', numbers
    without a trailing .0."""
    if v is None:
        return ""
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, (int, float)):
        if math.isnan(v):
            return "NaN"
        if math.isinf(v):
            return "Infinity" if v > 0 else "-Infinity"
        return str(int(v)) if v == int(v) else repr(float(v))
    return v


def _truthy(v):
    return v not in (None, False, 0, "") and not (isinstance(v, float) and math.isnan(v))


class _Parser:
    def __init__(self, text, context, status):
        self.t = _tokens(text)
        self.i = 0
        self.context = context
        self.status = status
        self.uses_status = False

    def peek(self):
        return self.t[self.i][1] if self.i < len(self.t) else None

    def take(self, want=None):
        kind, value = self.t[self.i]
        if want is not None and value != want:
            raise ValueError("expected %s, found %s" % (want, value))
        self.i += 1
        return kind, value

    def parse(self):
        v = self.or_()
        if self.i != len(self.t):
            raise ValueError("trailing %r" % (self.t[self.i:],))
        return v

    def or_(self):
        v = self.and_()
        while self.peek() == "||":
            self.take()
            w = self.and_()
            v = v if _truthy(v) else w
        return v

    def and_(self):
        v = self.cmp()
        while self.peek() == "&&":
            self.take()
            w = self.cmp()
            v = w if _truthy(v) else v
        return v

    def cmp(self):
        v = self.unary()
        while self.peek() in ("==", "!=", "<", ">", "<=", ">="):
            op = self.take()[1]
            v = _compare(op, v, self.unary())
        return v

    def unary(self):
        if self.peek() == "!":
            self.take()
            return not _truthy(self.unary())
        return self.postfix()

    def postfix(self):
        v = self.primary()
        while self.peek() in (".", "["):
            if self.take()[1] == ".":
                key = self.take()[1]
            else:
                key = self.or_()
                self.take("]")
            v = v.get(key) if isinstance(v, dict) else None
        return v

    def primary(self):
        kind, value = self.take()
        if kind == "str":
            return value[1:-1].replace("''", "'")
        if kind == "num":
            return float(value)
        if value == "(":
            v = self.or_()
            self.take(")")
            return v
        if value in ("true", "false", "null"):
            return {"true": True, "false": False, "null": None}[value]
        if self.peek() == "(":
            self.take()
            args = []
            while self.peek() != ")":
                args.append(self.or_())
                if self.peek() == ",":
                    self.take()
            self.take(")")
            return self.call(value, args)
        return self.context.get(value)

    def call(self, name, args):
        statuses = {"success": self.status == "success", "failure": self.status == "failure",
                    "cancelled": self.status == "cancelled", "always": True}
        if name in statuses:
            self.uses_status = True
            return statuses[name]
        if name == "contains" and isinstance(args[0], list):
            return any(_compare("==", v, args[1]) for v in args[0])
        if not all(kind(x) in ("null", "boolean", "number", "string") for x in args):
            return False
        a = [_string(x).upper() for x in args]
        if name == "startsWith":
            return a[0].startswith(a[1])
        if name == "endsWith":
            return a[0].endswith(a[1])
        if name == "contains":
            return a[1] in a[0]
        raise ValueError("function not modelled: %s" % name)


def _bare(text):
    m = re.fullmatch(r"\s*\$\{\{(.*)\}\}\s*", str(text), re.S)
    return m.group(1) if m else str(text)


def runs(condition, context, status="success"):
    """Whether a job or step with this `if:` runs, after jobs or steps that
    ended in status. Without a status function GitHub adds success()."""
    if condition is None:
        return status == "success"
    parser = _Parser(_bare(condition), context, status)
    value = _truthy(parser.parse())
    return value if parser.uses_status else value and status == "success"


def value(expression, context, status="success"):
    """What an expression (without its ${{ }}) evaluates to."""
    return _Parser(expression, context, status).parse()


def substitute(text, context):
    """${{ expr }} in a step's text, as GitHub replaces it before the step runs."""
    def value(m):
        v = _Parser(m.group(1), context, "success").parse()
        return "" if v is None else str(v)
    return re.sub(r"\$\{\{(.*?)\}\}", value, str(text))


def uploads(jobs):
    """(job id, combination, step, artifact name) of each actions/upload-artifact
    step that a run of these jobs ({id: job}) makes when its steps pass: once for
    each matrix combination whose if: lets it run, its name with that
    combination's values in place, "artifact" when it names none."""
    found = []
    for name, job in jobs.items():
        for combo in combinations(job):
            context = {"matrix": combo}
            for step in job.get("steps", []):
                if not step.get("uses", "").startswith("actions/upload-artifact"):
                    continue
                if runs(step.get("if"), context):
                    artifact = substitute((step.get("with") or {}).get("name", "artifact"),
                                          context)
                    found.append((name, combo, step, artifact))
    return found


def uploads_named(workflow, download_name, job):
    """(job name, combination, upload step) of each upload a job's download of
    that name can get: the uploads of the jobs it needs, in the combinations
    whose `if:` lets them run."""
    needs = job.get("needs", [])
    needs = [needs] if isinstance(needs, str) else needs
    return [(name, combo, step) for name, combo, step, artifact
            in uploads({n: workflow["jobs"].get(n, {}) for n in needs})
            if artifact == download_name]


def downloaded_runs(workflow):
    """(job name, combination) of each run whose upload a later job downloads."""
    found = []
    for job in (workflow.get("jobs") or {}).values():
        for step in job.get("steps") or []:
            if step.get("uses", "").startswith("actions/download-artifact"):
                found += [(name, combo) for name, combo, _ in uploads_named(
                    workflow, step.get("with", {}).get("name"), job)]
    return found


# A shell's ways of writing a command's output to a file: > and >> (a file
# descriptor before them, not a duplication >&N), and tee's arguments.
_REDIRECT = re.compile(r"(?<![<>&\d])\d?>>?(?!&)\s*('[^']*'|\"[^\"]*\"|[^\s;&|<>]+)")
_TEE_OPTIONS = re.compile(r"-[aip]+|--append|--ignore-interrupts|--output-error(?:=\S+)?")


def writes(script):
    """(the command, the file) for each file a step's shell text writes: with
    >FILE, >>FILE, or | tee [-a] FILE...; the command is the pipeline's first,
    whose output it is. /dev/ files are not written."""
    found = []
    text = script.replace("\\\n", " ")
    for line in text.split("\n"):
        for pipeline in re.split(r"&&|\|\||;", line.split(" #")[0]):
            commands = [c.strip() for c in pipeline.split("|")]
            files = [f for c in commands for f in _REDIRECT.findall(c)]
            for command in commands[1:]:
                words = command.split()
                if words[:1] == ["tee"]:
                    files += [w for w in _REDIRECT.sub("", command).split()[1:]
                              if not _TEE_OPTIONS.fullmatch(w)]
            first = " ".join(re.sub(r"\d?>&\d", "", _REDIRECT.sub("", commands[0])).split())
            found += [(first, f.strip("'\"")) for f in files if not f.startswith("/dev/")]
    return found
