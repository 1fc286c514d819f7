"""The Python checks' stand-ins: each a program of its own here, named for
the tool it stands in for, which a test links where its caller looks."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def put_stand_in(tool, path):
    """The stand-in named tool (or the program at tool's own path) at path."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    os.symlink(os.path.join(HERE, tool), path)
