"""The configure's stopping messages, read from CMakeLists.txt as CMake reads
them: each message(FATAL_ERROR ...) with its arguments evaluated and joined,
as CMake prints it, and the conditions of the if() branches around it. The
one reader of those messages for the checks that compare other things with
them. Variables are not expanded: the project's messages name none.

  cmake_messages.py <CMakeLists.txt>   prints each message, its conditions first
"""
import re
import subprocess
import sys
import tempfile

# A command's name and its opening parenthesis; its arguments are read after it.
COMMAND = re.compile(r"([A-Za-z_][A-Za-z0-9_]*)[ \t]*\(")
BRACKET = re.compile(r"\[(=*)\[")
ESCAPE = re.compile(r"\\(.)", re.S)
QUOTED = re.compile(r'"((?:[^"\\]|\\.)*)"', re.S)
UNQUOTED = re.compile(r'(?:[^\s()#"\\]|\\.)+')
# An unquoted argument's list elements: it divides at each unescaped ';'.
ELEMENT = re.compile(r"(?:[^;\\]|\\.)+", re.S)


def unescape(text, semicolon="\\;"):
    """Escapes undone. '\\;' stays itself in a quoted argument, as CMake keeps
    it in the value; an unquoted one gives a plain ';' for it."""
    return ESCAPE.sub(lambda m: {"n": "\n", "t": "\t", "r": "\r", ";": semicolon}.get(
        m.group(1), m.group(1)), text)


def skip_comment(text, at):
    """The position after a comment that starts at text[at] == '#'."""
    bracket = BRACKET.match(text, at + 1)
    if bracket:
        end = text.find("]%s]" % bracket.group(1), bracket.end())
        return len(text) if end < 0 else end + len(bracket.group(1)) + 2
    end = text.find("\n", at)
    return len(text) if end < 0 else end


def arguments(text, at):
    """(the arguments of the command whose '(' ends before at, the position after its ')')"""
    args, depth = [], 0
    while at < len(text):
        c = text[at]
        if c in " \t\r\n":
            at += 1
        elif c == "#":
            at = skip_comment(text, at)
        elif c == '"':
            m = QUOTED.match(text, at)
            if not m:
                raise ValueError("an unclosed quoted argument")
            args.append(unescape(re.sub(r"\\\r?\n", "", m.group(1))))
            at = m.end()
        elif BRACKET.match(text, at):
            m = BRACKET.match(text, at)
            end = text.find("]%s]" % m.group(1), m.end())
            if end < 0:
                raise ValueError("an unclosed bracket argument")
            # One newline right after the opening bracket is not part of it.
            args.append(re.sub(r"\A\r?\n", "", text[m.end():end]))
            at = end + len(m.group(1)) + 2
        elif c in "()":
            depth += 1 if c == "(" else -1
            if depth < 0:
                return args, at + 1
            args.append(c)
            at += 1
        else:
            m = UNQUOTED.match(text, at)
            args += [unescape(e, ";") for e in ELEMENT.findall(m.group(0))]
            at = m.end()
    raise ValueError("a command that does not end")


def branch(block):
    """The condition of an if() block's current branch: its own, after every
    earlier branch's failed (None for else())."""
    *earlier, own = block
    parts = ["NOT (%s)" % c for c in earlier] + ([] if own is None else ["(%s)" % own])
    return " AND ".join(parts)


def stopping_messages(path):
    """[(the conditions of the if() branches around it, outermost first, each
    as CMake if() text, the message)] for each message(FATAL_ERROR ...) of the
    file, in its order."""
    with open(path, newline="") as f:
        text = f.read()
    found, blocks, at = [], [], 0
    while at < len(text):
        if text[at] == "#":
            at = skip_comment(text, at)
            continue
        m = COMMAND.match(text, at)
        if not m or (at > 0 and (text[at - 1].isalnum() or text[at - 1] == "_")):
            at += 1
            continue
        name = m.group(1).lower()
        args, at = arguments(text, m.end())
        # The branch conditions as written, for CMake's if() to evaluate.
        written = text[m.end():at - 1]
        if name == "if":
            blocks.append([written])
        elif name in ("elseif", "else") and blocks:
            blocks[-1].append(written if name == "elseif" else None)
        elif name == "endif" and blocks:
            blocks.pop()
        elif name == "message" and args[:1] == ["FATAL_ERROR"]:
            found.append(([branch(b) for b in blocks], "".join(args[1:])))
    return found


def holding(conditions, variables):
    """[whether all the conditions hold, for each list of them], as CMake's
    own if() evaluates them with those variables set."""
    with tempfile.NamedTemporaryFile("w", suffix=".cmake") as script:
        for name, value in variables.items():
            script.write("set(%s %s)\n" % (name, value))
        for i, each in enumerate(conditions):
            script.write("if(%s)\n  message(%d)\nendif()\n" % (" AND ".join(
                "(%s)" % c for c in each) or "TRUE", i))
        script.flush()
        run = subprocess.run(["cmake", "-P", script.name], capture_output=True, text=True)
    if run.returncode != 0:
        raise ValueError("cmake could not evaluate the conditions: " + run.stderr)
    held = set(run.stderr.split())
    return [str(i) in held for i in range(len(conditions))]


def size_message(path):
    """The message of the check of the pointer size: the one a Windows
    configure with 8-byte pointers stops at and one with 4-byte pointers
    does not, as CMake evaluates the conditions around each."""
    messages = stopping_messages(path)
    conditions = [c for c, _ in messages]
    wide = holding(conditions, {"WIN32": 1, "CMAKE_SIZEOF_VOID_P": 8})
    narrow = holding(conditions, {"WIN32": 1, "CMAKE_SIZEOF_VOID_P": 4})
    for (_, message), stops, passes in zip(messages, wide, narrow):
        if stops and not passes:
            return message
    return None


def stopping_sizes(path):
    """The pointer sizes (4, 8) a Windows configure stops at, at any of the
    file's stopping messages, as CMake evaluates the conditions around each."""
    conditions = [c for c, _ in stopping_messages(path)]
    return {size for size in (4, 8)
            if any(holding(conditions, {"WIN32": 1, "CMAKE_SIZEOF_VOID_P": size}))}


if __name__ == "__main__":
    for conditions, message in stopping_messages(sys.argv[1]):
        print("if(%s): %s" % (") if(".join(conditions), message))
