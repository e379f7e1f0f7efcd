"""Every exit status the program gives, one row each, end to end with a fake command processor;
and the DUV2_DRIVES entries that end the program before it does anything."""

import os
import unittest

from duv2test import SandboxTest

CONTROL = [
    'ARC_E "ZIP"',
    'ARC_T "TEST $D$N$E"',
    'ARC_X "EXTRACT $D$N$E"',
    'HlpMsg "HELP"',
    'Msg01 "M1:"',
    'Msg02 "M2:"',
    'Msg03 "M3 $A"',
]


class ExitStatuses(SandboxTest):
    def test_status_table(self):
        self.box.write("C:\\WORK\\A.ZIP", b"zip")
        cases = [
            # name, arguments, statuses of the fake command processor (None: COMSPEC empty),
            # status, the console after the banner line, the standard error's last line
            ("success", ("A.ZIP", "-T"), [0], 0, b"\n", b""),
            ("no mode: the help screen", ("A.ZIP",), [], 0, b"\nHELP\n", b""),
            ("help asked for", ("A.ZIP", "-T", "--help"), [], 0, b"\nHELP\n", b""),
            ("the version", ("--version",), [], 0, b"", b""),
            ("the archiver cannot be run", ("A.ZIP", "-T"), None, 1, b"\n", b"M1:2"),
            ("the archiver fails", ("A.ZIP", "-T"), [9], 1, b"\n", b"M2:9"),
            ("an undefined type", ("A.RAR", "-T"), [], 1, b"\n", b"M3 RAR"),
            ("a usage error", ("A.ZIP", "-Q"), [], 2, b"\nHELP\n", None),
        ]
        self.box.control_file(CONTROL)
        for name, args, statuses, status, shown, failure in cases:
            with self.subTest(name):
                comspec = "" if statuses is None else self.box.fake_comspec(statuses)
                console, stderr, actual = self.box.run(*args, comspec=comspec)
                banner, _, rest = console.partition(b"\n")
                self.assertTrue(banner.startswith(b"DUV2 v1.02 "), console)
                self.assertEqual((actual, rest), (status, shown))
                if failure is not None:
                    self.assertEqual(stderr.splitlines()[-1:], [failure] if failure else [])

    def test_an_unusable_drive_entry_ends_the_program_before_anything(self):
        file = self.box.write("C:\\WORK\\FILE", b"x")
        self.box.write("C:\\WORK\\A.ZIP", b"zip")
        comspec = self.box.fake_comspec()
        cases = [
            # DUV2_DRIVES, the entry named; "{c}" is drive C:'s directory
            ("C=/nonexist;Z=/", "C=/nonexist"),
            ("C=tmp;Z=/", "C=tmp"),
            ("C=/etc/hostname;Z=/", "C=/etc/hostname"),
            ("C={c};Z=/;D={c}/WORK/FILE", "D={c}/WORK/FILE"),
            ("C={c};Z;D=/", "Z"),
            ("C={c};Z=;D=/", "Z="),
            ("C={c};ZZ=/", "ZZ=/"),
            ("C={c};Z:/", "Z:/"),
        ]
        self.assertTrue(os.path.isfile(file))
        for drives, entry in cases:
            drives, entry = (text.replace("{c}", self.box.c) for text in (drives, entry))
            with self.subTest(drives):
                # Extraction would make a directory and write the missing control file.
                console, stderr, status = self.box.run(
                    "A.ZIP", "OUT", env=self.box.env(comspec=comspec, drives=drives))
                self.assertEqual((status, console), (78, b""))
                lines = stderr.decode("latin-1").splitlines()
                self.assertEqual(len(lines), 1, stderr)
                self.assertTrue(lines[0].startswith('duv2: DUV2_DRIVES entry "%s" ' % entry),
                                lines[0])
                self.assertFalse(os.path.exists(self.box.host("C:\\TOOLS\\DUV2.CTL")))
                self.assertFalse(os.path.exists(self.box.host("C:\\WORK\\OUT")))
                self.assertEqual(self.box.commands(), [])


if __name__ == "__main__":
    unittest.main()
