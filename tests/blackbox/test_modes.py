"""The run mode that the command line picks, end to end: the command text that reaches the
command processor (a fake one that records it), the directory it runs in, the banner and the exit
status. No mode is the help screen; so is a help word anywhere, and a second word that is no
switch but looks like one. Then the same word shapes with the real archivers behind duv2cmd: what
they make of dotted names, host paths, several names, names in lower case, and the time."""

import os
import re
import unittest

from duv2test import Sandbox, SandboxTest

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


def BATCH(*archives):
    """A rearchive batch of the archives in this order, each tested (made to fail: each is
    passed over, and the run goes on to the next)."""
    return ("batch", [T + archive for archive in archives])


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
    (("A.ZIP", "ALPHA"), (L + "C:\\WORK\\A.ZIP", "C:\\WORK")),
    (("A.ZIP", "STORE"), (T + "C:\\WORK\\A.ZIP", "C:\\WORK")),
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
    (("nosuch.zip", "OUTX"), MISSING("C:\\WORK\\NOSUCH.ZIP")),
    (("nosuch.zip", "-T"), MISSING("C:\\WORK\\NOSUCH.ZIP")),
    (("nosuch.zip", "-L"), MISSING("C:\\WORK\\NOSUCH.ZIP")),
    (("nosuch.zip", "ZIP", "-R"), MISSING("C:\\WORK\\NOSUCH.ZIP")),
    (("A.ZIP", "nosuch.zip", "ZIP", "-R"), MISSING("C:\\WORK\\NOSUCH.ZIP")),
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
    (("NO_SUCH.ZIP", "-T"), MISSING("C:\\WORK\\NO SUCH.ZIP")),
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
]


class RunModes(SandboxTest):
    def banner(self, console):
        first, _, rest = console.partition(b"\r\n")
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
                        self.assertEqual(self.banner(console), b"\r\nHELP SCREEN\r\n")
                        self.assertEqual(self.drive_trees(box), before)
                        continue
                    if expected is VERSION:
                        self.assertEqual((status, commands, stderr), (0, [], b""))
                        self.assertEqual(self.banner(console), b"")
                        continue
                    rest = self.banner(console)
                    if expected[0] == "missing":
                        self.assertEqual((status, commands), (1, []))
                        self.assertEqual(stderr.decode(), "duv2: %s: there is no such file\n"
                                         % expected[1])
                        self.assertEqual(self.drive_trees(box), before)
                        continue
                    if expected[0] == "batch":
                        self.assertEqual((status, [text for text, _ in commands]), (1, expected[1]))
                        self.assertIn(b"duv2: 0 converted, %d passed over" % len(expected[1]),
                                      stderr)
                        continue
                    if expected[0] == "rearchive":
                        self.assertEqual(status, 1)
                        self.assertEqual(len(commands), 1, commands)
                        self.assertEqual(commands[0][0], expected[1])
                        continue
                    self.assertEqual((status, stderr, rest), (0, b"", b"\r\n"))
                    command, directory = expected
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
                     "D$N\\A.ZIP", "X$E.ZIP"):
            box.write("C:\\WORK\\" + name, b"zip")
        box.write("D:\\B.ZIP", b"zip")
        for name in ("MY_DIR", "-DIR", "-MY_DIR"):
            os.mkdir(box.host("C:\\WORK\\" + name))
        return box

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


if __name__ == "__main__":
    unittest.main()
