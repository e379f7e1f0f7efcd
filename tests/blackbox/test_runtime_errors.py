"""The run-time error report: its exact bytes on the standard error, the exit status, and the
address that is the same from run to run."""

import os
import re
import subprocess
import unittest

from duv2test import PROGRAMS_DIR

PROGRAM = os.path.join(PROGRAMS_DIR, "runtime_error")
SANITIZED = "ASAN_OPTIONS" in os.environ


def run(kind):
    proc = subprocess.run([PROGRAM, kind], capture_output=True, stdin=subprocess.DEVNULL,
                          start_new_session=True, timeout=60)
    return proc.stdout, proc.stderr, proc.returncode


@unittest.skipUnless(PROGRAMS_DIR, "the test programs are not built: run through ctest")
class RuntimeErrorReport(unittest.TestCase):
    def test_reports(self):
        cases = [
            # kind, number, exception
            ("check-io", 2, None),
            ("negative-io", 144, None),
            ("segv", 216, "C0000005"),
            ("divide", 200, "C000009B"),
            ("stack", 202, "80000001"),
        ]
        if not SANITIZED:
            # The sanitizers' allocator answers an impossible size itself.
            cases.append(("heap", 203, None))
        for kind, number, exception in cases:
            with self.subTest(kind=kind):
                _, err, status = run(kind)
                tail = r" \(Exception %s\)" % exception if exception else ""
                self.assertRegex(err, re.compile(
                    rb"\ARuntime error %d at [0-9A-F]{8}%s\.\r\n\Z" % (number, tail.encode())))
                self.assertEqual(status, number)

    def test_address_is_stable_and_in_the_program(self):
        first = run("check-io")[1]
        second = run("check-io")[1]
        self.assertEqual(first, second)
        segv = run("segv")[1]
        self.assertEqual(segv, run("segv")[1])
        if not SANITIZED:
            # The allocation fails inside the shared C++ library, which moves from run to run.
            heap = run("heap")[1]
            self.assertEqual(heap, run("heap")[1])
            self.assertLess(int(heap[20:28], 16), 0x10000000)
        # An offset into the executable, not a load address.
        self.assertLess(int(segv[20:28], 16), 0x10000000)

    def test_exit_steps_hand_over_pending_output(self):
        out, err, status = run("output")
        self.assertEqual(out, b"pending\r\n")
        self.assertTrue(err.startswith(b"Runtime error 7 at "))
        self.assertEqual(status, 7)

    def test_terminate_writes_nothing(self):
        out, err, status = run("none")
        self.assertEqual((out, err, status), (b"", b"", 3))


if __name__ == "__main__":
    unittest.main()
