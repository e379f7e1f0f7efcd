"""The file-system unit tests once more as an ordinary user: root passes permission checks that
an ordinary user meets, so the read-only and directory-permission rules must hold for both."""

import os
import shutil
import subprocess
import unittest

BUILD_DIR = os.environ.get("DUV2_BUILD_DIR", "")
UNIT_TESTS = os.path.join(BUILD_DIR, "tests", "duv2_unit_tests")
SUITES = "Drives.*:PathTexts.*:SplitPath.*:Directories.*:DirectorySearch.*:MaskMatches.*:FileServices.*"
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


class FileSystemAsOrdinaryUser(unittest.TestCase):
    def test_unit_tests_pass_as_nobody(self):
        if not BUILD_DIR:
            self.skipTest("DUV2_BUILD_DIR is not set: run through ctest")
        if os.geteuid() != 0:
            self.skipTest("not root: the unit tests already ran as an ordinary user")
        if shutil.which("setpriv") is None:
            self.skipTest("needs setpriv")
        reachable = subprocess.run(NOBODY + ["test", "-x", UNIT_TESTS], capture_output=True)
        if reachable.returncode != 0:
            self.skipTest("the build directory is not open to user 65534")
        proc = subprocess.run(
            NOBODY + [UNIT_TESTS, "--gtest_filter=" + SUITES, "--gtest_brief=1"],
            cwd="/tmp",
            stdin=subprocess.DEVNULL,
            capture_output=True,
            text=True,
            timeout=300,
        )
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
        self.assertIn("PASSED", proc.stdout)


if __name__ == "__main__":
    unittest.main()
