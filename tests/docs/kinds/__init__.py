"""The kinds of fact a document states, one module each: its checks (CHECKS,
each run on every document) and, beside them, ROWS of small documents, each
(document, text, verdict): None to pass, or (line, a part of the source the
failure names). A new kind is a module here and its name in KINDS."""
from . import (bench, build_setup, ci, commands, figures, folders, install, links, logs, masks,
               names, packing, releases, tags, trees, versions)

KINDS = [logs, releases, masks, install, tags, ci, build_setup, trees, commands, versions, bench,
         folders, packing, links, figures, names]
