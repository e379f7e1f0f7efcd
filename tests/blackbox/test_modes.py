"""The run mode that the command line picks, end to end: the command text that reaches the
command processor (a fake one that records it), the directory it runs in, the banner and the exit
status. No mode is the help screen; so is a help word anywhere, and a second word that is no
switch but looks like one. Then the same word shapes with the real archivers behind duv2cmd: what
they make of dotted names, host paths, several names, names in lower case, and the time."""

import os
import re
import shutil
import subprocess
import time
import unittest

from duv2test import (DUV2CMD_BIN, SOURCE_DIR, Sandbox, SandboxTest, read_tree, skip_unless,
                      write_tree)

CONTROL = [
    'ARC_E "ZIP"',
    'ARC_A "ADD $D$N$E"',
    'ARC_X "EXTRACT $D$N$E"',
    'ARC_T "TEST $D$N$E"',
    'ARC_L "LIST $D$N$E"',
    'HlpMsg "HELP SCREEN"',
]

HELP = "help"  # the help screen, no command, status 0
USAGE = "usage"  # the help screen, no command, nothing made, status 2
VERSION = "version"  # the banner line alone, status 0
X, T, L = "/C EXTRACT ", "/C TEST ", "/C LIST "


def R(archive):
    """The rearchive mode, whose first step is the test of archive (made to fail, so that it is
    the only step)."""
    return ("rearchive", T + archive)


def BATCH(*archives, skipped=()):
    """A rearchive batch of the archives in this order, each tested (made to fail: each is
    passed over, and the run goes on to the next); skipped: the files it names as not of a
    defined type."""
    return ("batch", [T + archive for archive in archives], list(skipped))


def MISSING(name):
    """One line on the standard error that names the missing archive, status 1, nothing run or
    made."""
    return ("missing", name)


# Arguments ({C} stands for drive C:'s host directory), then what runs: HELP, USAGE, VERSION, R,
# or the command text and the directory it runs in. Each row starts from the tree of
# box_for_row.
ROWS = [
    ((), HELP),
    (("A.ZIP",), HELP),
    (("A.ZIP", "-T"), (T + "C:\\WORK\\A.ZIP", "C:\\WORK")),
    (("A.ZIP", "/L"), (L + "C:\\WORK\\A.ZIP", "C:\\WORK")),
    (("a.zip", "-t"), (T + "C:\\WORK\\A.ZIP", "C:\\WORK")),
    (("a.zip", "-l"), (L + "C:\\WORK\\A.ZIP", "C:\\WORK")),
    # ... with one line that says so, and how to extract instead.
    (("A.ZIP", "ALPHA"), (L + "C:\\WORK\\A.ZIP", "C:\\WORK",
                          "ALPHA is taken as the -L switch by its second letter")),
    (("A.ZIP", "STORE"), (T + "C:\\WORK\\A.ZIP", "C:\\WORK", "type ./STORE")),
    (("A.ZIP", "L"), (X + "C:\\WORK\\A.ZIP", "C:\\WORK\\L")),
    (("A.ZIP", "-L", "-R"), (L + "C:\\WORK\\A.ZIP", "C:\\WORK")),
    (("A.ZIP", "ZIP", "-R"), R("C:\\WORK\\A.ZIP")),
    (("a.zip", "zip", "/r"), R("C:\\WORK\\A.ZIP")),
    (("A.ZIP", "RAR", "R"), (X + "C:\\WORK\\A.ZIP", "C:\\WORK\\RAR")),
    (("A.ZIP", "C:\\OUT"), (X + "C:\\WORK\\A.ZIP", "C:\\OUT")),
    (("A.ZIP", "C:\\OUT", "-X"), (X + "C:\\WORK\\A.ZIP", "C:\\OUT")),
    (("A.ZIP", "C:\\OUT", "-T"), (X + "C:\\WORK\\A.ZIP", "C:\\OUT")),
    # A directory made for the run gets the name as typed.
    (("a.zip", "c:\\out"), (X + "C:\\WORK\\A.ZIP", "C:\\out")),
    (("A.ZIP", "out.d"), (X + "C:\\WORK\\A.ZIP", "C:\\WORK\\out.d")),
    (("A.ZIP", "my_dir"), (X + "C:\\WORK\\A.ZIP", "C:\\WORK\\MY_DIR")),
    (("MY_DATA.ZIP", "C:\\NEW_DIR"), (X + "C:\\WORK\\MY DATA.ZIP", "C:\\NEW DIR")),
    (("A.ZIP", "C:\\OUT_"), (X + "C:\\WORK\\A.ZIP", "C:\\OUT ")),
    # More than three words: several names before a type and -R, or a usage error.
    (("A.ZIP", "C:\\OUT", "-X", "-R", "MORE"), USAGE),
    (("A.ZIP", "OUT", "-X", "MORE"), USAGE),
    (("A.ZIP", "SUB/B.ZIP", "ZIP", "ARJ"), USAGE),
    (("A.ZIP", "SUB/B.ZIP", "-Z", "-R"), USAGE),
    (("a.zip", "sub/b.zip", "zip", "-r"), BATCH("C:\\WORK\\A.ZIP", "C:\\WORK\\SUB\\B.ZIP")),
    (("A.ZIP", "SUB/B.ZIP", "lodash-4.17.21.zip", "ZIP", "/R"),
     BATCH("C:\\WORK\\A.ZIP", "C:\\WORK\\lodash-4.17.21.zip", "C:\\WORK\\SUB\\B.ZIP")),
    (("SUB/*.ZIP", "A.ZIP", "A.ZIP", "ZIP", "-R"), BATCH("C:\\WORK\\SUB\\B.ZIP", "C:\\WORK\\A.ZIP")),
    (("A.ZIP", "NOTES.TXT", "ZIP", "-R"), BATCH("C:\\WORK\\A.ZIP", skipped=["NOTES.TXT"])),
    (("-q", "A.ZIP", "SUB/B.ZIP", "ZIP", "-R"), BATCH("C:\\WORK\\A.ZIP", "C:\\WORK\\SUB\\B.ZIP")),
    (("-q", "A.ZIP", "-T"), (T + "C:\\WORK\\A.ZIP", "C:\\WORK")),
    (("-q", "A.ZIP"), HELP),
    # Names with several dots: the type is the longest defined text after a dot.
    (("lodash-4.17.21.zip", "-T"), (T + "C:\\WORK\\LODASH-4.17.21.ZIP", "C:\\WORK")),
    (("lodash-4.17.21.zip", "-L"), (L + "C:\\WORK\\LODASH-4.17.21.ZIP", "C:\\WORK")),
    (("lodash-4.17.21.zip", "out"), (X + "C:\\WORK\\LODASH-4.17.21.ZIP", "C:\\WORK\\out")),
    (("lodash-4.17.21.zip", "ZIP", "-R"), R("C:\\WORK\\lodash-4.17.21.zip")),
    (("DOTS/*.zip", "ZIP", "-R"), R("C:\\WORK\\DOTS\\lodash-4.17.21.zip")),
    # A name that names no file runs nothing and makes nothing, in every mode.
    (("nosuch.zip", "OUTX"), MISSING("nosuch.zip")),
    (("nosuch.zip", "-T"), MISSING("nosuch.zip")),
    (("nosuch.zip", "-L"), MISSING("nosuch.zip")),
    (("nosuch.zip", "ZIP", "-R"), MISSING("nosuch.zip")),
    (("A.ZIP", "nosuch.zip", "ZIP", "-R"), MISSING("nosuch.zip")),
    # Placeholders in a directory or a name are filled in once.
    (("d$n/a.zip", "-T"), (T + "C:\\WORK\\D$N\\A.ZIP", "C:\\WORK")),
    (("x$e.zip", "-L"), (L + "C:\\WORK\\X$E.ZIP", "C:\\WORK")),
    # "/" separates like "\" in every mode; a leading "/" names a host path.
    (("sub/b.zip", "-L"), (L + "C:\\WORK\\SUB\\B.ZIP", "C:\\WORK")),
    (("SUB/B.ZIP", "ZIP", "-R"), R("C:\\WORK\\SUB\\B.ZIP")),
    (("SUB/*.ZIP", "ZIP", "-R"), R("C:\\WORK\\SUB\\B.ZIP")),
    (("A.ZIP", "c:/out"), (X + "C:\\WORK\\A.ZIP", "C:\\out")),
    (("A.ZIP", "SUB/NEW"), (X + "C:\\WORK\\A.ZIP", "C:\\WORK\\SUB\\NEW")),
    (("D:/B.ZIP", "-T"), (T + "D:\\B.ZIP", "C:\\WORK")),
    (("{C}/work/sub/b.zip", "-T"), (T + "C:\\WORK\\SUB\\B.ZIP", "C:\\WORK")),
    (("{C}/WORK/SUB/*.ZIP", "ZIP", "-R"), R("C:\\WORK\\SUB\\B.ZIP")),
    # A host path as the second word is a directory, whatever its second character; "/T" and
    # "/L" stay switches.
    (("A.ZIP", "{C}/WORK/tout"), (X + "C:\\WORK\\A.ZIP", "C:\\WORK\\tout")),
    (("A.ZIP", "{C}/work/lout", "-R"), (X + "C:\\WORK\\A.ZIP", "C:\\WORK\\lout")),
    (("A.ZIP", "/T"), (T + "C:\\WORK\\A.ZIP", "C:\\WORK")),
    # Underscores: a blank, unless only the name as typed exists.
    (("MY_FILE.ZIP", "-T"), (T + "C:\\WORK\\MY_FILE.ZIP", "C:\\WORK")),
    (("BOTH_WAYS.ZIP", "-T"), (T + "C:\\WORK\\BOTH WAYS.ZIP", "C:\\WORK")),
    (("NO_SUCH.ZIP", "-T"), MISSING("NO_SUCH.ZIP")),
    (("MY_F*.ZIP", "ZIP", "-R"), R("C:\\WORK\\MY_FILE.ZIP")),
    (("A.ZIP", "MY_DIR"), (X + "C:\\WORK\\A.ZIP", "C:\\WORK\\MY_DIR")),
    (("A.ZIP", "NEW_DIR"), (X + "C:\\WORK\\A.ZIP", "C:\\WORK\\NEW DIR")),
    # A second word that starts with "-" is a switch: test, list, or a usage error, unless it
    # names an existing directory.
    (("A.ZIP", "-Z"), USAGE),
    (("A.ZIP", "-X"), USAGE),
    (("A.ZIP", "-R"), USAGE),
    (("A.ZIP", "-"), USAGE),
    (("A.ZIP", "-Z", "-R"), USAGE),
    (("A.ZIP", "--list"), USAGE),
    (("A.ZIP", "-test"), (T + "C:\\WORK\\A.ZIP", "C:\\WORK")),
    (("A.ZIP", "-DIR"), (X + "C:\\WORK\\A.ZIP", "C:\\WORK\\-DIR")),
    (("A.ZIP", "-MY_DIR"), (X + "C:\\WORK\\A.ZIP", "C:\\WORK\\-MY_DIR")),
    # Help and version words in any place.
    (("-h",), HELP),
    (("A.ZIP", "--help"), HELP),
    (("A.ZIP", "OUT", "-?"), HELP),
    (("A.ZIP", "OUT", "-X", "--HELP"), HELP),
    (("A.ZIP", "ZIP", "-R", "-H"), HELP),
    (("--version",), VERSION),
    (("A.ZIP", "-T", "--Version"), VERSION),
    (("--version", "-h"), VERSION),
    (("-v",), VERSION),
    (("A.ZIP", "-V"), VERSION),
    (("A.ZIP", "OUT", "-v", "-h"), VERSION),
]


class RunModes(SandboxTest):
    def banner(self, console):
        first, _, rest = console.partition(b"\n")
        self.assertTrue(first.startswith(b"DUV2 v1.02 "), console)
        return rest

    def test_mode_table(self):
        for args, expected in ROWS:
            with self.subTest(args=args):
                with self.box_for_row() as box:
                    args = [arg.replace("{C}", box.c) for arg in args]
                    statuses = {"rearchive": (1,), "batch": (1,) * 9}.get(expected[0], ())
                    comspec = box.fake_comspec(statuses)
                    before = self.drive_trees(box)
                    console, stderr, status = box.run(*args, comspec=comspec)
                    commands = box.commands()
                    if expected in (HELP, USAGE):
                        self.assertEqual((status, commands), (0 if expected is HELP else 2, []))
                        self.assertEqual(self.banner(console), b"\nHELP SCREEN\n")
                        self.assertEqual(self.drive_trees(box), before)
                        continue
                    if expected is VERSION:
                        self.assertEqual((status, commands, stderr), (0, [], b""))
                        self.assertEqual(self.banner(console), b"")
                        continue
                    # -q leaves the banner and its empty line out.
                    quiet = args[0] == "-q"
                    rest = b"\n" + console if quiet else self.banner(console)
                    if quiet:
                        self.assertFalse(console.startswith(b"DUV2 v1.02"), console)
                    if expected[0] == "missing":
                        self.assertEqual((status, commands), (1, []))
                        self.assertEqual(stderr.decode(), "duv2: %s: there is no such file\n"
                                         % expected[1])
                        self.assertEqual(self.drive_trees(box), before)
                        continue
                    if expected[0] == "batch":
                        self.assertEqual((status, [text for text, _ in commands]), (1, expected[1]))
                        passed_over = len(expected[1]) + len(expected[2])
                        self.assertIn(b"duv2: 0 converted, %d passed over" % passed_over, stderr)
                        for path in expected[2]:
                            self.assertIn(("duv2: %s was not converted: its type " % path).encode(),
                                          stderr)
                        continue
                    if expected[0] == "rearchive":
                        self.assertEqual(status, 1)
                        self.assertEqual(len(commands), 1, commands)
                        self.assertEqual(commands[0][0], expected[1])
                        continue
                    hint = expected[2].encode() if len(expected) > 2 else None
                    if hint is not None:
                        self.assertIn(hint, stderr)
                        self.assertEqual(len(stderr.splitlines()), 1, stderr)
                    self.assertEqual((status, stderr if hint is None else b"", rest), (0, b"", b"\n"))
                    command, directory = expected[:2]
                    self.assertEqual(commands, [(command, box.host(directory))])

    @staticmethod
    def drive_trees(box):
        return [sorted(os.walk(top)) for top in (box.c, box.d)]

    def box_for_row(self):
        # Each row starts from the same tree, so that directories made by one row do not meet
        # the next.
        box = Sandbox()
        box.control_file(CONTROL)
        for name in ("A.ZIP", "MY DATA.ZIP", "SUB\\B.ZIP", "MY_FILE.ZIP", "BOTH_WAYS.ZIP",
                     "BOTH WAYS.ZIP", "lodash-4.17.21.zip", "DOTS\\lodash-4.17.21.zip",
                     "D$N\\A.ZIP", "X$E.ZIP", "NOTES.TXT"):
            box.write("C:\\WORK\\" + name, b"zip")
        box.write("D:\\B.ZIP", b"zip")
        for name in ("MY_DIR", "-DIR", "-MY_DIR"):
            os.mkdir(box.host("C:\\WORK\\" + name))
        return box

    def test_nothing_to_convert_comes_before_the_temporary_directory(self):
        # A temporary directory that would be refused is never looked at by a run with nothing to
        # do; one with something to do refuses it.
        self.box.control_file(['TMPDIR "C:\\WORK"'] + CONTROL + ['Msg04 "NOTHING"'])
        self.box.write("C:\\WORK\\A.ZIP", b"zip")
        comspec = self.box.fake_comspec()
        cases = [("*.ARJ", 0, b"\nNOTHING\n", b""), ("*.ZIP", 1, b"\n", b"Napaka : 16\n")]
        for mask, code, shown, failure in cases:
            with self.subTest(mask):
                console, stderr, status = self.box.run(mask, "ZIP", "-R", comspec=comspec)
                self.assertEqual((self.banner(console), status), (shown, code))
                self.assertTrue(stderr.endswith(failure), stderr)
                self.assertEqual(self.box.commands(), [])

    def test_the_change_back_to_the_start_directory_is_checked(self):
        # The archiver removes the directory the program started in; the program cannot go back
        # there, and says so with the run-time error of the failed change.
        self.box.control_file(CONTROL)
        self.box.write("D:\\A.ZIP", b"zip")
        script = os.path.join(self.box.root, "remove-start-dir")
        with open(script, "w") as f:
            f.write("#!/bin/sh\nrmdir '%s'\n" % self.box.host("C:\\WORK"))
        os.chmod(script, 0o755)
        console, stderr, status = self.box.run("D:\\A.ZIP", "C:\\OUT", comspec=script)
        self.assertFalse(os.path.exists(self.box.host("C:\\WORK")))
        match = re.fullmatch(rb"Runtime error (\d+) at [0-9A-F]{8}\.\r\n", stderr)
        self.assertIsNotNone(match, stderr)
        self.assertEqual(status, int(match.group(1)))
        self.assertIn(status, (2, 3))


# The same word shapes with the real archivers behind duv2cmd and the installed control file.
TREE = {"a.txt": b"alpha\n", "sub/b.txt": b"beta\n" * 100}
PACK = {"zip": ["zip", "-q", "-r"], "tar.gz": ["tar", "-czf"], "tar": ["tar", "-cf"]}
UNPACK = {"zip": ["unzip", "-q"], "tar.gz": ["tar", "-xf"], "tar": ["tar", "-xf"]}
# Odd seconds and a fraction: the new archive keeps the time exactly, not in OS/2's two-second
# steps.
OLD_NS = int(time.mktime((2021, 3, 4, 3, 4, 5, 0, 0, -1))) * 10**9 + 900000000

# (name, archives to make (path below C: and its type), files to write, the directory the runs
# start in, the runs (arguments and status; {C} is drive C:'s host directory), extra environment,
# what each listed directory holds afterwards, the new archives (path: the archive whose time and
# tree it must have), the target directory that must hold the tree).
REAL_ROWS = [
    ("dotted names of a wildcard", {"WORK/lodash-4.17.21.zip": "zip", "WORK/other.zip": "zip"}, {},
     "C:\\WORK", [(("*.zip", "TAR.GZ", "-R"), 0)], {},
     {"WORK": ["lodash-4.17.21.TAR.GZ", "other.TAR.GZ"]},
     {"WORK/lodash-4.17.21.TAR.GZ": "WORK/lodash-4.17.21.zip", "WORK/other.TAR.GZ": "WORK/other.zip"},
     None),
    ("a .tar.gz round trip", {"WORK/pkg.tar.gz": "tar.gz"}, {}, "C:\\WORK",
     [(("pkg.tar.gz", "ZIP", "-R"), 0), (("pkg.ZIP", "TAR.GZ", "-R"), 0)], {},
     {"WORK": ["pkg.TAR.GZ"]}, {"WORK/pkg.TAR.GZ": "WORK/pkg.tar.gz"}, None),
    ("the target type as typed", {"WORK/a.zip": "zip"}, {}, "C:\\WORK", [(("a.zip", "tar", "-r"), 0)],
     {}, {"WORK": ["a.tar"]}, {"WORK/a.tar": "WORK/a.zip"}, None),
    # Before 1980 and after 2107 OS/2's packed time holds no such date: the host time is carried.
    ("times OS/2 cannot hold",
     {"WORK/old.zip": ("zip", 3 * 10**17 + 1), "WORK/new.zip": ("zip", 4389 * 10**15 + 7)}, {},
     "C:\\WORK", [(("*.zip", "TAR", "-R"), 0)], {}, {"WORK": ["old.TAR", "new.TAR"]},
     {"WORK/old.TAR": "WORK/old.zip", "WORK/new.TAR": "WORK/new.zip"}, None),
    ("several names as the shell gives them",
     {"WORK/a.zip": "zip", "WORK/b.zip": "zip", "WORK/c.1.zip": "zip"}, {}, "C:\\WORK",
     [(("a.zip", "b.zip", "c.1.zip", "tar", "-r"), 0)], {},
     {"WORK": ["a.tar", "b.tar", "c.1.tar"]},
     {"WORK/a.tar": "WORK/a.zip", "WORK/b.tar": "WORK/b.zip", "WORK/c.1.tar": "WORK/c.1.zip"}, None),
    ("several names with jobs", {"WORK/a.zip": "zip", "WORK/b.zip": "zip", "WORK/c.zip": "zip"}, {},
     "C:\\WORK", [(("a.zip", "b.zip", "c.zip", "tar", "-r"), 0)], {"DUV2_JOBS": "2"},
     {"WORK": ["a.tar", "b.tar", "c.tar"]},
     {"WORK/a.tar": "WORK/a.zip", "WORK/b.tar": "WORK/b.zip", "WORK/c.tar": "WORK/c.zip"}, None),
    # "$N" in the directory is no placeholder: the unrelated da/a.TAR stays.
    ("$N in a directory name", {"WORK/d$n/a.zip": "zip", "WORK/da/a.zip": "zip"},
     {"WORK/da/a.TAR": b"unrelated"}, "C:\\WORK\\d$n", [(("a.zip", "TAR", "-R"), 0)], {},
     {"WORK/d$n": ["a.TAR"], "WORK/da": ["a.TAR", "a.zip"]}, {"WORK/d$n/a.TAR": "WORK/d$n/a.zip"},
     None),
    ("a host path as the target", {"WORK/a.zip": "zip"}, {}, "C:\\WORK",
     [(("a.zip", "{C}/WORK/tout"), 0)], {}, {"WORK": ["a.zip", "tout"]}, {}, "WORK/tout"),
    ("a target directory in lower case", {"WORK/a.zip": "zip"}, {}, "C:\\WORK",
     [(("a.zip", "out.d"), 0)], {}, {"WORK": ["a.zip", "out.d"]}, {}, "WORK/out.d"),
    ("a missing archive", {"WORK/a.zip": "zip"}, {}, "C:\\WORK", [(("nosuch.zip", "OUTX"), 1)], {},
     {"WORK": ["a.zip"]}, {}, None),
]


@skip_unless("zip", "unzip", "tar", "gzip")
class RealWordShapes(SandboxTest):
    def setUp(self):
        super().setUp()
        if not DUV2CMD_BIN:
            self.skipTest("DUV2CMD_BIN is not set: run through ctest")

    def make(self, box, path, archive_type, stamp=OLD_NS):
        source = os.path.join(box.root, "source")
        shutil.rmtree(source, ignore_errors=True)
        write_tree(source, TREE)
        out = os.path.join(box.c, path)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        subprocess.run(PACK[archive_type] + [out, "."], cwd=source, check=True, capture_output=True)
        os.utime(out, ns=(stamp, stamp))
        return os.stat(out).st_mtime_ns

    def unpacked(self, box, archive, archive_type):
        target = os.path.join(box.root, "unpacked")
        shutil.rmtree(target, ignore_errors=True)
        os.makedirs(target)
        subprocess.run(UNPACK[archive_type] + [archive], cwd=target, check=True, capture_output=True)
        return read_tree(target)

    def test_real_table(self):
        control = os.path.join(SOURCE_DIR, "examples", "linux", "DUV2.CTL")
        for name, archives, files, cwd, runs, extra, listings, new, target in REAL_ROWS:
            with self.subTest(name), Sandbox() as box:
                shutil.copy(control, box.host("C:\\TOOLS\\DUV2.CTL"))
                home = os.path.join(box.root, "home")
                os.makedirs(os.path.join(home, ".cache"))
                env = box.env(comspec=DUV2CMD_BIN, drives="C=%s;D=%s;H=%s;Z=/" % (box.c, box.d, home),
                              extra=extra)
                times = {path: self.make(box, path, *((kind,) if isinstance(kind, str) else kind))
                         for path, kind in archives.items()}
                for path, data in files.items():
                    box.write("C:\\" + path.replace("/", "\\"), data)
                for args, status in runs:
                    args = [arg.replace("{C}", box.c) for arg in args]
                    console, err, actual = box.run(*args, cwd=cwd, env=env)
                    self.assertEqual(actual, status, (args, console, err))
                for directory, names in listings.items():
                    self.assertEqual(sorted(os.listdir(os.path.join(box.c, directory))), sorted(names))
                for path, old in new.items():
                    host = os.path.join(box.c, path)
                    self.assertEqual(os.stat(host).st_mtime_ns, times[old], path)
                    kind = "tar.gz" if path.upper().endswith(".TAR.GZ") else path.rsplit(".", 1)[1].lower()
                    self.assertEqual(self.unpacked(box, host, kind), TREE, path)
                if target:
                    self.assertEqual(read_tree(os.path.join(box.c, target)), TREE)
                for path, data in files.items():
                    self.assertEqual(box.read("C:\\" + path.replace("/", "\\")), data)


    def test_quiet_batch_shows_only_what_failed(self):
        # One at a time, -q or DUV2_QUIET=1 keeps the archivers' output of a conversion that
        # succeeds off the console; a failed one's is shown, and each archive gets its progress
        # line.
        control = os.path.join(SOURCE_DIR, "examples", "linux", "DUV2.CTL")
        ways = [("shown", (), {}), ("-q", ("-q",), {}), ("DUV2_QUIET", (), {"DUV2_QUIET": "1"})]
        for way, words, extra in ways:
            with self.subTest(way), Sandbox() as box:
                shutil.copy(control, box.host("C:\\TOOLS\\DUV2.CTL"))
                home = os.path.join(box.root, "home")
                os.makedirs(os.path.join(home, ".cache"))
                env = box.env(comspec=DUV2CMD_BIN, drives="C=%s;D=%s;H=%s;Z=/" % (box.c, box.d, home),
                              extra=extra)
                self.make(box, "WORK/good.zip", "zip")
                box.write("C:\\WORK\\bad.zip", b"PK\x03\x04 cut off")
                console, err, status = box.run(*words, "*.zip", "TAR", "-R", env=env)
                self.assertEqual(status, 1, err)
                self.assertEqual(sorted(os.listdir(box.host("C:\\WORK"))), ["bad.zip", "good.TAR"])
                self.assertIn(b"bad.zip", console)
                self.assertIn(b"duv2: 1 converted, 1 passed over", err)
                if way == "shown":
                    self.assertIn(b"testing: a.txt", console)
                    self.assertNotIn(b"done,", console)
                else:
                    self.assertNotIn(b"testing: a.txt", console)
                    self.assertIn(b"duv2: 2/2 done, 1 passed over", console)
                    self.assertIn(b"its log is kept", err)

if __name__ == "__main__":
    unittest.main()
