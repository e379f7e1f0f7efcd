"""Shared pieces of the black-box tests: a sandbox of real directories mapped as drives, the built
programs copied onto a drive, a fake command processor that records what it is given, and a run
without a controlling terminal (so the console is the standard output)."""

import os
import shutil
import stat
import subprocess
import tarfile
import tempfile
import unittest

DUV2_BIN = os.environ.get("DUV2_BIN", "")
DUV2CMD_BIN = os.environ.get("DUV2CMD_BIN", "")
SOURCE_DIR = os.environ.get("DUV2_SOURCE_DIR", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
PROGRAMS_DIR = os.environ.get("DUV2_TEST_PROGRAMS_DIR", "")
PEER_SAMPLES = os.path.abspath(os.path.join(SOURCE_DIR, "..", "shared", "fixtures", "peer-samples"))


def have(program):
    return shutil.which(program) is not None


def copy_program(source, target):
    """Copies a program to run, as cp -p in a process of its own: a thread of the test that forks
    while this process holds the copy open for writing gives the child that descriptor until it
    runs another program, and starting the copy meanwhile fails with "Text file busy"."""
    subprocess.run(["cp", "-p", source, target], check=True)


def skip_unless(*programs):
    missing = [p for p in programs if not have(p)]
    return unittest.skipIf(missing, "needs " + ", ".join(missing))


class Sandbox:
    """A temporary tree with drive C: (current directory C:\\WORK) and drive D:, and Z: as the
    host root. The program lives in C:\\TOOLS, so its control file is C:\\TOOLS\\DUV2.CTL."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="duv2-test-")
        os.chmod(self.root, 0o755)
        self.c = os.path.join(self.root, "c")
        self.d = os.path.join(self.root, "d")
        for path in (self.c, self.d, self.host("C:\\WORK"), self.host("C:\\TOOLS")):
            os.makedirs(path, exist_ok=True)
        self.program = os.path.join(self.host("C:\\TOOLS"), "duv2")
        if DUV2_BIN:
            copy_program(DUV2_BIN, self.program)
        self.comspec_log = os.path.join(self.root, "comspec.log")
        self.comspec_statuses = os.path.join(self.root, "comspec.statuses")

    def close(self):
        # Trees that a test made read-only or unsearchable must still go.
        for top, dirs, _ in os.walk(self.root):
            for name in dirs:
                path = os.path.join(top, name)
                if os.path.islink(path):
                    continue
                try:
                    os.chmod(path, 0o755)
                except OSError:
                    pass
        subprocess.run(["chattr", "-R", "-i", self.root], capture_output=True)
        shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def host(self, os2_path):
        """Host path of an OS/2 path on C: or D: (as spelt, no case lookup)."""
        drive, rest = os2_path[0].upper(), os2_path[2:].lstrip("\\")
        base = {"C": self.c, "D": self.d}[drive]
        return os.path.join(base, *[p for p in rest.split("\\") if p])

    def write(self, os2_path, data=b"", mode=None):
        path = self.host(os2_path)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode("latin-1"))
        if mode is not None:
            os.chmod(path, mode)
        return path

    def read(self, os2_path):
        with open(self.host(os2_path), "rb") as f:
            return f.read()

    def control_file(self, text):
        """Writes C:\\TOOLS\\DUV2.CTL; str lines are joined with CR LF."""
        data = text if isinstance(text, bytes) else ("\r\n".join(text) + "\r\n").encode("latin-1")
        return self.write("C:\\TOOLS\\DUV2.CTL", data)

    def fake_comspec(self, statuses=()):
        """A command processor that records its argument text and current directory, one line per
        run, and ends with the next of statuses (0 when they run out)."""
        with open(self.comspec_statuses, "w") as f:
            f.write("".join("%d\n" % s for s in statuses))
        script = os.path.join(self.root, "fake-comspec")
        with open(script, "w") as f:
            f.write(
                "#!/bin/sh\n"
                "printf '%%s\\t%%s\\n' \"$1\" \"$(pwd)\" >> '%s'\n"
                "status=$(head -n 1 '%s')\n"
                "sed -i 1d '%s'\n"
                "exit ${status:-0}\n" % (self.comspec_log, self.comspec_statuses, self.comspec_statuses)
            )
        os.chmod(script, 0o755)
        return script

    def commands(self):
        """The (argument text, host directory) pairs the fake command processor saw, in order."""
        if not os.path.exists(self.comspec_log):
            return []
        with open(self.comspec_log, encoding="latin-1") as f:
            return [tuple(line.rstrip("\n").split("\t", 1)) for line in f]

    def env(self, comspec=None, drives=None, extra=None):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "LC_ALL": "C",
            "DUV2_DRIVES": drives if drives is not None else "C=%s;D=%s;Z=/" % (self.c, self.d),
        }
        for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if key in os.environ:
                env[key] = os.environ[key]
        if comspec is not None:
            env["COMSPEC"] = comspec
        env.update(extra or {})
        return env

    def run(self, *args, cwd="C:\\WORK", comspec=None, env=None, program=None, timeout=120):
        """Runs the program with no controlling terminal; returns (console bytes, stderr, status)."""
        proc = subprocess.run(
            [program or self.program, *args],
            cwd=self.host(cwd) if ":" in cwd else cwd,
            env=env or self.env(comspec=comspec),
            stdin=subprocess.DEVNULL,
            capture_output=True,
            start_new_session=True,
            timeout=timeout,
        )
        return proc.stdout, proc.stderr, proc.returncode


class SandboxTest(unittest.TestCase):
    """Each test gets its own sandbox (of box_class) in self.box, always removed."""

    box_class = Sandbox

    def setUp(self):
        if not DUV2_BIN:
            self.skipTest("DUV2_BIN is not set: run through ctest")
        self.box = self.box_class()
        self.addCleanup(self.box.close)

    def need_peer_samples(self):
        """Skips the test when the sample archives are missing, except under CI (CI set), where
        their absence is a fault of the set-up that must not pass unnoticed."""
        if os.path.isdir(PEER_SAMPLES):
            return
        if os.environ.get("CI"):
            self.fail("the sample archives are not at " + PEER_SAMPLES + " (CI is set)")
        self.skipTest("the sample archives are not at " + PEER_SAMPLES)


def tar_members(path):
    """{name without a leading "./": bytes} of the files in the tar archive at path."""
    with tarfile.open(path) as archive:
        return {m.name.removeprefix("./"): archive.extractfile(m).read()
                for m in archive.getmembers() if m.isfile()}


def read_tree(top):
    """{relative path: content} of every file below top."""
    found = {}
    for folder, _, names in os.walk(top):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, top)] = f.read()
    return found


def write_tree(top, files):
    """Writes {relative path: content} below top, making the directories on the way."""
    for name, data in files.items():
        path = os.path.join(top, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def banner_lines(console):
    """The console text split into its lines."""
    return console.split(b"\n")


def make_readonly(path):
    os.chmod(path, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
