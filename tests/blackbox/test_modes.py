"""The run mode that the command line picks, end to end: the command text that reaches the
command processor (a fake one that records it), the directory it runs in, the banner and the exit
status. No mode is the help screen."""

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

HELP = None  # the help screen, no command
X, T, L, R = "/C EXTRACT ", "/C TEST ", "/C LIST ", "REARCHIVE"

# Arguments, then what runs: HELP, or the command text and the directory it runs in. R is the
# rearchive mode, whose first step is the test of the archive (made to fail, so that it is the
# only step).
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
    (("A.ZIP", "ZIP", "-R"), R),
    (("a.zip", "zip", "/r"), R),
    (("A.ZIP", "RAR", "R"), (X + "C:\\WORK\\A.ZIP", "C:\\WORK\\RAR")),
    (("A.ZIP", "C:\\OUT"), (X + "C:\\WORK\\A.ZIP", "C:\\OUT")),
    (("A.ZIP", "C:\\OUT", "-X"), (X + "C:\\WORK\\A.ZIP", "C:\\OUT")),
    (("A.ZIP", "C:\\OUT", "-T"), (X + "C:\\WORK\\A.ZIP", "C:\\OUT")),
    (("a.zip", "c:\\out"), (X + "C:\\WORK\\A.ZIP", "C:\\OUT")),
    (("MY_DATA.ZIP", "C:\\NEW_DIR"), (X + "C:\\WORK\\MY DATA.ZIP", "C:\\NEW DIR")),
    (("A.ZIP", "C:\\OUT_"), (X + "C:\\WORK\\A.ZIP", "C:\\OUT ")),
    (("A.ZIP", "C:\\OUT", "-X", "-R", "MORE"), (X + "C:\\WORK\\A.ZIP", "C:\\OUT")),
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
                    statuses = (1,) if expected == R else ()
                    comspec = box.fake_comspec(statuses)
                    console, stderr, status = box.run(*args, comspec=comspec)
                    commands = box.commands()
                    if expected is HELP:
                        self.assertEqual((status, commands), (0, []))
                        self.assertEqual(self.banner(console), b"\r\nHELP SCREEN\r\n")
                        continue
                    rest = self.banner(console)
                    if expected == R:
                        self.assertEqual(status, 1)
                        self.assertEqual(len(commands), 1, commands)
                        self.assertEqual(commands[0][0], T + "C:\\WORK\\A.ZIP")
                        continue
                    self.assertEqual((status, stderr, rest), (0, b"", b"\r\n"))
                    command, directory = expected
                    self.assertEqual(commands, [(command, box.host(directory))])

    def box_for_row(self):
        # Each row starts from the same tree, so that directories made by one row do not meet
        # the next.
        box = Sandbox()
        box.control_file(CONTROL)
        box.write("C:\\WORK\\A.ZIP", b"zip")
        box.write("C:\\WORK\\MY DATA.ZIP", b"zip")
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
