"""Running the command processor at the memory threshold, which only a test program can choose:
the run at exactly 4096 bytes, and the refusal at 4095 with Msg01 and 8 alone."""

import os
import unittest

from duv2test import PROGRAMS_DIR, SandboxTest

PROBE = os.path.join(PROGRAMS_DIR, "run_command_probe")


@unittest.skipUnless(PROGRAMS_DIR, "the test programs are not built: run through ctest")
class MemoryThreshold(SandboxTest):
    def probe(self, *args, statuses=()):
        comspec = self.box.fake_comspec(statuses)
        return self.box.run(*args, program=PROBE, comspec=comspec)

    def test_runs(self):
        cases = [
            # name, probe arguments, fake statuses, the report on the standard error, exit status, command texts seen
            ("4096 bytes run", ["4096", "/C A.EXE"], [], b"", 0, ["/C A.EXE"]),
            ("a status after a run at 4096", ["4096", "/C A.EXE"], [3],
             b"OS Napaka: 3\n", 1, ["/C A.EXE"]),
            ("4095 bytes are refused", ["4095", "/C A.EXE"], [], b"Napaka : 8\n", 1, []),
            ("none at all are refused", ["0", "/C A.EXE"], [], b"Napaka : 8\n", 1, []),
            # The refusal is reported even though the status of the run before it is not 0.
            ("refusal after a failed run", ["4096", "/C A.EXE", "4095", "/C B.EXE"], [3],
             b"Napaka : 8\n", 1, ["/C A.EXE"]),
        ]
        for name, args, statuses, console, status, texts in cases:
            with self.subTest(name):
                if os.path.exists(self.box.comspec_log):
                    os.remove(self.box.comspec_log)
                out, err, code = self.probe(*args, statuses=statuses)
                self.assertEqual((out, err), (b"", console))
                self.assertEqual(code, status)
                self.assertEqual([text for text, _ in self.box.commands()], texts)


if __name__ == "__main__":
    unittest.main()
