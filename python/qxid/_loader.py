"""Finding and loading the qxid shared library.

The library is looked for, in this order:
  1. the file named by the environment variable QXID_LIBRARY, when it is set;
  2. the library next to this package's own files;
  3. where the build put it: its directory in the build tree for the package
     staged there, the library directory of the prefix for an installed one
     (as _build.LIBRARY_DIR says, relative to this package's directory);
  4. the system's library search path (LD_LIBRARY_PATH, the ld.so cache and
     the default directories on Linux).
A library found in 2 or 3 that does not load is an error rather than a
reason to take another one from further down.
"""

import ctypes
import ctypes.util
import os
import threading

from . import _build

ENVIRONMENT_VARIABLE = "QXID_LIBRARY"


class LibraryNotFoundError(OSError):
    """The qxid shared library could not be found or loaded."""


class Request(ctypes.Structure):
    """The request record, 2400 bytes, shared with the library."""

    _fields_ = [
        ("formatId", ctypes.c_int32),
        ("formatName", ctypes.c_char * 64),
        ("formatExt", ctypes.c_char * 16),
        ("infoText", ctypes.c_char * 2048),
        ("filePath", ctypes.c_char * 264),
        ("fileStream", ctypes.c_uint32),
    ]


assert ctypes.sizeof(Request) == 2400

_lock = threading.Lock()
_library = None


def _load(name):
    library = ctypes.CDLL(name)
    library.Recognize.argtypes = [ctypes.POINTER(Request)]
    library.Recognize.restype = ctypes.c_int32
    return library


def _load_or_explain(name, what):
    try:
        return _load(name)
    except OSError as error:
        raise LibraryNotFoundError(f"{what} is not a loadable qxid library: {error}") from None


def _open():
    chosen = os.environ.get(ENVIRONMENT_VARIABLE)
    if chosen:
        return _load_or_explain(chosen, f"{ENVIRONMENT_VARIABLE}={chosen!r}")

    package = os.path.dirname(os.path.realpath(__file__))
    beside = os.path.join(package, _build.LIBRARY_NAME)
    if os.path.exists(beside):
        return _load_or_explain(beside, f"the library next to the package, {beside!r},")

    built = os.path.normpath(os.path.join(package, _build.LIBRARY_DIR, _build.LIBRARY_NAME))
    if os.path.exists(built):
        return _load_or_explain(built, f"the library the build put in place, {built!r},")

    for name in (_build.LIBRARY_NAME, ctypes.util.find_library("qxid")):
        if name:
            try:
                return _load(name)
            except OSError:
                pass
    raise LibraryNotFoundError(
        f"the qxid library ({_build.LIBRARY_NAME}) was found neither next to the qxid package, nor at "
        f"{built!r} where the build put it, nor on the system's library path; set {ENVIRONMENT_VARIABLE} "
        f"to its file")


def loaded():
    """The loaded library, loaded on first use."""
    global _library
    with _lock:
        if _library is None:
            _library = _open()
        return _library
