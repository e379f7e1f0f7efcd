"""Interrupts end the running archiver first, then the program; no archiver outlives the program,
not even when the program is killed."""

import fcntl
import os
import shutil
import signal
import subprocess
import time
import unittest

from duv2test import DUV2CMD_BIN, SandboxTest

# Bounds for waiting on other processes; a test never asserts how long anything took.
PATIENCE = 60


def wait_for(condition, what):
    deadline = time.monotonic() + PATIENCE
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("gave up waiting: " + what)
        time.sleep(0.02)


def proc_stat(pid):
    """(state letter, parent pid) of a live process, None when it is gone or only a zombie."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except (FileNotFoundError, ProcessLookupError):
        return None
    return None if fields[0] in "ZX" else (fields[0], int(fields[1]))


SIGNALS = ((signal.SIGTERM, b"SIGTERM"), (signal.SIGINT, b"SIGINT"), (signal.SIGHUP, b"SIGHUP"))


class InterruptBox(SandboxTest):
    """duv2 tests A.ZIP with an archiver that writes its pid and then waits."""

    def setUp(self):
        super().setUp()
        self.box.write("C:\\WORK\\A.ZIP", b"not really an archive")
        self.pid_file = os.path.join(self.box.root, "archiver.pid")

    def sleeper(self, path):
        """A program at path that writes its pid and then waits, as a slow archiver would."""
        with open(path, "w") as f:
            f.write("#!/bin/sh\necho $$ > '%s.new'\nmv '%s.new' '%s'\nexec sleep 600\n"
                    % (self.pid_file, self.pid_file, self.pid_file))
        os.chmod(path, 0o755)
        return path

    def start(self, args=("A.ZIP", "-T"), **popen):
        """Starts duv2 and returns it with the pids of its child and of the archiver (the same
        process when COMSPEC is the archiver itself)."""
        if os.path.exists(self.pid_file):
            os.unlink(self.pid_file)
        proc = subprocess.Popen([self.box.program, *args], cwd=self.box.host("C:\\WORK"),
                                env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, start_new_session=True, **popen)
        self.addCleanup(self.stop, proc)
        wait_for(lambda: os.path.exists(self.pid_file) or proc.poll() is not None,
                 "the archiver to start")
        if not os.path.exists(self.pid_file):
            self.fail("the archiver never started: %r" % (proc.communicate(),))
        with open(self.pid_file) as f:
            archiver = int(f.read())
        self.addCleanup(self.stop_pid, archiver)
        child = proc_stat(archiver)[1]
        if child == proc.pid:
            child = archiver
        else:
            self.addCleanup(self.stop_pid, child)
            self.assertEqual(proc_stat(child)[1], proc.pid)
        return proc, child, archiver

    def stop(self, proc):
        if proc.poll() is None:
            proc.kill()
        proc.communicate()

    def stop_pid(self, pid):
        if proc_stat(pid) is not None:
            os.kill(pid, signal.SIGKILL)

    def test_interrupt_ends_the_archiver_then_the_program(self):
        for number, name in SIGNALS:
            with self.subTest(signal=name):
                proc, child, archiver = self.start()
                os.kill(proc.pid, number)
                _, err = proc.communicate(timeout=PATIENCE)
                self.assertEqual((proc.returncode, err),
                                 (128 + number, b"duv2: interrupted by " + name + b"\n"))
                # Each parent reaped its child before it ended: not even a zombie is left.
                self.assertFalse(os.path.exists("/proc/%d" % child))
                self.assertFalse(os.path.exists("/proc/%d" % archiver))

    def test_killed_program_takes_its_archiver_along(self):
        proc, child, archiver = self.start()
        proc.kill()
        proc.communicate(timeout=PATIENCE)
        for pid in (child, archiver):
            wait_for(lambda: proc_stat(pid) is None, "process %d to end" % pid)

    def test_a_hangup_that_was_ignored_at_start_stays_ignored(self):
        proc, child, archiver = self.start(
            preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
        # Were the hangup handled, it would count first: it is sent first and has the lower number.
        os.kill(proc.pid, signal.SIGHUP)
        os.kill(proc.pid, signal.SIGTERM)
        _, err = proc.communicate(timeout=PATIENCE)
        self.assertEqual((proc.returncode, err), (143, b"duv2: interrupted by SIGTERM\n"))
        self.assertFalse(os.path.exists("/proc/%d" % child))
        self.assertFalse(os.path.exists("/proc/%d" % archiver))


class FakeCommandProcessorTest(InterruptBox):
    """COMSPEC is the waiting archiver itself."""

    def setUp(self):
        super().setUp()
        self.env = self.box.env(comspec=self.sleeper(os.path.join(self.box.root, "slow-comspec")))

    def test_interrupt_ends_a_run_that_waits_for_the_temporary_directory(self):
        first, _, _ = self.start(args=("A.ZIP", "ARJ", "-R"))
        # A second run takes the first of C:\DUV2SWP-2 ... C:\DUV2SWP-64 that no run holds, and
        # waits only while every one is held.
        held = []
        for instance in range(2, 65):
            f = open(os.path.join(self.box.c, "DUV2SWP-%d.LCK" % instance), "w")
            fcntl.flock(f, fcntl.LOCK_EX)
            held.append(f)
        self.addCleanup(lambda: [f.close() for f in held])
        second = subprocess.Popen([self.box.program, "A.ZIP", "ARJ", "-R"],
                                  cwd=self.box.host("C:\\WORK"), env=self.env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, start_new_session=True)
        self.addCleanup(self.stop, second)
        self.assertTrue(second.stderr.readline().startswith(b"duv2: waiting for another run"))
        os.kill(second.pid, signal.SIGTERM)
        _, err = second.communicate(timeout=PATIENCE)
        self.assertEqual((second.returncode, err), (143, b"duv2: interrupted by SIGTERM\n"))
        self.assertIsNone(first.poll())


class CommandProcessorTest(InterruptBox):
    """COMSPEC is the real duv2cmd, which runs the waiting archiver that PATH names."""

    def setUp(self):
        super().setUp()
        if not DUV2CMD_BIN:
            self.skipTest("DUV2CMD_BIN is not set: run through ctest")
        bin_dir = os.path.join(self.box.root, "bin")
        os.makedirs(bin_dir)
        self.sleeper(os.path.join(bin_dir, "unzip"))
        path = bin_dir + ":" + os.environ.get("PATH", "/usr/bin:/bin")
        self.env = self.box.env(comspec=DUV2CMD_BIN, extra={"PATH": path})


del InterruptBox

if __name__ == "__main__":
    unittest.main()
