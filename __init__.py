"""Not the Python binding: the qxid source tree.

Without this file a checkout named qxid, seen from the directory that holds
it, would be imported as an empty namespace package in place of the binding,
and fail only later with a missing name. The binding is python/qxid; the
build stages it, with the files it generates, in build/default/python.
"""

import os as _os

raise ImportError(
    f"{_os.path.dirname(_os.path.abspath(__file__))} is the qxid source tree, not its Python package: build it "
    "and import the package the build stages (PYTHONPATH=build/default/python, inside the tree)")
