#!/usr/bin/env python3
"""tests/cmake_messages.py reads small CMake texts as CMake does: each row a
text, the stopping messages CMake would print for it (escapes, brackets,
list division and comments as CMake's own reading gives them, measured with
CMake 3.25), and the one a 64-bit Windows configure stops at.

  stopping_messages.py <source>
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(sys.argv[1], "tests"))
from checks import check, summary  # noqa: E402
from cmake_messages import size_message, stopping_messages  # noqa: E402

SIZE_CHECK = "if(WIN32 AND NOT CMAKE_SIZEOF_VOID_P EQUAL 4)\n  message(FATAL_ERROR %s)\nendif()\n"

# what the row shows | CMake text | the messages | the pointer size's message
CMAKE_TEXTS = [
    ("the project's form: arguments joined", SIZE_CHECK % '"32-bit " "only"',
     ["32-bit only"], "32-bit only"),
    ("a bracket argument loses one leading newline, LF or CRLF, not two",
     "message(FATAL_ERROR [[\n\nfirst]] [=[\r\nsecond]]=])\n",
     ["\nfirstsecond]"], None),
    ("a quoted '\\;' stays itself; an unquoted ';' divides, its '\\;' does not",
     'message(FATAL_ERROR "c\\;d" e;f g\\;h;;i)\n', ["c\\;defg;hi"], None),
    ("escapes and a quoted line's continuation",
     'message(FATAL_ERROR "a\\"b\\\\c\\\nd\\te" \\n)\n', ['a"b\\cd\te\n'], None),
    ("comments, and parentheses in arguments",
     '# message(FATAL_ERROR "line")\n#[[\nmessage(FATAL_ERROR "bracket")\n]]\n'
     'message(FATAL_ERROR "(" #[[ ) ]] ")" ( x ) # )\n)\nnomessage(FATAL_ERROR "no")\n',
     ["()(x)"], None),
    ("under else() of a check that pointers are 4 bytes",
     "if(CMAKE_SIZEOF_VOID_P EQUAL 4)\n  message(STATUS \"fine\")\nelse()\n"
     "  message(FATAL_ERROR \"wide\")\nendif()\n", ["wide"], "wide"),
    ("under else() after an elseif() of another stop",
     "if(CMAKE_SIZEOF_VOID_P EQUAL 4)\nelseif(MINGW)\n  message(FATAL_ERROR \"mingw\")\n"
     "else()\n  message(FATAL_ERROR \"wide\")\nendif()\n", ["mingw", "wide"], "wide"),
    ("an elseif() after a branch for 8-byte pointers is no stop of theirs",
     "if(CMAKE_SIZEOF_VOID_P EQUAL 8)\n  message(STATUS \"wide\")\n"
     "elseif(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)\n  message(FATAL_ERROR \"odd\")\nendif()\n"
     + SIZE_CHECK % "late", ["odd", "late"], "late"),
    ("nested if() blocks, the size under the inner else()",
     "if(WIN32)\n  if(NOT CMAKE_SIZEOF_VOID_P GREATER 4)\n  else()\n"
     "    message(FATAL_ERROR nested)\n  endif()\nendif()\n", ["nested"], "nested"),
    ("a stop for every size is none of the size",
     "if(WIN32)\n  message(FATAL_ERROR always)\nendif()\n", ["always"], None),
]


def main():
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "CMakeLists.txt")
        for what, text, messages, size in CMAKE_TEXTS:
            with open(path, "w", newline="") as f:
                f.write(text)
            read = [m for _, m in stopping_messages(path)]
            check("%s: the messages %r" % (what, messages), read == messages, read)
            found = size_message(path)
            check("%s: the pointer size's message is %r" % (what, size), found == size, found)
    return summary()


if __name__ == "__main__":
    sys.exit(main())
