"""The Python binding against the command-line tool: the same answers for the
same files, failures raised only when asked for, the catalogue, the places
where the library is found, and the package's names.

Environment: QXID_TEST_LIBRARY (the built library), QXID_TEST_CLI,
QXID_TEST_SAMPLES, QXID_TEST_FORMATS (resources/formats.tsv), QXID_TEST_SOURCE
(the source tree); PYTHONPATH holds the staged package, and nothing says where
the library is.
"""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

import qxid

CLI = os.environ["QXID_TEST_CLI"]
SAMPLES = os.environ["QXID_TEST_SAMPLES"]
FORMATS = os.environ["QXID_TEST_FORMATS"]
LIBRARY = os.environ["QXID_TEST_LIBRARY"]
SOURCE = os.environ["QXID_TEST_SOURCE"]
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
        # result, ID, name, extension, path, MIME type, PUID (a sample's path holds no tab)
        result, format_id, name, ext, path, mime, puid = line.split("\t")
        answers[path] = qxid.Answer(int(result), int(format_id), name, ext, mime, puid)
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


class Formats(unittest.TestCase):
    def test_the_catalogue_source_entry_by_entry(self):
        source = []
        for line in pathlib.Path(FORMATS).read_text(encoding="utf-8").splitlines():
            if line and not line.startswith(("#", "shortcut\t")):
                format_id, name, ext, mime, puid = line.split("\t")[:5]
                source.append(qxid.Format(int(format_id), name, ext, mime, puid))
        self.assertEqual(qxid.formats(), source)

    def test_well_known_names(self):
        word97 = qxid.identify(os.path.join(SAMPLES, "word97-libreoffice.doc"))
        self.assertEqual((word97.format_id, word97.mime, word97.puid), (420, "application/msword", "fmt/40"))
        shortcut = qxid.identify(os.path.join(scratch, "news.URL"))  # 393, but not HTML
        self.assertEqual((shortcut.mime, shortcut.puid), ("application/x-mswinurl", "x-fmt/454"))
        self.assertEqual({f.format_id: (f.mime, f.puid) for f in qxid.formats()}[393], ("text/html", "fmt/96"))
        unknown = qxid.identify(os.path.join(scratch, "missing.doc"))
        self.assertEqual((unknown.mime, unknown.puid), ("", ""))

    def test_recognised_answers_are_catalogue_entries(self):
        catalogue = set(qxid.formats())
        for path, answer in cli_answers().items():
            if answer.recognised and not path.endswith(".URL"):  # the shortcut answer is not the catalogue's
                self.assertIn(qxid.Format(answer.format_id, answer.name, answer.ext, answer.mime, answer.puid),
                              catalogue, path)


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


def fresh_interpreter(code, *arguments, cwd=None, **environment):
    """Runs code in a new interpreter whose environment names no library."""
    env = {k: v for k, v in os.environ.items() if k not in ("QXID_LIBRARY", "LD_LIBRARY_PATH", "PYTHONPATH")}
    env.update(environment)
    return subprocess.run([sys.executable, "-c", code, *arguments], env=env, cwd=cwd, capture_output=True,
                          text=True, check=False)


@unittest.skipUnless(os.path.exists("/proc/self/maps"), "needs /proc/self/maps to see which library is loaded")
class FindingTheLibrary(unittest.TestCase):
    """Each way in a fresh interpreter: QXID_LIBRARY, next to the package,
    where the build put it, the system's library path."""

    def test_each_place_in_its_order(self):
        sample = os.path.join(scratch, "windows.txt")
        expected_id = qxid.identify(sample).format_id
        built = os.path.realpath(LIBRARY)
        missing = os.path.join(scratch, "missing.so")
        with tempfile.TemporaryDirectory() as parent:
            staged = os.path.dirname(os.path.dirname(qxid.__file__))
            # A copy of the package with the library beside it, and one with
            # none: where the build put the library is not found from either.
            beside_parent, bare_parent = os.path.join(parent, "beside"), os.path.join(parent, "bare")
            for copy in (beside_parent, bare_parent):
                shutil.copytree(os.path.dirname(qxid.__file__), os.path.join(copy, "qxid"))
            beside = os.path.join(beside_parent, "qxid", qxid._build.LIBRARY_NAME)
            shutil.copyfile(LIBRARY, beside)
            found = {"build": f"{expected_id} {built}", "beside": f"{expected_id} {os.path.realpath(beside)}",
                     "refused": "LibraryNotFoundError: QXID_LIBRARY=", "nowhere": "LibraryNotFoundError"}
            cases = [
                # package, environment, found
                (staged, {}, "build"),
                (staged, {"QXID_LIBRARY": LIBRARY}, "build"),
                (staged, {"QXID_LIBRARY": missing}, "refused"),
                (beside_parent, {}, "beside"),
                (beside_parent, {"QXID_LIBRARY": missing}, "refused"),
                (bare_parent, {"LD_LIBRARY_PATH": os.path.dirname(built)}, "build"),
                (bare_parent, {}, "nowhere"),
            ]
            for package, environment, where in cases:
                with self.subTest(package=package, environment=environment):
                    run = fresh_interpreter(PROBE, sample, PYTHONPATH=package, **environment)
                    self.assertEqual(run.returncode, 0, run.stderr)
                    answer = run.stdout.strip()
                    if where == "nowhere" and not answer.startswith("LibraryNotFoundError"):
                        continue  # a qxid library is installed on this system
                    self.assertTrue(answer.startswith(found[where]), answer)
                    if where == "nowhere":
                        self.assertIn("QXID_LIBRARY", answer)


class Package(unittest.TestCase):
    def test_public_names_are_the_api(self):
        self.assertEqual({name for name in dir(qxid) if not name.startswith("_")}, set(qxid.__all__))

    def test_unbuilt_sources_refuse_to_import(self):
        # The binding's own sources, and a checkout named qxid seen from the
        # directory that holds it: an ImportError that says what to import.
        with tempfile.TemporaryDirectory() as parent:
            os.symlink(SOURCE, os.path.join(parent, "qxid"))
            for where in (os.path.join(SOURCE, "python"), parent):
                with self.subTest(where=where):
                    run = fresh_interpreter("import qxid", cwd=where, PYTHONDONTWRITEBYTECODE="1")
                    self.assertNotEqual(run.returncode, 0)
                    self.assertIn("ImportError", run.stderr)
                    self.assertIn("build/default/python", run.stderr)


if __name__ == "__main__":
    unittest.main()
