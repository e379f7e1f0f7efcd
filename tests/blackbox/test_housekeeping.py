"""Removing the temporary tree, deleting archives and carrying time stamps, on real directories
mapped as drives, as root and as an ordinary user."""

import os
import shutil
import subprocess
import time
import unittest

from duv2test import PROGRAMS_DIR, Sandbox

PROBE = os.path.join(PROGRAMS_DIR, "housekeeping_probe") if PROGRAMS_DIR else ""
NOBODY = 65534


def set_dos_attrs(path, bits):
    os.setxattr(path, "user.DOSATTRIB", b"0x%x" % bits, follow_symlinks=False)


def tree_paths(top):
    """Every entry below top, relative, as a sorted list."""
    found = []
    for here, dirs, files in os.walk(top):
        for name in dirs + files:
            found.append(os.path.relpath(os.path.join(here, name), top))
    return sorted(found)


class HousekeepingTest(unittest.TestCase):
    def setUp(self):
        if not PROBE:
            self.skipTest("DUV2_TEST_PROGRAMS_DIR is not set: run through ctest")
        self.box = Sandbox()
        self.addCleanup(self.box.close)

    def probe(self, *args, user=None):
        command = [PROBE, *args]
        if user is not None:
            command = ["setpriv", "--reuid=%d" % user, "--regid=%d" % user, "--clear-groups"] + command
        proc = subprocess.run(command, cwd=self.box.host("C:\\WORK"), env=self.box.env(),
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        return proc.stdout.decode("latin-1").splitlines(), proc.stderr, proc.returncode

    def skip_unless_nobody_can_probe(self):
        if not shutil.which("setpriv"):
            self.skipTest("needs setpriv to drop root's privileges")
        reachable = subprocess.run(["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY,
                                    "--clear-groups", "test", "-x", PROBE], capture_output=True)
        if reachable.returncode != 0:
            self.skipTest("the build directory is not open to user %d" % NOBODY)

    def build_protected_tree(self):
        """C:\\DUV2SWP with nested read-only, hidden and system files, read-only and unsearchable
        directories, and links to a directory and a file outside, whose content must survive."""
        box = self.box
        outside = box.write("C:\\KEEP\\PRECIOUS.TXT", "precious")
        swp = box.host("C:\\DUV2SWP")
        box.write("C:\\DUV2SWP\\PLAIN.TXT", "a")
        box.write("C:\\DUV2SWP\\RO.TXT", "b", mode=0o444)
        hidden = box.write("C:\\DUV2SWP\\SUB\\HIDDEN.TXT", "c")
        system = box.write("C:\\DUV2SWP\\SUB\\DEEP\\SYSTEM.TXT", "d", mode=0o444)
        box.write("C:\\DUV2SWP\\SUB\\DEEP\\.dotfile", "e")
        box.write("C:\\DUV2SWP\\LOCKED\\INNER\\RO.TXT", "f", mode=0o444)
        box.write("C:\\DUV2SWP\\SHUT\\X.TXT", "g")
        os.symlink(os.path.dirname(outside), os.path.join(swp, "LINKDIR"))
        os.symlink(outside, os.path.join(swp, "SUB", "LINKFILE"))
        try:
            set_dos_attrs(hidden, 0x22)
            set_dos_attrs(system, 0x27)
            set_dos_attrs(box.host("C:\\DUV2SWP\\SUB\\DEEP"), 0x06)
        except OSError as error:
            self.skipTest("the file system refuses extended attributes: %s" % error)
        os.chmod(box.host("C:\\DUV2SWP\\LOCKED\\INNER"), 0o555)
        os.chmod(box.host("C:\\DUV2SWP\\LOCKED"), 0o555)
        os.chmod(box.host("C:\\DUV2SWP\\SHUT"), 0o000)
        return swp, outside

    def check_protected_tree_removed(self, user):
        swp, outside = self.build_protected_tree()
        if user is not None:
            for here, dirs, files in os.walk(self.box.root):
                for name in [here] + [os.path.join(here, n) for n in dirs + files]:
                    os.chown(name, user, user, follow_symlinks=False)
        lines, err, status = self.probe("remove", "C:\\DUV2SWP", user=user)
        self.assertEqual(status, 0, err)
        with open(outside) as f:
            self.assertEqual(f.read(), "precious")
        self.assertEqual(lines[0], "C:\\WORK")
        self.assertFalse(os.path.lexists(swp), tree_paths(swp) if os.path.exists(swp) else "")

    def test_protected_tree_is_removed_as_root(self):
        if os.geteuid() != 0:
            self.skipTest("not root: the ordinary-user case covers this user")
        self.check_protected_tree_removed(None)

    def test_protected_tree_is_removed_as_an_ordinary_user(self):
        if os.geteuid() == 0:
            self.skip_unless_nobody_can_probe()
            self.check_protected_tree_removed(NOBODY)
        else:
            self.check_protected_tree_removed(None)

    def test_a_subdirectory_that_cannot_be_entered_keeps_the_directory_current(self):
        # Another user's empty directory: an ordinary user can remove it but not enter it. The
        # conversion that clears the temporary directory runs its archivers wherever this leaves
        # the current directory.
        if os.geteuid() != 0:
            self.skipTest("needs root to make a directory of another user")
        self.skip_unless_nobody_can_probe()
        box = self.box
        box.write("C:\\DUV2SWP\\F.TXT", "x")
        for here, dirs, files in os.walk(box.root):
            for name in [here] + [os.path.join(here, n) for n in dirs + files]:
                os.chown(name, NOBODY, NOBODY, follow_symlinks=False)
        foreign = box.host("C:\\DUV2SWP\\FOREIGN")
        os.mkdir(foreign, 0o000)
        lines, err, status = self.probe("clear", "C:\\DUV2SWP", user=NOBODY)
        self.assertEqual(status, 0, err)
        self.assertEqual(lines[0], "C:\\DUV2SWP")
        self.assertFalse(os.path.lexists(foreign))

    def test_removal_cases(self):
        box = self.box
        cases = [
            # (name, directory, made current first, C: after, D: after, gone, kept)
            ("current itself", "C:\\DUV2SWP", "C:\\DUV2SWP", "C:\\", "D:\\",
             ["C:\\DUV2SWP"], ["C:\\WORK\\A.ARJ"]),
            ("current below it", "C:\\DUV2SWP", "C:\\DUV2SWP\\SUB", "C:\\", "D:\\",
             ["C:\\DUV2SWP"], []),
            ("missing", "C:\\NOSUCH", None, "C:\\WORK", "D:\\", [], ["C:\\DUV2SWP\\SUB\\F"]),
            ("other drive", "D:\\SWP", None, "C:\\WORK", "D:\\", ["D:\\SWP"], ["C:\\DUV2SWP\\F"]),
            ("trailing backslash", "C:\\DUV2SWP\\", None, "C:\\WORK", "D:\\", ["C:\\DUV2SWP"], []),
            ("relative", "SWP", None, "C:\\WORK", "D:\\", ["C:\\WORK\\SWP"],
             ["C:\\WORK\\A.ARJ", "C:\\DUV2SWP\\F"]),
            # An empty name must not clear the current directory or the drive's root.
            ("empty", "", None, "C:\\WORK", "D:\\", [],
             ["C:\\WORK\\A.ARJ", "C:\\DUV2SWP\\F", "C:\\TOP.ARJ"]),
        ]
        for name, directory, current, c_after, d_after, gone, kept in cases:
            with self.subTest(name):
                for path in ("C:\\DUV2SWP\\F", "C:\\DUV2SWP\\SUB\\F", "C:\\WORK\\A.ARJ",
                             "C:\\WORK\\SWP\\X\\F", "C:\\TOP.ARJ", "D:\\SWP\\IN\\F"):
                    box.write(path, "x")
                args = ["remove", directory] + ([current] if current else [])
                lines, err, status = self.probe(*args)
                self.assertEqual(status, 0, err)
                self.assertEqual(lines, [c_after, d_after])
                for path in gone:
                    self.assertFalse(os.path.lexists(box.host(path)), path)
                for path in kept:
                    self.assertTrue(os.path.exists(box.host(path)), path)

    def test_names_whose_path_does_not_fit_are_left_alone(self):
        # A path cut at 255 characters names another entry: here the directory itself again, which
        # without care recurses until the stack is gone.
        box = self.box
        # The deepest level that can still be searched ("*.*" fits), holding ABC, whose path just
        # fits, and ABCD, whose path is cut to ABC's.
        level = "C:\\DUV2SWP\\"
        while len(level) < 252 - 11:
            level += "D" * 10 + "\\"
        level += "E" * (252 - len(level) - 1) + "\\"
        self.assertEqual(len(level), 252)
        os.makedirs(box.host(level + "ABCD"))
        os.makedirs(box.host(level + "ABC"))
        box.write("C:\\DUV2SWP\\F", "x")
        lines, err, status = self.probe("remove", "C:\\DUV2SWP")
        self.assertEqual(status, 0, err)
        self.assertFalse(os.path.exists(box.host(level + "ABC")))
        self.assertTrue(os.path.isdir(box.host(level + "ABCD")))
        self.assertFalse(os.path.exists(box.host("C:\\DUV2SWP\\F")))

    def test_delete_files(self):
        box = self.box
        protected = box.write("C:\\WORK\\DATA.ARJ", "x", mode=0o444)
        try:
            set_dos_attrs(protected, 0x27)
        except OSError as error:
            self.skipTest("the file system refuses extended attributes: %s" % error)
        os.makedirs(box.host("C:\\WORK\\DIR.ARJ"))
        for path in ("C:\\WORK\\A.BAK", "C:\\WORK\\b.bak", "C:\\WORK\\SUB\\C.BAK", "C:\\WORK\\D.TXT",
                     "C:\\WORK\\TWIN.ARJ", "C:\\WORK\\twin.arj"):
            box.write(path, "x")
        cases = [
            ("C:\\WORK\\DATA.ARJ", ["C:\\WORK\\DATA.ARJ"]),
            ("C:\\WORK\\DIR.ARJ", []),
            ("C:\\WORK\\*.BAK", ["C:\\WORK\\A.BAK", "C:\\WORK\\b.bak"]),
            ("C:\\NOSUCH\\*.*", []),
            # One name without wildcards that two files share in different cases names neither.
            ("C:\\WORK\\TWIN.ARJ", []),
        ]
        for mask, gone in cases:
            with self.subTest(mask):
                _, err, status = self.probe("delete", mask)
                self.assertEqual(status, 0, err)
                for path in gone:
                    self.assertFalse(os.path.lexists(box.host(path)), path)
        for path in ("C:\\WORK\\DIR.ARJ", "C:\\WORK\\SUB\\C.BAK", "C:\\WORK\\D.TXT",
                     "C:\\WORK\\TWIN.ARJ", "C:\\WORK\\twin.arj"):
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
