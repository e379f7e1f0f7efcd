"""Everyday shell habits, one row each, with the installed program and control file, the real
archivers and, where the case is about the console, a real terminal (tmux): quoted names with
blanks, output that follows redirection, messages that say what went wrong, the hints where the
word rules surprise, and extracting into a new tree. Run as an ordinary user when the tests run
as root."""

import os
import shlex
import shutil
import subprocess
import tempfile
import unittest

from duv2test import have, read_tree, write_tree
from terminal import Terminal, have_tmux

BUILD_DIR = os.environ.get("DUV2_BUILD_DIR", "")
NOBODY = 65534
TREE = {"README.TXT": b"packed\n", "docs/list.txt": b"one\ntwo\n"}
PACKERS = {
    "zip": lambda out: ["zip", "-qr", out, "."],
    "7z": lambda out: ["7z", "a", "-bd", out, "."],
    "tar.xz": lambda out: ["tar", "-cJf", out, "."],
    "tar.gz": lambda out: ["tar", "-czf", out, "."],
    "tar.lzma": lambda out: ["tar", "-I", "lzma", "-cf", out, "."],
}
ARCHIVERS = ("zip", "unzip", "7z", "tar", "xz", "gzip")
USER = NOBODY if os.geteuid() == 0 and have("setpriv") else None


def pack(path, kind, tree=TREE):
    source = tempfile.mkdtemp(prefix="duv2-source-")
    try:
        write_tree(source, tree)
        subprocess.run(PACKERS[kind](path), cwd=source, check=True, capture_output=True,
                       stdin=subprocess.DEVNULL)
    finally:
        shutil.rmtree(source)


# Each row: name, the files to make in the home ({path: packer, "dir", or bytes}), the shell
# command run there ("duv2" is the installed program), whether it runs on a terminal, the status,
# then what must hold: texts in the standard output (on a terminal: on the screen) and in the
# standard error, texts in neither, and {path in the home: True (exists), False (absent), or the
# tree it holds}.
# A directory of 300 characters below the home, and one of 4,000.
DEEP = "/".join(c * 59 for c in "defgh")
DEEPER = "/".join(c * 199 for c in "abcdefghijklmnopqrst")
ROWS = [
    ("a quoted name with a blank tests", {"my archive.zip": "zip"}, 'duv2 "my archive.zip" -T',
     False, 0, ["No errors detected"], [], ["not defined"], {}),
    ("an escaped name with a blank lists", {"my archive.zip": "zip"}, r"duv2 my\ archive.zip -L",
     False, 0, ["README.TXT"], [], [], {}),
    ("a quoted name and directory with blanks extract", {"my archive.zip": "zip"},
     'duv2 "my archive.zip" "out dir"', False, 0, [], [], [], {"out dir": TREE, "out": False}),
    ("a quoted name with a blank converts", {"my archive.zip": "zip"},
     'duv2 -q "my archive.zip" 7z -R', False, 0, [], [], [],
     {"my archive.7z": True, "my archive.zip": False}),
    ("the help through a pipe on a terminal", {}, "duv2 --help | wc -l", True, 0, [], [],
     ["Usage"], {}),
    ("a typed target type that is not defined", {"chalk.zip": "zip"}, "duv2 chalk.zip ZIPP -R",
     False, 1, [], ["duv2: ZIPP is not a type ", " defines; it defines ZIP JAR "], ["No files"],
     {"chalk.zip": True}),
    ("a mask that selects nothing", {"a.7z": "7z"}, "duv2 '*.zip' 7z -R", False, 0, [],
     ["duv2: no file in ", " matches *.zip"], [], {"a.7z": True}),
    ("a test run that fails, named in host terms", {"cut.zip": b"PK\x03\x04cut"},
     "duv2 cut.zip -T", False, 1, [],
     ["duv2: cut.zip: the test run (unzip -t /", "/cut.zip) ended with status 9\nOS error: 9\n"],
     [], {}),
    ("a switch before the archive name", {"a.tar.gz": "tar.gz"}, "duv2 -r a.tar.gz zip", False, 2,
     ["Usage: duv2"], ["duv2: -r is a switch, and switches come after the archive name"],
     ["not defined"], {"a.tar.gz": True}),
    ("-q after the switch", {"a.tar.gz": "tar.gz"}, "duv2 a.tar.gz zip -r -q", False, 2,
     ["Usage: duv2"], ["duv2: -q goes before the archive name"], [], {"a.tar.gz": True}),
    ("a type where a directory goes extracts, with a hint", {"pkg.tar.xz": "tar.xz"},
     "duv2 pkg.tar.xz zip", False, 0, [],
     ["duv2: extracting into the new directory zip; to convert to ZIP instead, add -R"], [],
     {"zip": TREE, "pkg.zip": False}),
    ("a word taken as a switch by its second letter, with a hint", {"a.zip": "zip"},
     "duv2 a.zip utils", False, 0, ["No errors detected"],
     ["duv2: utils is taken as the -T switch by its second letter", "type ./utils"], [],
     {"utils": False}),
    ("a target type that its second letter makes a switch, with the type that packs the same",
     {"a.tar.lzma": "tar.lzma"}, "duv2 a.tar.lzma TLZ -R", False, 0, ["README.TXT"],
     ["duv2: TLZ is taken as the -L switch by its second letter, so the archive is listed, not "
      "converted; convert to TAR.LZMA, which packs the same\n"], ["by its content"],
     {"a.tar.lzma": True}),
    ("./ makes that word a directory", {"a.zip": "zip"}, "duv2 a.zip ./utils", False, 0, [], [],
     ["switch"], {"utils": TREE}),
    ("/LIST that names no directory lists", {"a.zip": "zip"}, "duv2 a.zip /LIST", False, 0,
     ["README.TXT"], [], [], {"LIST": False}),
    ("extract makes the directories on the way", {"a.zip": "zip"}, "duv2 a.zip a/b/c", False, 0,
     [], [], [], {"a/b/c": TREE}),
    ("a failed extract takes away the directory it made", {"cut.zip": b"PK\x03\x04cut"},
     "duv2 cut.zip new/out", False, 1, [], ["duv2: the directory new that this run made was removed again\n"], [],
     {"new": False}),
    ("extracting over existing files says how many were kept",
     {"a.zip": "zip", "out/README.TXT": b"mine\n", "out/docs/list.txt": b"mine too\n"},
     "duv2 a.zip out", False, 0, [], ["duv2: 2 files were already in out and kept as they were"],
     [], {"out": {"README.TXT": b"mine\n", "docs/list.txt": b"mine too\n"}}),
    ("-q converts one archive with the archivers' output in a log", {"pkg.tar.gz": "tar.gz"},
     "duv2 -q pkg.tar.gz zip -R", False, 0, [], [], ["DUV2 v1.02", "pkg/", "adding"],
     {"pkg.zip": True, "pkg.tar.gz": False}),
    ("-q shows the archivers' output of one archive that fails", {"cut.zip": b"PK\x03\x04cut"},
     "duv2 -q cut.zip 7z -R", False, 1,
     ["End-of-central-directory signature not found",
      "cut.zip was not converted: its test run ended with status 9"], [], ["DUV2 v1.02"],
     {"cut.zip": True}),
    ("a 300-character directory converting", {DEEP + "/a.zip": "zip"},
     "cd %s && duv2 -q a.zip 7z -R" % DEEP, False, 0, [], [], ["more than 255"],
     {DEEP + "/a.7z": True, DEEP + "/a.zip": False}),
    ("a 4,000-character directory in every mode", {DEEPER + "/a.zip": "zip"},
     "cd %s && duv2 a.zip -T && duv2 a.zip -L && duv2 a.zip out && duv2 a.zip 7z -R" % DEEPER,
     False, 0, ["No errors detected", "README.TXT"], [], ["more than 255"],
     {DEEPER + "/out": TREE, DEEPER + "/a.7z": True, DEEPER + "/a.zip": False}),
    ("a name that would not fit beside its directory", {"n" * 221 + ".zip": "zip"},
     "duv2 %s -T" % ("n" * 221 + ".zip"), False, 0, ["No errors detected"], [], [], {}),
    ("a directory named like an archive", {"DIR.ARJ": "dir"}, "duv2 DIR.ARJ -T", False, 1, [],
     ["duv2: DIR.ARJ: is a directory, not an archive\n"], ["no such file"], {}),
    ("a directory named like an archive to convert", {"DIR.ARJ": "dir"}, "duv2 DIR.ARJ zip -R",
     False, 1, [], ["duv2: DIR.ARJ: is a directory, not an archive\n"], ["no such file"], {}),
    ("failure lines redirected apart from the terminal", {"cut.zip": b"PK\x03\x04cut"},
     "duv2 cut.zip -T 2> err.txt", True, 1, ["DUV2 v1.02", "End-of-central-directory"], [],
     ["OS error"], {"err.txt": True}),
    ("a failed test redirected on a terminal", {"trunc.zip": b"PK\x03\x04cut"},
     "duv2 trunc.zip -T > log.txt 2>&1; echo status $?", True, 0, ["status 1"], [],
     ["OS error"], {"log.txt": True}),
]


@unittest.skipUnless(BUILD_DIR, "DUV2_BUILD_DIR is not set: run through ctest")
class ShellHabits(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="duv2-habits-")
        os.chmod(cls.scratch, 0o755)
        cls.prefix = os.path.join(cls.scratch, "prefix")
        subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", cls.prefix], check=True,
                       capture_output=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, True)

    def make_home(self, files):
        home = tempfile.mkdtemp(prefix="home-", dir=self.scratch)
        for path, what in files.items():
            full = os.path.join(home, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            if what == "dir":
                os.makedirs(full, exist_ok=True)
            elif isinstance(what, bytes):
                with open(full, "wb") as f:
                    f.write(what)
            else:
                pack(full, what)
        if USER is not None:
            subprocess.run(["chown", "-R", "%d:%d" % (USER, USER), home], check=True)
        return home

    def command(self, shell_text, home):
        argv = ["sh", "-c", shell_text]
        if USER is not None:
            argv = ["setpriv", "--reuid=%d" % USER, "--regid=%d" % USER, "--clear-groups", *argv]
        env = {"PATH": os.path.join(self.prefix, "bin") + ":/usr/bin:/bin", "LC_ALL": "C",
               "HOME": home, "TERM": "xterm"}
        for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if key in os.environ:
                env[key] = os.environ[key]
        return argv, env

    def test_rows(self):
        missing = [p for p in ARCHIVERS if not have(p)]
        if missing:
            self.skipTest("needs " + ", ".join(missing))
        for name, files, shell_text, on_terminal, status, out_has, err_has, absent, after in ROWS:
            with self.subTest(name):
                if on_terminal and not have_tmux():
                    self.skipTest("needs tmux")
                home = self.make_home(files)
                argv, env = self.command(shell_text, home)
                if on_terminal:
                    with Terminal(80, 25) as term:
                        screen = term.run(argv, env=env, cwd=home)
                    actual, out, err = screen.status, "\n" + screen.text() + "\n", ""
                else:
                    proc = subprocess.run(argv, env=env, cwd=home, stdin=subprocess.DEVNULL,
                                          capture_output=True, start_new_session=True,
                                          timeout=120)
                    actual = proc.returncode
                    out, err = proc.stdout.decode("latin-1"), proc.stderr.decode("latin-1")
                self.assertEqual(actual, status, out + err)
                for text in out_has:
                    self.assertIn(text, out, err)
                for text in err_has:
                    self.assertIn(text, err, out)
                for text in absent:
                    self.assertNotIn(text, out + err)
                for path, expected in after.items():
                    full = os.path.join(home, path)
                    if isinstance(expected, dict):
                        self.assertEqual(read_tree(full), expected, path)
                    else:
                        self.assertEqual(os.path.exists(full), expected, path)
                self.check_row(name, home, out)

    def check_row(self, name, home, out):
        """What a row's table entry cannot say."""
        if name == "-q converts one archive with the archivers' output in a log":
            self.assertLessEqual(len(out.splitlines()), 1, out)
        if name == "the help through a pipe on a terminal":
            argv, env = self.command("duv2 --help", home)
            shown = subprocess.run(argv, env=env, cwd=home, stdin=subprocess.DEVNULL,
                                   capture_output=True, check=True).stdout
            self.assertGreater(shown.count(b"\n"), 20)
            self.assertEqual(out.split(), [str(shown.count(b"\n"))])
        if name == "failure lines redirected apart from the terminal":
            with open(os.path.join(home, "err.txt"), "rb") as f:
                self.assertRegex(f.read(), rb"\Aduv2: cut.zip: the test run \(unzip -t [^\n]*\) "
                                           rb"ended with status 9\nOS error: 9\n\Z")
        if name == "a failed test redirected on a terminal":
            with open(os.path.join(home, "log.txt"), "rb") as f:
                log = f.read()
            self.assertIn(b"OS error: ", log)
            self.assertNotIn(b"\r", log)


if __name__ == "__main__":
    unittest.main()
