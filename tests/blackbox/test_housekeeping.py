"""Deleting archives and carrying time stamps, on real directories mapped as drives."""

import os
import subprocess
import time
import unittest

from duv2test import PROGRAMS_DIR, Sandbox

PROBE = os.path.join(PROGRAMS_DIR, "housekeeping_probe") if PROGRAMS_DIR else ""


def set_dos_attrs(path, bits):
    os.setxattr(path, "user.DOSATTRIB", b"0x%x" % bits, follow_symlinks=False)


class HousekeepingTest(unittest.TestCase):
    def setUp(self):
        if not PROBE:
            self.skipTest("DUV2_TEST_PROGRAMS_DIR is not set: run through ctest")
        self.box = Sandbox()
        self.addCleanup(self.box.close)

    def probe(self, *args):
        proc = subprocess.run([PROBE, *args], cwd=self.box.host("C:\\WORK"), env=self.box.env(),
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        return proc.stdout.decode("latin-1").splitlines(), proc.stderr, proc.returncode

    def test_erase_held_file(self):
        box = self.box
        protected = box.write("C:\\WORK\\DATA.ARJ", "x", mode=0o444)
        try:
            set_dos_attrs(protected, 0x27)
        except OSError as error:
            self.skipTest("the file system refuses extended attributes: %s" % error)
        os.makedirs(box.host("C:\\WORK\\DIR.ARJ"))
        for path in ("C:\\WORK\\TWIN.ARJ", "C:\\WORK\\twin.arj", "C:\\WORK\\OTHER.ARJ"):
            box.write(path, "x")
        os.symlink("OTHER.ARJ", box.host("C:\\WORK\\LINK.ARJ"))
        # (path, the file held, code, not there afterwards): only the held file goes, whatever its
        # attributes.
        cases = [
            ("C:\\WORK\\DATA.ARJ", "C:\\WORK\\DATA.ARJ", "0", True),
            ("C:\\WORK\\TWIN.ARJ", "C:\\WORK\\TWIN.ARJ", "0", True),
            # Another file at the name, or nothing there: nothing to erase, and nothing erased.
            ("C:\\WORK\\OTHER.ARJ", "C:\\WORK\\twin.arj", "0", False),
            ("C:\\WORK\\NOSUCH.ARJ", "C:\\WORK\\twin.arj", "0", True),
            ("C:\\WORK\\DIR.ARJ", "C:\\WORK\\DIR.ARJ", "5", False),
            # A link is erased as itself, never its target.
            ("C:\\WORK\\LINK.ARJ", "C:\\WORK\\LINK.ARJ", "0", True),
        ]
        for path, held, code, gone in cases:
            with self.subTest(path):
                out, err, status = self.probe("erase", path, held)
                self.assertEqual(status, 0, err)
                self.assertEqual(out[0], code)
                self.assertEqual(os.path.lexists(box.host(path)), not gone, path)
        for path in ("C:\\WORK\\twin.arj", "C:\\WORK\\OTHER.ARJ"):
            self.assertTrue(os.path.exists(box.host(path)), path)

    def test_copied_time_keeps_everything_else(self):
        box = self.box
        source = box.write("C:\\WORK\\OLD.ARJ", "old")
        target = box.write("C:\\WORK\\NEW.ZIP", "new content", mode=0o640)
        written = time.mktime((2021, 3, 14, 10, 20, 31, 0, 0, -1))
        os.utime(source, (written, written))
        accessed = time.mktime((2020, 1, 2, 3, 4, 6, 0, 0, -1))
        os.utime(target, (accessed, accessed + 1000))
        _, err, status = self.probe("copytime", "C:\\WORK\\OLD.ARJ", "C:\\WORK\\NEW.ZIP")
        self.assertEqual(status, 0, err)
        info = os.stat(target)
        self.assertEqual(info.st_mtime, written - 1)
        self.assertEqual(info.st_atime, accessed)
        self.assertEqual(info.st_mode & 0o777, 0o640)
        self.assertEqual(box.read("C:\\WORK\\NEW.ZIP"), b"new content")

    def test_time_stamp_failures_are_runtime_errors(self):
        box = self.box
        box.write("C:\\WORK\\RO.ARJ", "x", mode=0o444)
        box.write("C:\\WORK\\OK.ARJ", "x")
        cases = [
            ("C:\\WORK\\MISSING.ARJ", "C:\\WORK\\OK.ARJ", 2),
            ("C:\\WORK\\RO.ARJ", "C:\\WORK\\OK.ARJ", 5),
            ("C:\\WORK\\OK.ARJ", "C:\\WORK\\MISSING.ZIP", 2),
        ]
        for source, target, code in cases:
            with self.subTest(source=source, target=target):
                _, err, status = self.probe("copytime", source, target)
                self.assertEqual(status, code)
                self.assertRegex(err, rb"^Runtime error %d at [0-9A-F]{8}\.\r\n$" % code)


if __name__ == "__main__":
    unittest.main()
