"""Executes a notebook from its first cell to its last with nbclient (Debian's
python3-nbclient and python3-ipykernel), as a reader would run it; fails on
the first cell that raises. The executed copy is written beside OUTPUT for a
look.

usage: run_notebook.py NOTEBOOK OUTPUT

Exit status 77 (a skipped test) when nbclient, nbformat or ipykernel is
missing.
"""
import sys
import time

try:
    import ipykernel  # noqa: F401  (the kernel the notebook runs in)
    import nbclient
    import nbformat
except ImportError as error:
    print("a notebook runner is missing (python3-nbclient, python3-nbformat, python3-ipykernel):", error)
    sys.exit(77)

NOTEBOOK, OUTPUT = sys.argv[1:3]
notebook = nbformat.read(NOTEBOOK, as_version=4)
start = time.monotonic()
client = nbclient.NotebookClient(notebook, timeout=600, kernel_name="python3")
try:
    client.execute()
finally:
    nbformat.write(notebook, OUTPUT)
print("%s: %d cells in %.0f s" % (NOTEBOOK, len(notebook.cells), time.monotonic() - start))
