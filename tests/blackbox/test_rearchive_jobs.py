"""Rearchiving a batch with DUV2_JOBS: several candidates at once, each in its own job slot's work
directories, with a log per candidate and a progress line. Every batch must end as the same batch
run one archive at a time ends: the same archives converted, the same ones passed over with the
same lines, the same summary and status; and nothing may be left behind but the lock files and the
logs the run names."""

import fcntl
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import time
import unittest

from duv2test import DUV2CMD_BIN, SOURCE_DIR, Sandbox, SandboxTest, have
from rearchive_box import control_lines
from terminal import Terminal, skip_unless_tmux

SLOT_DIR = re.compile(r"^DUV2SWP(\.\d+)?(\.CHK)?$")
LOG_DIR = re.compile(r"^DUV2SWP\.LOG-\w{6}$")


def make_arj(box, name, files):
    """An ARJ archive C:\\WORK\\name of files ({relative name: bytes})."""
    tree = os.path.join(box.root, "tree-" + name)
    for relative, data in files.items():
        path = os.path.join(tree, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    subprocess.run(["arj", "a", "-r", box.host("C:\\WORK\\" + name)], cwd=tree, check=True,
                   stdin=subprocess.DEVNULL, capture_output=True)


def unpacked(path):
    """{relative name: bytes} of what unzip or arj gives from the archive at path."""
    target = path + ".unpacked"
    os.makedirs(target)
    kind = path.rsplit(".", 1)[-1].upper()
    command = {"ZIP": ["unzip", "-q", path]}.get(kind, ["arj", "x", "-y", path])
    subprocess.run(command, cwd=target, stdin=subprocess.DEVNULL, capture_output=True)
    found = {}
    for folder, _, names in os.walk(target):
        for name in names:
            with open(os.path.join(folder, name), "rb") as f:
                found[os.path.relpath(os.path.join(folder, name), target)] = f.read()
    subprocess.run(["rm", "-rf", target])
    return found


def work_state(box):
    """{name in C:\\WORK: its bytes for an old archive, what it unpacks to for a ZIP}."""
    work = box.host("C:\\WORK")
    state = {}
    for name in sorted(os.listdir(work)):
        path = os.path.join(work, name)
        if name.upper().endswith(".ZIP"):
            state[name] = unpacked(path)
        else:
            with open(path, "rb") as f:
                state[name] = f.read()
    return state


def left_behind(box, kept_logs=()):
    """What the run left on C: besides the lock files, the program and the archives, and besides
    the logs named in kept_logs (host paths)."""
    kept = set(kept_logs)
    left = []
    for name in sorted(os.listdir(box.c)):
        path = os.path.join(box.c, name)
        if name in ("WORK", "TOOLS") or name.endswith(".LCK"):
            continue
        if LOG_DIR.match(name):
            # A log directory stays only for the logs the run named.
            logs = [os.path.join(path, log) for log in os.listdir(path)]
            left += [log for log in logs if log not in kept] or ([] if logs else [path])
            continue
        left.append(path)
    return left


def kept_logs(errors):
    # Beside the temporary directory, outside the start directory: by their absolute host paths.
    return re.findall(r"its log is kept: (/\S+)", errors.decode("latin-1"))


def batch_env(box, jobs, comspec=DUV2CMD_BIN):
    return box.env(comspec=comspec, extra={} if jobs is None else {"DUV2_JOBS": jobs})


def processes_in(root):
    """The pids of the processes whose current directory lies in root."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            cwd = os.readlink("/proc/%s/cwd" % pid)
        except OSError:
            continue
        if cwd == root or cwd.startswith(root + os.sep):
            found.append(int(pid))
    return found


class RealArchiverBatch:
    """One batch of archives made once (archivers stamp their archives with the time), run in
    fresh sandboxes that each get a copy: one at a time, or with jobs."""

    def __init__(self, setup):
        self.made = Sandbox()
        setup(self.made)

    def close(self):
        self.made.close()

    def run(self, jobs, mask="*.*", target="ZIP"):
        """{state of C:\\WORK, pass-over and notice lines, summary line, status, console, stderr,
        kept logs and their bytes, what was left behind}."""
        with Sandbox() as box:
            shutil.rmtree(box.host("C:\\WORK"))
            shutil.copytree(self.made.host("C:\\WORK"), box.host("C:\\WORK"))
            control = self.made.host("C:\\TOOLS\\DUV2.CTL")
            if os.path.exists(control):
                shutil.copy2(control, box.host("C:\\TOOLS\\DUV2.CTL"))
            out, err, status = box.run(mask, target, "-R", env=batch_env(box, jobs), timeout=300)
            text = err.decode("latin-1")
            passed = sorted(line for line in text.splitlines() if "was not converted" in line)
            notices = sorted(line for line in text.splitlines() if " was kept: " in line)
            summary = [line for line in text.splitlines() if re.match(r"duv2: \d+ converted", line)]
            logs = kept_logs(err)
            logged = {}
            for log in logs:
                with open(log, "rb") as f:
                    logged[log] = f.read()
            return {"work": work_state(box), "passed": passed, "summary": summary,
                    "notices": notices, "status": status, "console": out, "errors": err,
                    "logs": logged, "left": left_behind(box, logs)}


def shared_names(box):
    with open(os.path.join(SOURCE_DIR, "examples", "linux", "DUV2.CTL"), "rb") as f:
        control = re.sub(rb'(?im)^TMPDIR "[^"\r\n]*"', lambda _: b'TMPDIR "C:\\DUV2SWP"', f.read())
    box.control_file(control)
    plain = {"README.TXT": b"plain\n", "DOCS/LIST.TXT": b"line\n" * 300}
    # With the Linux control file: D.ARJ, D.7Z and D.TAR become D.ZIP; E.ZIP is a candidate of its own type and E.ARJ's new name;
    # T.ARJ and t.arj are one name to DUV2. Around them, archives of their own.
    for name in ("A.ARJ", "D.ARJ", "E.ARJ", "T.ARJ", "t.arj", "B.ARJ", "C.ARJ", "F.ARJ", "G.ARJ"):
        make_arj(box, name, dict(plain, **{"WHO.TXT": name.encode()}))
    tree = os.path.join(box.root, "tree-other")
    os.makedirs(tree)
    with open(os.path.join(tree, "OTHER.TXT"), "wb") as f:
        f.write(b"other\n")
    subprocess.run(["7z", "a", box.host("C:\\WORK\\D.7Z"), "OTHER.TXT"], cwd=tree, check=True,
                   capture_output=True)
    subprocess.run(["tar", "-cf", box.host("C:\\WORK\\D.TAR"), "OTHER.TXT"], cwd=tree, check=True)
    subprocess.run(["zip", "-q", box.host("C:\\WORK\\E.ZIP"), "OTHER.TXT"], cwd=tree, check=True)


def damaged_mixed_in(box):
    for i in range(10):
        name = "GOOD%d.ARJ" % i
        make_arj(box, name, {"N.TXT": name.encode(), "SUB/M.TXT": b"m" * 5000})
    for i in range(4):
        box.write("C:\\WORK\\BAD%d.ARJ" % i, b"this is no archive %d" % i)


class JobsMatchSequentialTest(unittest.TestCase):
    def setUp(self):
        if not DUV2CMD_BIN:
            self.skipTest("DUV2_BIN or DUV2CMD_BIN is not set: run through ctest")
        for program in ("arj", "zip", "unzip", "7z", "tar"):
            if not have(program):
                self.skipTest("needs " + program)

    def compare(self, setup, expect_passed):
        batch = RealArchiverBatch(setup)
        self.addCleanup(batch.close)
        sequential = batch.run(None)
        parallel = batch.run("4")
        report = "sequential:\n%s\nwith 4 jobs:\n%s" % (sequential["errors"].decode("latin-1"),
                                                         parallel["errors"].decode("latin-1"))
        self.assertEqual(len(sequential["passed"]), expect_passed, report)
        for key in ("work", "passed", "summary", "status"):
            self.assertEqual(parallel[key], sequential[key], key + "\n" + report)
        self.assertEqual(parallel["left"], [], report)
        self.assertEqual(parallel["notices"], sequential["notices"], report)
        # Each passed-over archive's log is kept and named, and holds its archiver's output.
        self.assertEqual(len(parallel["logs"]), expect_passed, report)
        for log, data in parallel["logs"].items():
            self.assertTrue(data, log)
        return parallel

    def test_candidates_that_share_a_new_name(self):
        # D.ARJ, D.7Z or D.TAR, E.ARJ or E.ZIP, T.ARJ or t.arj: the one first in list order is converted
        # and the other passed over, exactly as one at a time.
        self.compare(shared_names, 4)

    def test_damaged_archives_mixed_in(self):
        parallel = self.compare(damaged_mixed_in, 4)
        self.assertEqual(parallel["summary"], ["duv2: 10 converted, 4 passed over"])
        self.assertEqual(parallel["status"], 1)
        for log, data in parallel["logs"].items():
            self.assertRegex(log, r"/BAD\d\.ARJ\.LOG$")
            # arj's own words, then the reason, as the run one at a time shows them.
            self.assertIn(b"is not an ARJ archive", data)
            self.assertTrue(data.endswith(b" was not converted: its test run ended with status 9\n"),
                            data)


# Stateless stand-ins for arj, zip and unzip: the extract run writes one file, the add run writes
# the archive it names and, when told to, stops there (writing its pid) until it is ended, or holds
# a shared file meanwhile and, when another run holds it, fails or (CLASH) writes a wrong archive;
# the test run of an archive whose name holds DAMAGED and the extract run of one whose name holds
# BROKEN fail; unzip unpacks the one file again from an archive the add run wrote right.
FAKE = r'''
import os, subprocess, sys, time
command = sys.argv[1][3:] if len(sys.argv) > 1 else ""
if RUNS:
    with open(RUNS, "a") as f:
        f.write(command + "\n")
drives = dict(part.split("=", 1) for part in os.environ["DUV2_DRIVES"].split(";"))
def host(word):
    return os.path.join(drives[word[0].upper()], *[p for p in word[3:].split("\\") if p])
words = command.split()
if command.startswith("ARJ.EXE t") and "DAMAGED" in words[-1]:
    sys.exit(3)
if command.startswith("ARJ.EXE x"):
    if "BROKEN" in words[-1]:
        sys.exit(7)
    with open("F.TXT", "w") as f:
        f.write("unpacked")
    os.chmod("F.TXT", 0o644)
if command.startswith("UNZIP.EXE"):
    with open(host(words[-1])) as f:
        if f.read() == "packed":
            with open("F.TXT", "w") as out:
                out.write("unpacked")
            # The mode the archive stores, whatever the umask.
            os.chmod("F.TXT", 0o644)
if command.startswith("ZIP.EXE"):
    if SHARED:
        try:
            os.close(os.open(SHARED, os.O_CREAT | os.O_EXCL | os.O_WRONLY))
        except FileExistsError:
            if not CLASH:
                sys.exit(11)
            with open(host(words[2]), "w") as f:
                f.write("clashed")
            sys.exit(0)
        time.sleep(0.2)
        os.remove(SHARED)
    with open(host(words[2]), "w") as f:
        f.write("packed")
    if "STUCK" in words[2]:
        # Nobody, not even root, may open it for writing, as setting its time stamp does.
        subprocess.run(["chattr", "+i", host(words[2])], check=True)
    if HOLD and "\\" + os.path.basename(HOLD) + ".ZIP" in words[2]:
        # Held until the test lets it go, the others converting meanwhile.
        open(HOLD + ".held", "w").close()
        while not os.path.exists(HOLD + ".go"):
            time.sleep(0.05)
    if STOP_DIR:
        with open(os.path.join(STOP_DIR, str(os.getpid())), "w") as f:
            f.write(words[2])
        while True:
            time.sleep(0.05)
'''


class JobsFakeArchiverTest(SandboxTest):
    def fake(self, stop_dir="", shared_file="", clash=False, verify="ON", runs="", hold=""):
        script = os.path.join(self.box.root, "fake-archivers")
        with open(script, "w") as f:
            f.write("#!%s\nSTOP_DIR = %r\nSHARED = %r\nCLASH = %r\nRUNS = %r\nHOLD = %r\n%s" %
                    (sys.executable, stop_dir, shared_file, clash, runs, hold, FAKE))
        os.chmod(script, 0o755)
        self.box.control_file(control_lines(verify=verify))
        return script

    def archives(self, count, broken=()):
        for i in range(count):
            name = "BROKEN%d.ARJ" % i if i in broken else "A%d.ARJ" % i
            self.box.write("C:\\WORK\\" + name, "old %d" % i)

    def test_a_signal_stops_every_job(self):
        box = self.box
        stop_dir = os.path.join(box.root, "stopped")
        os.makedirs(stop_dir)
        script = self.fake(stop_dir)
        for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=signum.name):
                for name in os.listdir(stop_dir):
                    os.remove(os.path.join(stop_dir, name))
                for name in os.listdir(box.host("C:\\WORK")):
                    os.remove(box.host("C:\\WORK\\" + name))
                self.archives(8)
                proc = subprocess.Popen(
                    [box.program, "*.ARJ", "ZIP", "-R"], cwd=box.host("C:\\WORK"),
                    env=batch_env(box, "4", script), stdin=subprocess.DEVNULL,
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
                self.addCleanup(lambda p=proc: p.poll() is None and p.kill())
                for _ in range(600):
                    if len(os.listdir(stop_dir)) == 4 or proc.poll() is not None:
                        break
                    time.sleep(0.05)
                self.assertEqual(len(os.listdir(stop_dir)), 4, "four jobs never ran at once")
                archivers = [int(pid) for pid in os.listdir(stop_dir)]
                os.kill(proc.pid, signum)
                out, err = proc.communicate(timeout=60)
                self.assertEqual(proc.returncode, 128 + signum, err)
                self.assertEqual(err.splitlines(), [b"duv2: interrupted by " + signum.name.encode()])
                self.assertEqual(processes_in(box.root), [])
                for pid in archivers:
                    self.assertFalse(os.path.exists("/proc/%d/cwd" % pid), "archiver %d runs" % pid)
                # Not one archive was proven, so every old one stays as it was and no new one.
                self.assertEqual(sorted(os.listdir(box.host("C:\\WORK"))),
                                 ["A%d.ARJ" % i for i in range(8)])
                for i in range(8):
                    self.assertEqual(box.read("C:\\WORK\\A%d.ARJ" % i), b"old %d" % i)
                self.assertEqual(left_behind(box), [])

    def test_workers_die_with_a_killed_run(self):
        # SIGKILL leaves the program no time for anything: each worker gets SIGTERM from the system
        # and stops as at an interrupt, its archiver ended and its slot's directories removed.
        box = self.box
        stop_dir = os.path.join(box.root, "stopped")
        os.makedirs(stop_dir)
        script = self.fake(stop_dir)
        self.archives(8)
        proc = subprocess.Popen([box.program, "*.ARJ", "ZIP", "-R"], cwd=box.host("C:\\WORK"),
                                env=batch_env(box, "4", script), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        for _ in range(600):
            if len(os.listdir(stop_dir)) == 4:
                break
            time.sleep(0.05)
        self.assertEqual(len(os.listdir(stop_dir)), 4, "four jobs never ran at once")
        os.kill(proc.pid, signal.SIGKILL)
        proc.wait(timeout=60)
        for _ in range(200):
            if not processes_in(box.root):
                break
            time.sleep(0.05)
        self.assertEqual(processes_in(box.root), [])
        for i in range(8):
            self.assertEqual(box.read("C:\\WORK\\A%d.ARJ" % i), b"old %d" % i)
        self.assertEqual(sorted(os.listdir(box.host("C:\\WORK"))), ["A%d.ARJ" % i for i in range(8)])
        self.assertEqual([name for name in os.listdir(box.c) if SLOT_DIR.match(name)], [])

    def test_a_worker_left_without_a_candidate_clears_its_slot_at_once(self):
        # Once nothing waits, the workers without a candidate remove their slots' directories and
        # end while the last candidate still converts; the run removes nothing after them.
        box = self.box
        hold = os.path.join(box.root, "A4")
        script = self.fake(hold=hold)
        self.archives(5)
        proc = subprocess.Popen([box.program, "*.ARJ", "ZIP", "-R"], cwd=box.host("C:\\WORK"),
                                env=batch_env(box, "4", script), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                start_new_session=True)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())

        def slots():
            return sorted(SLOT_DIR.match(name).group(1) or "" for name in os.listdir(box.c)
                          if SLOT_DIR.match(name))

        for _ in range(600):
            if os.path.exists(hold + ".held") and len(slots()) == len(set(slots())) and \
                    len(set(slots())) == 1 and proc.poll() is None:
                break
            time.sleep(0.05)
        self.assertTrue(os.path.exists(hold + ".held"), "A4's add run never ran")
        # One slot's directories are left, those of the worker converting A4.
        self.assertEqual(len(set(slots())), 1, sorted(os.listdir(box.c)))
        self.assertEqual(sorted(os.listdir(box.host("C:\\WORK"))),
                         [".A4.ARJ.duv2", "A0.ZIP", "A1.ZIP", "A2.ZIP", "A3.ZIP", "A4.ARJ"])
        open(hold + ".go", "w").close()
        _, err = proc.communicate(timeout=60)
        self.assertEqual(proc.returncode, 0, err)
        self.assertEqual(sorted(os.listdir(box.host("C:\\WORK"))),
                         ["A%d.ZIP" % i for i in range(5)])
        self.assertEqual(left_behind(box), [])

    def test_every_slot_is_guarded_and_locked_before_the_first_job(self):
        # A slot's directories are guarded as TMPDIR is, and every refusal comes before the first
        # slot's lock file is made; a leftover in another case, beside its lock file, is removed.
        box = self.box
        script = self.fake()
        work = box.host("C:\\WORK")
        for folder, remove in (("DUV2SWP.3", False), ("duv2swp.3", False), ("duv2swp.2", True)):
            with self.subTest(folder=folder, leftover=remove):
                for name in os.listdir(box.c):
                    if name.endswith(".LCK") or SLOT_DIR.match(name.upper()):
                        subprocess.run(["rm", "-rf", os.path.join(box.c, name)], check=True)
                for name in os.listdir(work):
                    os.remove(os.path.join(work, name))
                self.archives(4)
                before = work_state(box)
                box.write("C:\\" + folder + "\\MINE.TXT", b"mine\n")
                if remove:
                    open(os.path.join(box.c, folder.upper() + ".LCK"), "w").close()
                out, err, status = box.run("*.ARJ", "ZIP", "-R", env=batch_env(box, "4", script))
                slot_locks = sorted(n for n in os.listdir(box.c)
                                    if re.match(r"^DUV2SWP\.\d", n) and n.endswith(".LCK"))
                if remove:
                    self.assertEqual(status, 0, err)
                    self.assertFalse(os.path.exists(os.path.join(box.c, folder)))
                    self.assertEqual(sorted(os.listdir(work)), ["A%d.ZIP" % i for i in range(4)])
                    self.assertEqual(left_behind(box), [])
                    continue
                self.assertEqual(status, 1, err)
                self.assertIn(b"the temporary directory C:\\DUV2SWP.3 (key TMPDIR in ", err)
                self.assertIn(b"holds files, but no run ever used it", err)
                self.assertEqual(slot_locks, [])
                self.assertEqual(work_state(box), before)
                self.assertEqual(box.read("C:\\" + folder + "\\MINE.TXT"), b"mine\n")

    def test_a_slot_that_another_run_holds_is_waited_for_before_any_job(self):
        box = self.box
        script = self.fake()
        self.archives(4)
        lock = open(os.path.join(box.c, "DUV2SWP.3.LCK"), "w")
        self.addCleanup(lock.close)
        fcntl.flock(lock, fcntl.LOCK_EX)
        proc = subprocess.Popen([box.program, "*.ARJ", "ZIP", "-R"], cwd=box.host("C:\\WORK"),
                                env=batch_env(box, "4", script), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                start_new_session=True)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        line = (b"duv2: waiting for another run that uses the temporary directory C:\\DUV2SWP.3 "
                b"(key TMPDIR in ")
        err = proc.stderr.read1(4096)
        while line not in err and proc.poll() is None:
            err += proc.stderr.read1(4096)
        self.assertIn(line, err)
        # No job starts while one slot is not the run's.
        time.sleep(0.3)
        self.assertEqual(sorted(os.listdir(box.host("C:\\WORK"))),
                         ["A%d.ARJ" % i for i in range(4)])
        fcntl.flock(lock, fcntl.LOCK_UN)
        rest, _ = proc.communicate(timeout=60)
        self.assertEqual(proc.returncode, 0, err + (rest or b""))
        self.assertEqual(sorted(os.listdir(box.host("C:\\WORK"))),
                         ["A%d.ZIP" % i for i in range(4)])
        self.assertEqual(left_behind(box), [])

    def test_a_job_that_ends_the_run(self):
        # A failed extract run ends a sequential run with Msg02. A batch starts nothing after it,
        # lets the running jobs finish, converts the candidate once more alone, and ends there
        # with its report on the standard error and its status, after the line that names the
        # archive and the summary of what was done.
        box = self.box
        script = self.fake()
        self.archives(12, broken=(5,))
        out, err, status = box.run("*.ARJ", "ZIP", "-R", env=batch_env(box, "4", script))
        self.assertEqual(status, 1, err)
        self.assertTrue(err.endswith(b"OS Napaka: 7\n"), err)
        self.assertIn(b"duv2: BROKEN5.ARJ was not converted: its extract run ended with "
                      b"status 7; the run ends here\n", err)
        summary = re.search(rb"duv2: (\d+) converted, 1 passed over\nOS Napaka: 7\n$", err)
        self.assertIsNotNone(summary, err)
        converted = [i for i in range(12)
                     if os.path.exists(box.host("C:\\WORK\\A%d.ZIP" % i))]
        self.assertEqual(int(summary.group(1)), len(converted))
        self.assertEqual(box.read("C:\\WORK\\BROKEN5.ARJ"), b"old 5")
        self.assertFalse(os.path.exists(box.host("C:\\WORK\\BROKEN5.ZIP")))
        for i in range(12):
            if i == 5:
                continue
            old = os.path.exists(box.host("C:\\WORK\\A%d.ARJ" % i))
            new = os.path.exists(box.host("C:\\WORK\\A%d.ZIP" % i))
            self.assertTrue(old != new, "A%d: old %s, new %s" % (i, old, new))
        self.assertEqual(left_behind(box), [])

    @unittest.skipUnless(have("chattr"), "needs chattr")
    def test_a_job_that_ends_the_run_with_a_runtime_error(self):
        # The new archive's time stamp cannot be set: the run one at a time ends there with the
        # run-time error. No job beside it can have caused that, so a batch, told by the worker's
        # report, ends the same way without converting the candidate once more alone.
        box = self.box
        probe = box.write("C:\\PROBE.TXT", "x")
        if subprocess.run(["chattr", "+i", probe], capture_output=True).returncode != 0:
            self.skipTest("needs chattr +i (root on a file system that supports it)")
        subprocess.run(["chattr", "-i", probe], check=True)
        runs = os.path.join(box.root, "runs.log")
        for jobs in (None, "3"):
            with self.subTest(jobs=jobs):
                subprocess.run(["chattr", "-R", "-i", box.host("C:\\WORK")], capture_output=True)
                shutil.rmtree(box.host("C:\\WORK"))
                os.makedirs(box.host("C:\\WORK"))
                if os.path.exists(runs):
                    os.remove(runs)
                script = self.fake(runs=runs)
                for i in range(6):
                    box.write("C:\\WORK\\%s%d.ARJ" % ("STUCK" if i == 3 else "A", i), "old %d" % i)
                _, err, status = box.run("*.ARJ", "ZIP", "-R", env=batch_env(box, jobs, script))
                self.assertEqual(status, 5, err)
                self.assertRegex(err, rb"Runtime error 5 at [0-9A-F]{8}\.\r\n$")
                with open(runs) as f:
                    adds = [line for line in f if line.startswith("ZIP.EXE") and "STUCK3" in line]
                self.assertEqual(len(adds), 1, adds)
                self.assertEqual(box.read("C:\\WORK\\STUCK3.ARJ"), b"old 3")
                self.assertFalse(os.path.exists(box.host("C:\\WORK\\STUCK3.ZIP")))

    def test_add_runs_that_clash_beside_each_other(self):
        # As two arj add runs in one directory share ARJTEMP.$00: an add run fails while another
        # holds the shared file, or writes into the other's archive and ends well. Either way every
        # archive ends converted right, as the run one at a time converts it.
        box = self.box
        rows = [
            # name, the clash writes a wrong archive, verification
            ("a failed add run is run again alone", False, "ON"),
            # The check catches the spoilt archive, and the candidate is converted again alone.
            ("a spoilt archive is converted again alone", True, "ON"),
            # Nothing would catch a spoilt archive, so no two add runs run at once; the other
            # steps of the jobs still do.
            ("without verification the add runs take turns", True, "OFF"),
        ]
        for name, clash, verify in rows:
            with self.subTest(name):
                for entry in os.listdir(box.c):
                    if entry.endswith(".LCK"):
                        os.remove(os.path.join(box.c, entry))
                for entry in os.listdir(box.host("C:\\WORK")):
                    os.remove(box.host("C:\\WORK\\" + entry))
                script = self.fake(shared_file=box.host("C:\\WORK\\SHARED.TMP"), clash=clash,
                                   verify=verify)
                self.archives(12)
                out, err, status = box.run("*.ARJ", "ZIP", "-R", env=batch_env(box, "4", script))
                self.assertEqual((status, err.splitlines()[-1]),
                                 (0, b"duv2: 12 converted, 0 passed over"), err)
                self.assertEqual(sorted(os.listdir(box.host("C:\\WORK"))),
                                 sorted("A%d.ZIP" % i for i in range(12)))
                for i in range(12):
                    self.assertEqual(box.read("C:\\WORK\\A%d.ZIP" % i), b"packed")
                self.assertEqual(left_behind(box), [])

    def test_progress_lines_without_a_terminal(self):
        box = self.box
        script = self.fake()
        self.archives(6)
        out, err, status = box.run("*.ARJ", "ZIP", "-R", env=batch_env(box, "3", script))
        self.assertEqual(status, 0, err)
        lines = [line for line in out.decode("latin-1").splitlines() if "/6 done" in line]
        self.assertEqual([line.split("/")[0] for line in lines],
                         ["duv2: %d" % i for i in range(1, 7)], out)
        named = sorted(re.search(r"(A\d\.ARJ) converted", line).group(1) for line in lines)
        self.assertEqual(named, ["A%d.ARJ" % i for i in range(6)])
        self.assertEqual(err.splitlines()[-1], b"duv2: 6 converted, 0 passed over")

    def test_job_counts(self):
        # The slots a run used show in their lock files: C:\DUV2SWP.LCK for the first, then
        # DUV2SWP.2.LCK and on; never more slots than candidates.
        box = self.box
        script = self.fake()
        cores = len(os.sched_getaffinity(0))
        junk = b'duv2: DUV2_JOBS "%s" is neither a number of jobs nor auto'
        rows = [
            (None, 1, None), ("1", 1, None), ("4", 4, None), ("40", 5, None),
            ("auto", min(cores, 5), None), ("AUTO", min(cores, 5), None),
            ("junk", 1, junk % b"junk"), ("0", 1, junk % b"0"), ("-2", 1, junk % b"-2"),
            ("", 1, junk % b""), (" 4", 1, junk % b" 4"),
        ]
        for value, slots, line in rows:
            with self.subTest(value=value):
                for name in os.listdir(box.c):
                    if name.endswith(".LCK"):
                        os.remove(os.path.join(box.c, name))
                for name in os.listdir(box.host("C:\\WORK")):
                    os.remove(box.host("C:\\WORK\\" + name))
                self.archives(5)
                out, err, status = box.run("*.ARJ", "ZIP", "-R", env=batch_env(box, value, script))
                self.assertEqual(status, 0, err)
                locks = sorted(n for n in os.listdir(box.c) if n.endswith(".LCK") and "CHK" not in n)
                self.assertEqual(len(locks), slots, locks)
                # Every slot's lock can be opened by other users' runs, as the first one's can.
                modes = {stat.S_IMODE(os.stat(os.path.join(box.c, n)).st_mode) for n in locks}
                self.assertEqual(modes, {0o644}, locks)
                self.assertEqual(line is not None and err.startswith(line), line is not None, err)
                self.assertEqual(b"/5 done" in out, slots > 1, out)
                self.assertEqual(sorted(os.listdir(box.host("C:\\WORK"))),
                                 ["A%d.ZIP" % i for i in range(5)])
                self.assertEqual(left_behind(box), [])

    @skip_unless_tmux()
    def test_progress_line_on_a_terminal(self):
        # One line, redrawn in place; the pass-over lines above it; its last state stays.
        box = self.box
        script = self.fake()
        for i in range(7):
            box.write("C:\\WORK\\DAMAGED%d.ARJ" % i, "old %d" % i)
        with Terminal(width=100) as term:
            screen = term.run([box.program, "*.ARJ", "ZIP", "-R"], env=batch_env(box, "3", script),
                              cwd=box.host("C:\\WORK"))
        text = screen.text()
        self.assertEqual(screen.status, 1, text)
        progress = [line for line in screen.lines if "/7 done" in line]
        self.assertEqual(len(progress), 1, text)
        self.assertRegex(progress[0], r"^duv2: 7/7 done, 7 passed over, 0:\d\d elapsed$")
        self.assertEqual(screen.lines.index(progress[0]) + 1,
                         screen.lines.index("duv2: 0 converted, 7 passed over"), text)
        self.assertEqual(len(re.findall("was not converted", text)), 7, text)


if __name__ == "__main__":
    unittest.main()
