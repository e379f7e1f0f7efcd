"""Rearchiving end to end with real archivers, duv2cmd as the command processor and the default
control file that the program writes itself."""

import os
import subprocess
import tempfile
import time
import unittest
import zipfile

from duv2test import DUV2CMD_BIN, SandboxTest, skip_unless, write_tree

TREES = {
    "ALPHA": {"a.txt": b"alpha\n", "sub/b.txt": b"beta" * 500, "sub/deep/er/c.bin": bytes(range(256))},
    "BETA": {"only.txt": b"just one file\n"},
    "GAMMA": {"x/y/z/leaf.txt": b"leaf\n", "x/y/mid.txt": b"mid\n", "top.dat": b"\x00\xff" * 1000},
}


def old_time(index=0):
    # Odd seconds and a fraction, in nanoseconds: the new archive keeps the time exactly, not in
    # the two-second steps of OS/2's packed time.
    return int(time.mktime((2018, 5, 6, 7, 8, 9 + 2 * index, 0, 0, -1))) * 10**9 + 987654321


def zip_content(path):
    with zipfile.ZipFile(path) as archive:
        return {info.filename: archive.read(info) for info in archive.infolist() if not info.is_dir()}


@skip_unless("arj", "zip", "unzip")
class RealArchiversTest(SandboxTest):
    def setUp(self):
        super().setUp()
        if not DUV2CMD_BIN:
            self.skipTest("DUV2CMD_BIN is not set: run through ctest")

    def make_arj(self, os2_dir, stem, files, stamp):
        """stem.ARJ in os2_dir holding files as a nested tree, last written at stamp (in
        nanoseconds); returns its time as the file system keeps it."""
        target = self.box.host(os2_dir + "\\" + stem + ".ARJ")
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with tempfile.TemporaryDirectory(dir=self.box.root) as source:
            write_tree(source, files)
            subprocess.run(["arj", "a", "-r", target, "*"], cwd=source, check=True, capture_output=True)
        os.utime(target, ns=(stamp, stamp))
        return os.stat(target).st_mtime_ns

    def check_converted(self, os2_dir, trees, stamps):
        directory = self.box.host(os2_dir)
        self.assertEqual(sorted(os.listdir(directory)), sorted(stem + ".ZIP" for stem in trees))
        for stem, files in trees.items():
            path = os.path.join(directory, stem + ".ZIP")
            self.assertEqual(zip_content(path), files, stem)
            self.assertEqual(os.stat(path).st_mtime_ns, stamps[stem], stem)

    def start(self, *args):
        return subprocess.Popen([self.box.program, *args], cwd=self.box.host("C:\\WORK"),
                                env=self.box.env(comspec=DUV2CMD_BIN), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)

    def test_a_directory_of_arj_archives_becomes_zip(self):
        stamps = {}
        for index, (stem, files) in enumerate(TREES.items()):
            stamps[stem] = self.make_arj("C:\\ARCS", stem, files, old_time(index))
        _, err, status = self.box.run("C:\\ARCS\\*.ARJ", "ZIP", "-R", comspec=DUV2CMD_BIN, timeout=300)
        self.assertEqual(status, 0, err)
        self.check_converted("C:\\ARCS", TREES, stamps)
        self.assertFalse(os.path.exists(self.box.host("C:\\DUV2SWP")))

    def test_four_runs_at_once_share_one_temporary_directory(self):
        runs = []
        for number in range(1, 5):
            directory = "C:\\RUN%d" % number
            trees = {"%s%d" % (stem, number): dict(files, **{"run.txt": b"run %d\n" % number})
                     for stem, files in TREES.items()}
            stamps = {}
            for index, (stem, files) in enumerate(trees.items()):
                stamps[stem] = self.make_arj(directory, stem, files, old_time(number * 3 + index))
            runs.append((directory, trees, stamps))
        procs = [self.start(directory + "\\*.ARJ", "ZIP", "-R") for directory, _, _ in runs]
        for proc in procs:
            out, err = proc.communicate(timeout=600)
            self.assertEqual(proc.returncode, 0, err)
        for directory, trees, stamps in runs:
            self.check_converted(directory, trees, stamps)
        self.assertFalse(os.path.exists(self.box.host("C:\\DUV2SWP")))

    def test_a_link_to_a_directory_outside_is_never_kept_packed(self):
        box = self.box
        precious = box.write("C:\\OUTSIDE\\PRECIOUS.TXT", "precious")
        with tempfile.TemporaryDirectory(dir=box.root) as source:
            write_tree(source, {"A.TXT": b"a\n"})
            os.symlink(os.path.dirname(precious), os.path.join(source, "LINK"))
            target = box.host("C:\\WORK\\LINKS.ZIP")
            subprocess.run(["zip", "-r", "-y", target, "."], cwd=source, check=True, capture_output=True)
        with open(target, "rb") as f:
            original = f.read()
        # ARJ follows the link and packs what it points to: the new archive then holds a
        # directory where the old one held a link, and it goes.
        _, err, status = box.run("LINKS.ZIP", "ARJ", "-R", comspec=DUV2CMD_BIN, timeout=300)
        self.assertEqual(status, 1, err)
        self.assertIn(b"a link became a directory: LINK", err)
        with open(precious) as f:
            self.assertEqual(f.read(), "precious")
        with open(target, "rb") as f:
            self.assertEqual(f.read(), original)
        self.assertFalse(os.path.exists(box.host("C:\\WORK\\LINKS.ARJ")))
        self.assertFalse(os.path.lexists(box.host("C:\\DUV2SWP")))
        self.assertFalse(os.path.lexists(box.host("C:\\DUV2SWP.CHK")))


if __name__ == "__main__":
    unittest.main()
