"""The kinds of fact a document states, one module each: its check(doc, facts)
and, beside it, ROWS of small documents with the verdict each must get.
A new kind is a module here and its line in KINDS."""
from . import (bench, build_setup, ci, commands, folders, install, logs, masks, releases, tags,
               trees, versions)

KINDS = [logs, releases, masks, install, tags, ci, build_setup, trees, commands, versions, bench,
         folders]
