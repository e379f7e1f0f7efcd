"""The command processor built into duv2. When the command processor to start is the duv2cmd built
with the program (the same build ID), duv2 runs that command processor's code itself and starts
the archiver directly; any other file there, another build included, is started. Both ways must
give the same console, standard error and exit status, and the archiver the same arguments."""

import os
import re
import subprocess
import sys
import unittest

from duv2test import DUV2CMD_BIN, SandboxTest, have

# Records who started it and with what, then ends as the archive's name says.
PROBE = r'''#!%s
import os, signal, sys
with open("/proc/%%d/comm" %% os.getppid()) as f:
    parent = f.read().strip()
with open(os.environ["PROBE_LOG"], "a") as f:
    f.write("%%s\t%%s\t%%s\n" %% (parent, os.getcwd(), "|".join(sys.argv[1:])))
print("probe output for", os.path.basename(sys.argv[2]))
name = os.path.basename(sys.argv[2]).upper()
if name.startswith("EXIT3"):
    sys.exit(3)
if name.startswith("KILLED"):
    os.kill(os.getpid(), signal.SIGKILL)
'''

CONTROL = [
    'ARC_E "PRB"',
    'ARC_X "NOSUCH.EXE x $D$N$E"',
    'ARC_T "C:\\TOOLS\\PROBE -t $D$N$E *.TXT > NUL"',
    'ARC_L "C:\\TOOLS\\PROBE -l $D$N$E"',
]


def build_id(program):
    notes = subprocess.run(["readelf", "-n", program], capture_output=True, text=True).stdout
    found = re.search(r"Build ID: ([0-9a-f]+)", notes)
    return bytes.fromhex(found.group(1)) if found else None


@unittest.skipUnless(DUV2CMD_BIN, "DUV2CMD_BIN is not set: run through ctest")
@unittest.skipUnless(have("readelf"), "needs readelf")
class BuiltInCommandProcessor(SandboxTest):
    def setUp(self):
        super().setUp()
        self.box.control_file(CONTROL)
        probe = self.box.write("C:\\TOOLS\\PROBE", PROBE % sys.executable, mode=0o755)
        self.assertTrue(os.access(probe, os.X_OK))
        self.log = os.path.join(self.box.root, "probe.log")
        # The same program as another build: one byte of its build ID differs.
        identity = build_id(DUV2CMD_BIN)
        self.assertIsNotNone(identity, "duv2cmd has no build ID")
        with open(DUV2CMD_BIN, "rb") as f:
            data = f.read()
        self.assertEqual(data.count(identity), 1)
        other = identity[:-1] + bytes([identity[-1] ^ 1])
        os.makedirs(os.path.join(self.box.root, "other"))
        self.other_build = os.path.join(self.box.root, "other", "duv2cmd")
        with open(self.other_build, "wb") as f:
            f.write(data.replace(identity, other))
        os.chmod(self.other_build, 0o755)
        for name in ("B.TXT", "A.TXT"):
            self.box.write("C:\\WORK\\" + name, "text")

    def run_with(self, comspec, *args):
        if os.path.exists(self.log):
            os.remove(self.log)
        env = self.box.env(comspec=comspec, extra={"PROBE_LOG": self.log})
        console, errors, status = self.box.run(*args, env=env)
        runs = []
        if os.path.exists(self.log):
            with open(self.log) as f:
                runs = [line.rstrip("\n").split("\t") for line in f]
        return console, errors, status, runs

    def test_the_same_results_either_way(self):
        cases = [
            # name, arguments, the archiver's arguments after the archive (None: it never runs),
            # the program's exit status, the end of its console, then of its standard error
            ("list", ["OK.PRB", "-L"], ["-l"], 0, b"probe output for OK.PRB"),
            ("an exit status", ["EXIT3.PRB", "-L"], ["-l"], 1, b" 3"),
            ("a signal", ["KILLED.PRB", "-L"], ["-l"], 1, b" 137"),
            ("wildcards, output to NUL", ["OK.PRB", "-T"], ["-t", "A.TXT", "B.TXT"], 0, b""),
            ("a program not found", ["OK.PRB", "OUT"], None, 1, b" 127"),
        ]
        work = self.box.host("C:\\WORK")
        for name, args, archiver_args, status, console_end in cases:
            with self.subTest(name):
                self.box.write("C:\\WORK\\" + args[0], "archive")
                built_in = self.run_with(DUV2CMD_BIN, *args)
                started = self.run_with(self.other_build, *args)
                self.assertEqual(built_in[:3], started[:3])
                console, errors, code, runs = built_in
                self.assertEqual(code, status, errors)
                self.assertTrue((console + errors).rstrip().endswith(console_end), console + errors)
                if archiver_args is None:
                    self.assertEqual((runs, started[3]), ([], []))
                    self.assertIn(b"duv2cmd: NOSUCH.EXE: program not found", errors)
                    continue
                # Built in, duv2 starts the archiver itself; the other build is started and
                # starts it.
                expected = "|".join([archiver_args[0], os.path.join(work, args[0])] +
                                    archiver_args[1:])
                self.assertEqual(runs, [["duv2", work, expected]])
                self.assertEqual(started[3], [["duv2cmd", work, expected]])


if __name__ == "__main__":
    unittest.main()
