"""The program's own file must lie on a drive, as its current directory must."""

import os
import shutil
import subprocess
import tempfile
import unittest

from duv2test import PROGRAMS_DIR


class ProgramOnDriveTest(unittest.TestCase):
    def setUp(self):
        if not PROGRAMS_DIR:
            self.skipTest("DUV2_TEST_PROGRAMS_DIR is not set: run through ctest")
        self.root = tempfile.mkdtemp(prefix="duv2-process-")
        self.addCleanup(shutil.rmtree, self.root, True)

    def run_script(self, program, drives):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DUV2_DRIVES": drives, "LC_ALL": "C"}
        for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if key in os.environ:
                env[key] = os.environ[key]
        return subprocess.run([program, "t=up", "n"], cwd=self.root, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True,
                              start_new_session=True, timeout=60)

    def test_program_on_no_drive_ends_with_error_15(self):
        proc = self.run_script(os.path.join(PROGRAMS_DIR, "console_script"), "C=" + self.root)
        self.assertEqual(proc.returncode, 15)
        self.assertEqual(proc.stdout, b"")
        self.assertRegex(proc.stderr, rb"^Runtime error 15 at [0-9A-F]{8}\.\r\n$")

    def test_program_copied_onto_the_drive_runs(self):
        copy = os.path.join(self.root, "console_script")
        shutil.copy2(os.path.join(PROGRAMS_DIR, "console_script"), copy)
        proc = self.run_script(copy, "C=" + self.root)
        self.assertEqual((proc.returncode, proc.stdout), (0, b"up\n"), proc.stderr)


if __name__ == "__main__":
    unittest.main()
