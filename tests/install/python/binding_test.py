"""The Python binding against the command-line tool: the same answers for the
same files, whether named, held in memory or open as file objects, failures
raised only when asked for, the catalogue, and the three places where the
library is found.

Environment: QXID_LIBRARY (the built library), QXID_TEST_CLI, QXID_TEST_SAMPLES,
QXID_TEST_FORMATS (resources/formats.tsv); PYTHONPATH holds the staged package.
"""

import array
import io
import mmap
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

import qxid

CLI = os.environ["QXID_TEST_CLI"]
SAMPLES = os.environ["QXID_TEST_SAMPLES"]
FORMATS = os.environ["QXID_TEST_FORMATS"]
LIBRARY = os.environ["QXID_LIBRARY"]
FAILURES = (qxid.NO_STREAM, qxid.OPEN_FAILED, qxid.READ_FAILED)


def setUpModule():
    global scratch, paths
    scratch = tempfile.mkdtemp(prefix="qxid-binding.")
    made = {
        "empty.txt": b"",
        "mac.txt": b"one\rtwo\r",
        "windows.txt": b"one\r\ntwo\r\n",
        "binary.bin": bytes(range(256)) * 4,
    }
    for name, content in made.items():
        pathlib.Path(scratch, name).write_bytes(content)
    deep = pathlib.Path(scratch, "d" * 120, "e" * 120)  # past the record's 259 bytes
    deep.mkdir(parents=True)
    (deep / "unix.txt").write_bytes(b"one\ntwo\n")
    paths = sorted(str(p) for p in pathlib.Path(SAMPLES).iterdir() if p.is_file() and p.name != "README.md")
    paths += [os.path.join(scratch, name) for name in made]
    paths += [str(deep / "unix.txt"), os.path.join(scratch, "missing.doc"), os.path.join(scratch, "news.URL"), ""]


def tearDownModule():
    shutil.rmtree(scratch)


def cli_answers():
    """The CLI's --tsv answer for every path: {path: Answer}."""
    run = subprocess.run([CLI, "--tsv", "--", *paths], capture_output=True, text=True, check=False)
    answers = {}
    for line in run.stdout.splitlines():
        result, format_id, name, ext, path = line.split("\t", 4)
        answers[path] = qxid.Answer(int(result), int(format_id), name, ext)
    return answers


class Identify(unittest.TestCase):
    def test_same_answers_as_the_cli(self):
        expected = cli_answers()
        self.assertEqual(sorted(expected), sorted(paths))
        for path in paths:
            with self.subTest(path=path):
                self.assertEqual(qxid.identify(path), expected[path])
        results = {answer.result for answer in expected.values()}
        self.assertTrue({qxid.RECOGNISED, *FAILURES} <= results, results)

    def test_strict_raises_for_failures_only(self):
        for path, answer in cli_answers().items():
            with self.subTest(path=path):
                if answer.result in FAILURES:
                    with self.assertRaises(qxid.IdentifyError) as raised:
                        qxid.identify(path, strict=True)
                    self.assertEqual(raised.exception.answer, answer)
                    self.assertEqual(raised.exception.result, answer.result)
                    self.assertIn(f"result {answer.result}", str(raised.exception))
                else:
                    self.assertEqual(qxid.identify(path, strict=True), answer)

    def test_path_forms(self):
        sample = os.path.join(scratch, "windows.txt")
        answer = qxid.identify(sample)
        self.assertTrue(answer.recognised)
        self.assertEqual(qxid.identify(os.fsencode(sample)), answer)
        self.assertEqual(qxid.identify(pathlib.Path(sample)), answer)
        self.assertEqual(qxid.identify(""), qxid.Answer(qxid.NO_STREAM, 0, "", ""))
        with self.assertRaises(ValueError):
            qxid.identify(sample + "\0.url")


def existing_files():
    """The paths of files that exist, each with its bytes."""
    return [(path, pathlib.Path(path).read_bytes()) for path in paths if path and os.path.isfile(path)]


class IdentifyBytesAndFiles(unittest.TestCase):
    def test_bytes_like_objects_answer_as_the_file(self):
        expected = cli_answers()
        for path, content in existing_files():
            with self.subTest(path=path):
                self.assertEqual(qxid.identify_bytes(content, name=path), expected[path])
        # The shortcut answer comes from the name alone, as for a path.
        news = os.path.join(scratch, "news.URL")
        self.assertEqual(qxid.identify_bytes(b"", name=news), expected[news])

    def test_every_kind_of_buffer(self):
        sample = os.path.join(SAMPLES, "word97-libreoffice.doc")
        content = pathlib.Path(sample).read_bytes()
        answer = qxid.identify(sample)
        self.assertTrue(answer.recognised)
        padded = b"xyz" + content
        with open(sample, "rb") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as mapped:
            buffers = {
                "bytes": content,
                "bytearray": bytearray(content),
                "memoryview of bytes (read-only)": memoryview(content),
                "memoryview of a bytearray": memoryview(bytearray(content)),
                "slice that starts inside its object": memoryview(padded)[3:],
                "not contiguous (copied)": memoryview(bytes(b for byte in content for b in (byte, 0)))[::2],
                "array of 16-bit items": array.array("H", content),
                "read-only mmap": mapped,
            }
            for what, data in buffers.items():
                with self.subTest(what):
                    self.assertEqual(qxid.identify_bytes(data, name=pathlib.Path(sample)), answer)
        # Without a name there is no extension to read.
        self.assertEqual(qxid.identify_bytes(b"one\ntwo\n").format_id, 7)
        self.assertEqual(qxid.identify_bytes(b"one\ntwo\n", name="a" * 300 + ".url").format_id, 393)

    def test_bad_arguments_and_failures(self):
        with self.assertRaises(TypeError):
            qxid.identify_bytes("text is not bytes")
        with self.assertRaises(ValueError):
            qxid.identify_bytes(b"data", name="a\0.url")
        self.assertEqual(qxid.identify_bytes(b"").result, qxid.READ_FAILED)
        with self.assertRaises(qxid.IdentifyError) as raised:
            qxid.identify_bytes(bytearray(), name="empty.doc", strict=True)
        self.assertEqual(raised.exception.result, qxid.READ_FAILED)
        with open(os.path.join(scratch, "windows.txt"), encoding="ascii") as text:
            with self.assertRaises(TypeError):
                qxid.identify(text)

    def test_file_objects_answer_as_the_file(self):
        expected = cli_answers()
        for path, content in existing_files():
            with self.subTest(path=path), open(path, "rb") as f:
                f.seek(len(content) // 2)
                self.assertEqual(qxid.identify(f), expected[path])
                self.assertEqual(f.tell(), len(content) // 2)
                with open(path, "rb", buffering=0) as raw:
                    self.assertEqual(qxid.identify(raw), expected[path])

    def test_file_objects_without_a_regular_descriptor(self):
        sample = os.path.join(SAMPLES, "powerpoint97-libreoffice.ppt")  # more than a pipe holds at once
        content = pathlib.Path(sample).read_bytes()
        unnamed = qxid.identify_bytes(content)
        self.assertTrue(unnamed.recognised)

        in_memory = io.BytesIO(content)
        in_memory.seek(100)
        self.assertEqual(qxid.identify(in_memory), unnamed)
        self.assertEqual(in_memory.tell(), 100)

        reader, writer = os.pipe()

        def feed():
            with os.fdopen(writer, "wb") as out:
                out.write(content)
        feeder = threading.Thread(target=feed)
        feeder.start()
        with os.fdopen(reader, "rb") as piped:
            self.assertEqual(qxid.identify(piped), unnamed)
        feeder.join()


class Formats(unittest.TestCase):
    def test_the_catalogue_source_entry_by_entry(self):
        source = []
        for line in pathlib.Path(FORMATS).read_text(encoding="utf-8").splitlines():
            if line and not line.startswith("#"):
                format_id, name, ext = line.split("\t")
                source.append(qxid.Format(int(format_id), name, ext))
        self.assertEqual(qxid.formats(), source)

    def test_recognised_answers_are_catalogue_entries(self):
        catalogue = set(qxid.formats())
        for path, answer in cli_answers().items():
            if answer.recognised and not path.endswith(".URL"):  # the shortcut answer is not the catalogue's
                self.assertIn(qxid.Format(answer.format_id, answer.name, answer.ext), catalogue, path)


PROBE = """
import sys, qxid
try:
    answer = qxid.identify(sys.argv[1])
except qxid.LibraryNotFoundError as error:
    print("LibraryNotFoundError:", error)
else:
    loaded = [line.split()[-1] for line in open("/proc/self/maps") if "libqxid" in line]
    print(answer.format_id, loaded[0])
"""


@unittest.skipUnless(os.path.exists("/proc/self/maps"), "needs /proc/self/maps to see which library is loaded")
class FindingTheLibrary(unittest.TestCase):
    """Each way in a fresh interpreter: QXID_LIBRARY, next to the package,
    the system's library path."""

    def probe(self, package_parent, **environment):
        env = {k: v for k, v in os.environ.items() if k not in ("QXID_LIBRARY", "LD_LIBRARY_PATH")}
        env.update(PYTHONPATH=package_parent, **environment)
        sample = os.path.join(scratch, "windows.txt")
        run = subprocess.run([sys.executable, "-c", PROBE, sample], env=env, capture_output=True, text=True,
                             check=True)
        return run.stdout.strip()

    def setUp(self):
        self.expected_id = qxid.identify(os.path.join(scratch, "windows.txt")).format_id
        self.staged = os.path.dirname(os.path.dirname(qxid.__file__))
        self.resolved = os.path.realpath(LIBRARY)

    def test_environment_variable(self):
        self.assertEqual(self.probe(self.staged, QXID_LIBRARY=LIBRARY), f"{self.expected_id} {self.resolved}")
        answer = self.probe(self.staged, QXID_LIBRARY=os.path.join(scratch, "missing.so"))
        self.assertTrue(answer.startswith("LibraryNotFoundError: QXID_LIBRARY="), answer)

    def test_next_to_the_package_unless_the_variable_says_otherwise(self):
        with tempfile.TemporaryDirectory() as parent:
            package = os.path.join(parent, "qxid")
            shutil.copytree(os.path.dirname(qxid.__file__), package)
            beside = os.path.join(package, qxid._build.LIBRARY_NAME)
            shutil.copyfile(LIBRARY, beside)
            self.assertEqual(self.probe(parent), f"{self.expected_id} {os.path.realpath(beside)}")
            answer = self.probe(parent, QXID_LIBRARY=os.path.join(scratch, "missing.so"))
            self.assertTrue(answer.startswith("LibraryNotFoundError: QXID_LIBRARY="), answer)

    def test_system_library_path(self):
        answer = self.probe(self.staged, LD_LIBRARY_PATH=os.path.dirname(self.resolved))
        self.assertEqual(answer, f"{self.expected_id} {self.resolved}")

    def test_nowhere(self):
        answer = self.probe(self.staged)
        if not answer.startswith("LibraryNotFoundError"):
            self.skipTest(f"a qxid library is installed on this system: {answer}")
        self.assertIn("QXID_LIBRARY", answer)


if __name__ == "__main__":
    unittest.main()
