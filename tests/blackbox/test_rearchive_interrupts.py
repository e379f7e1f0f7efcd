"""Interrupting a conversion at known steps: a fake archiver that stops at one step lets the test
signal duv2 there. Whatever the step, the old archive stays byte for byte, what the run made goes,
no archiver is left running, and the status is 128 plus the signal."""

import os
import signal
import subprocess
import sys
import time

from duv2test import SandboxTest
from rearchive_box import RearchiveBox

# Packs by writing a part of the archive, and stops at the step whose prefix it is given, after
# writing its pid, until it is ended.
STOPPING_ARCHIVER = r'''
import os, sys, time
text = sys.argv[1] if len(sys.argv) > 1 else ""
command = text[3:]
def host(word):
    return os.path.join(DRIVE_C, *[p for p in word[3:].split("\\") if p])
if command.startswith("ARJ.EXE x"):
    with open("F.TXT", "w") as f:
        f.write("unpacked")
if command.startswith("ZIP.EXE"):
    with open(host(command.split()[2]), "w") as f:
        f.write("half an archive")
if command.startswith(STOP_AT):
    with open(PID_FILE, "w") as f:
        f.write(str(os.getpid()))
    while True:
        time.sleep(0.05)
'''

STEPS = {
    "test": "ARJ.EXE t",
    "extract": "ARJ.EXE x",
    "add": "ZIP.EXE",
    "check extract": "UNZIP.EXE",
}


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A zombie that nobody reaps is gone for every purpose here.
    with open("/proc/%d/stat" % pid) as f:
        return f.read().split(") ")[-1][0] != "Z"


class InterruptTest(SandboxTest):
    box_class = RearchiveBox

    def start(self, stop_at, env=None):
        box = self.box
        pid_file = os.path.join(box.root, "archiver.pid")
        if os.path.exists(pid_file):
            os.remove(pid_file)
        script = os.path.join(box.root, "stopping-archiver")
        with open(script, "w") as f:
            f.write("#!%s\nDRIVE_C = %r\nSTOP_AT = %r\nPID_FILE = %r\n%s" % (
                sys.executable, box.c, stop_at, pid_file, STOPPING_ARCHIVER))
        os.chmod(script, 0o755)
        proc = subprocess.Popen([box.program, "DATA.ARJ", "ZIP", "-R"], cwd=box.host("C:\\WORK"),
                                env=env or box.env(comspec=script), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                start_new_session=True)
        self.addCleanup(proc.wait)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        for _ in range(1200):
            if os.path.exists(pid_file) and os.path.getsize(pid_file) > 0:
                with open(pid_file) as f:
                    return proc, int(f.read())
            if proc.poll() is not None:
                self.fail("duv2 ended before the step: %r" % (proc.communicate(),))
            time.sleep(0.05)
        self.fail("the archiver never reached the step")

    def wait_gone(self, pid):
        for _ in range(200):
            if not alive(pid):
                return
            time.sleep(0.05)
        os.kill(pid, signal.SIGKILL)
        self.fail("the archiver outlived duv2")

    def test_signals_at_each_step(self):
        box = self.box
        for step, prefix in STEPS.items():
            for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
                with self.subTest(step=step, signal=signum.name):
                    box.write("C:\\WORK\\DATA.ARJ", "old")
                    proc, pid = self.start(prefix)
                    os.kill(proc.pid, signum)
                    out, err = proc.communicate(timeout=60)
                    self.assertEqual(proc.returncode, 128 + signum, err)
                    self.assertEqual(err.count(b"\n"), 1, err)
                    self.assertIn(b"interrupted", err)
                    self.wait_gone(pid)
                    self.assertEqual(box.read("C:\\WORK\\DATA.ARJ"), b"old")
                    self.assertEqual(sorted(os.listdir(box.host("C:\\WORK"))), ["DATA.ARJ"])
                    self.assertFalse(os.path.lexists(box.host("C:\\DUV2SWP")))
                    self.assertFalse(os.path.lexists(box.host("C:\\DUV2SWP.CHK")))

    def test_a_killed_run_leaves_no_archiver_and_the_next_run_converts(self):
        box = self.box
        box.write("C:\\WORK\\DATA.ARJ", "old")
        proc, pid = self.start(STEPS["add"])
        os.kill(proc.pid, signal.SIGKILL)
        proc.communicate(timeout=60)
        self.wait_gone(pid)
        self.assertEqual(box.read("C:\\WORK\\DATA.ARJ"), b"old")
        # The half-written archive, which a killed run cannot take back, lies under the unproven
        # name alone, never at DATA.ZIP. The next run holds DATA.ARJ, so no other run is writing
        # that name: it removes it as its own and converts.
        work = box.host("C:\\WORK")
        self.assertEqual(sorted(os.listdir(work)), [".DATA.ARJ.duv2", "DATA.ARJ"])
        comspec = box.fake_archivers(writes=[("ARJ.EXE x", {"F.TXT": "f"})])
        _, err, status = box.run("DATA.ARJ", "ZIP", "-R", comspec=comspec)
        self.assertEqual(status, 0, err)
        self.assertEqual(sorted(os.listdir(work)), ["DATA.ZIP"])
        self.assertNotIn(b"half an archive", box.read("C:\\WORK\\DATA.ZIP"))
