"""qxid: which of some 275 formats a file is, through the qxid library.

    import qxid
    qxid.identify("report.doc")
    # Answer(result=1, format_id=420, name='Word XP, 2000, 97', ext='doc',
    #        mime='application/msword', puid='fmt/40')

identify() answers with the library's result code and, for a recognised file,
the format ID, display name, default extension, MIME type and PRONOM unique
identifier (PUID). formats() lists the format catalogue. Contains PRONOM data
from The National Archives, licensed under the Open Government Licence v3.0. Only the standard library is used (ctypes); the shared
library is found as _loader describes (QXID_LIBRARY names it explicitly).
"""

# The standard modules under private names: the package's public names are
# its API alone.
import dataclasses as _dataclasses
import os as _os
import shutil as _shutil
import tempfile as _tempfile

try:
    from . import _build, _catalogue
except ImportError:
    raise ImportError(
        f"{_os.path.dirname(__file__)} is the qxid package's source, which lacks the files the build generates: "
        "import the package the build stages instead (PYTHONPATH=build/default/python)") from None
from . import _loader
from ._loader import ENVIRONMENT_VARIABLE, LibraryNotFoundError

__version__ = _build.VERSION

__all__ = ["Answer", "Format", "IdentifyError", "LibraryNotFoundError", "ENVIRONMENT_VARIABLE",
           "RECOGNISED", "UNRECOGNISED", "NO_STREAM", "OPEN_FAILED", "READ_FAILED", "identify", "formats"]

# Result codes of the library's Recognize.
RECOGNISED = 1      # format_id, name and ext hold the answer
UNRECOGNISED = 0    # the file was read, no format matched
NO_STREAM = -1      # no file to identify (an empty path)
OPEN_FAILED = 1888  # the file did not open
READ_FAILED = 1889  # nothing could be read from the file

_FAILURES = {
    NO_STREAM: "no file to identify",
    OPEN_FAILED: "cannot open the file",
    READ_FAILED: "nothing could be read from the file (is it empty?)",
}

# The longest path that Recognize takes: the stream record's path field holds
# 260 bytes, its terminating zero included.
_PATH_LIMIT = 259


@_dataclasses.dataclass(frozen=True)
class Answer:
    """What Recognize answered: its result code, the format ID (0 when nothing
    was recognised, -1 or -2 when the file did not open or read), and the
    format's display name, default extension, MIME type and PRONOM PUID (""
    when it has none, and for every answer but a recognised one)."""

    result: int
    format_id: int
    name: str
    ext: str
    mime: str = ""
    puid: str = ""

    @property
    def recognised(self):
        return self.result == RECOGNISED


@_dataclasses.dataclass(frozen=True)
class Format:
    """One entry of the format catalogue: its ID, display name, default
    extension, MIME type ("application/octet-stream" where nobody registered
    one) and PRONOM PUID ("" where PRONOM has none for the entry)."""

    format_id: int
    name: str
    ext: str
    mime: str
    puid: str


class IdentifyError(Exception):
    """A file could not be identified (raised by identify(..., strict=True))."""

    def __init__(self, path, answer):
        super().__init__(f"{path!r}: {_FAILURES[answer.result]} (result {answer.result})")
        self.path = path
        self.answer = answer

    @property
    def result(self):
        return self.answer.result


def _field(raw):
    return raw.decode("utf-8", "replace")


# format ID -> (MIME type, PUID), from the same catalogue source as the library's.
_WORLD_NAMES = {format_id: (mime, puid) for format_id, _, _, mime, puid in _catalogue.ENTRIES}


def _world_names(result, format_id, name):
    if result != RECOGNISED:
        return "", ""
    shortcut_id, shortcut_name, _, mime, puid = _catalogue.INTERNET_SHORTCUT
    if (format_id, name) == (shortcut_id, shortcut_name):  # shares its ID with HTML
        return mime, puid
    return _WORLD_NAMES.get(format_id, ("", ""))


def _recognize(encoded):
    request = _loader.Request()
    request.filePath = encoded
    result = _loader.loaded().Recognize(request)
    name = _field(request.formatName)
    return Answer(result, request.formatId, name, _field(request.formatExt),
                  *_world_names(result, request.formatId, name))


def _recognize_long(encoded):
    # The record holds short paths only: a longer one is reached through a
    # symbolic link with a short name that keeps the file's extension, which
    # rules read (a few letters; a very long one is cut well past them).
    base = encoded.rsplit(b"/", 1)[-1]
    dot = base.rfind(b".")
    extension = base[dot:dot + 200] if dot >= 0 else b""
    directory = _tempfile.mkdtemp(prefix="qxid.")
    try:
        link = _os.path.join(_os.fsencode(directory), b"f" + extension)
        _os.symlink(_os.path.abspath(encoded), link)
        return _recognize(link)
    finally:
        _shutil.rmtree(directory)


def identify(path, strict=False):
    """Identify the file at path (str, bytes or os.PathLike).

    Returns an Answer. With strict=True, the failures (result -1, 1888 and
    1889) raise IdentifyError instead; result 0, a file that was read but not
    recognised, is an answer either way.
    """
    encoded = _os.fsencode(path)
    if b"\0" in encoded:
        raise ValueError("embedded null byte in path")
    answer = _recognize(encoded) if len(encoded) <= _PATH_LIMIT else _recognize_long(encoded)
    if strict and answer.result in _FAILURES:
        raise IdentifyError(path, answer)
    return answer


def formats():
    """The format catalogue, in format ID order: a list of Format."""
    return [Format(*entry) for entry in _catalogue.ENTRIES]
