"""Rearchiving with a fake command processor: the exact command texts, where they run, what is
kept and what is deleted, and the guards that keep a run from deleting what it must not."""

import os
import subprocess
import threading
import time
import unittest

from default_control import ARCHIVERS
from duv2test import SandboxTest, banner_lines, make_readonly
from rearchive_box import RearchiveBox, control_lines

WORK = "C:\\WORK\\"
SWP = "C:\\DUV2SWP"
MSG04 = b"Ni datotek!"


def old_time():
    return time.mktime((2019, 6, 1, 12, 34, 57, 0, 0, -1))


class BoxTest(SandboxTest):
    box_class = RearchiveBox


class RearchiveTest(BoxTest):

    def archive(self, name, data="old", when=None, directory=WORK):
        """The archive name in directory, last written at when, or at old_time() and a fraction of
        a second (kept in self.stamp as the file system keeps it)."""
        path = self.box.write(directory + name, data)
        if when is not None:
            os.utime(path, (when, when))
        else:
            stamp = int(old_time()) * 10**9 + 900000123
            os.utime(path, ns=(stamp, stamp))
            self.stamp = os.stat(path).st_mtime_ns
        return path

    def exists(self, os2_path):
        return os.path.lexists(self.box.host(os2_path))

    def rearchive(self, mask, target, statuses=(), writes=(), creates=None, env=None):
        kwargs = {} if creates is None else {"creates": creates}
        comspec = self.box.fake_archivers(statuses=statuses, writes=writes, **kwargs)
        console, err, status = self.box.run(mask, target, "-R", env=env or self.box.env(comspec=comspec))
        return banner_lines(console)[2:], err, status

    def test_worked_example(self):
        # VERIFY "OFF" asks for the three runs as they always were, the add run naming the new
        # archive itself.
        self.box.control_file(control_lines(verify="OFF"))
        self.archive("DATA.ARJ")
        lines, err, status = self.rearchive("DATA.ARJ", "ZIP", writes=[("ARJ.EXE x", {"F.TXT": "f"})])
        self.assertEqual(status, 0, err)
        self.assertEqual(lines, [b""])
        swp = self.box.host(SWP)
        self.assertEqual(self.box.runs(), [
            ("/C ARJ.EXE t C:\\WORK\\DATA.ARJ", swp, []),
            ("/C ARJ.EXE x -v -c -y C:\\WORK\\DATA.ARJ", swp, []),
            ("/C ZIP.EXE -r9o C:\\WORK\\DATA.ZIP *.*", swp, ["F.TXT"]),
        ])
        # The time exactly, not in the two-second steps of OS/2's packed time.
        self.assertEqual(os.stat(self.box.host(WORK + "DATA.ZIP")).st_mtime_ns, self.stamp)
        self.assertFalse(self.exists(WORK + "DATA.ARJ"))
        self.assertFalse(self.exists(SWP))
        self.assertFalse(self.exists(SWP + ".CHK"))
        # The locks of both directories lie beside them and stay.
        self.assertTrue(self.exists("C:\\DUV2SWP.LCK"))
        self.assertTrue(self.exists("C:\\DUV2SWP.CHK.LCK"))

    def test_verified_example(self):
        # Verified, the new archive is written under a name of its own until it has proven to
        # hold what the old one held, and only then gets its name.
        self.archive("DATA.ARJ")
        lines, err, status = self.rearchive("DATA.ARJ", "ZIP", writes=[("ARJ.EXE x", {"F.TXT": "f"})])
        self.assertEqual(status, 0, err)
        swp = self.box.host(SWP)
        self.assertEqual(self.box.runs(), [
            ("/C ARJ.EXE t C:\\WORK\\DATA.ARJ", swp, []),
            ("/C ARJ.EXE x -v -c -y C:\\WORK\\DATA.ARJ", swp, []),
            ("/C ZIP.EXE -r9o C:\\WORK\\.DATA.ARJ.duv2\\DATA.ZIP *.*", swp, ["F.TXT"]),
            # The new archive, unpacked once more into the check directory, gives back F.TXT.
            ("/C UNZIP.EXE C:\\WORK\\.DATA.ARJ.duv2\\DATA.ZIP", swp + ".CHK", []),
        ])
        self.assertEqual(sorted(os.listdir(self.box.host("C:\\WORK"))), ["DATA.ZIP"])
        self.assertEqual(os.stat(self.box.host(WORK + "DATA.ZIP")).st_mtime_ns, self.stamp)
        self.assertFalse(self.exists(SWP))
        self.assertFalse(self.exists(SWP + ".CHK"))

    def test_cases(self):
        # (name, files in C:\WORK (name: attributes or None), mask, target, statuses,
        #  expected command texts, expected status, files expected afterwards, console lines)
        t, x, a = "/C ARJ.EXE t " + WORK, "/C ARJ.EXE x -v -c -y " + WORK, "/C ZIP.EXE -r9o " + WORK
        c = "/C UNZIP.EXE " + WORK

        def unproven(old, ext=".ZIP"):
            return "." + old + ".duv2\\" + old.rsplit(".", 1)[0] + ext

        cases = [
            ("wildcard with a failing test", {"A.ARJ": None, "B.ARJ": None}, "*.ARJ", "ZIP", [1],
             [t + "A.ARJ", t + "B.ARJ", x + "B.ARJ", a + unproven("B.ARJ") + " *.*", c + unproven("B.ARJ")], 1,
             ["A.ARJ", "B.ZIP"], [b""]),
            ("single name with a failing test", {"DATA.ARJ": None}, "DATA.ARJ", "ZIP", [1],
             [t + "DATA.ARJ"], 1, ["DATA.ARJ"], [b""]),
            ("question mark counts as a wildcard", {"A1.ARJ": None, "A2.ARJ": None}, "A?.ARJ", "ZIP", [1],
             [t + "A1.ARJ", t + "A2.ARJ", x + "A2.ARJ", a + unproven("A2.ARJ") + " *.*", c + unproven("A2.ARJ")], 1,
             ["A1.ARJ", "A2.ZIP"], [b""]),
            ("no candidate", {"NOTES.TXT": None}, "*.ARJ", "ZIP", [], [], 0, ["NOTES.TXT"], [MSG04, b""]),
            # A target type the control file does not define is named before the banner.
            ("dotted target type", {"DATA.ARJ": None}, "DATA.ARJ", ".ZIP", [], [], 1, ["DATA.ARJ"],
             []),
            # Named on the standard error, before anything is looked at.
            ("missing archive", {}, "DATA.ARJ", "ZIP", [], [], 1, [], [b""]),
            ("hidden and system archives", {"H.ARJ": 0x22, "S.ARJ": 0x24}, "*.ARJ", "ZIP", [], [], 0,
             ["H.ARJ", "S.ARJ"], [MSG04, b""]),
            ("a file named like a type", {"ARJ": None}, "ARJ", "ZIP", [],
             ["/C ARJ.EXE t C:\\WORK\\ARJ", "/C ARJ.EXE x -v -c -y C:\\WORK\\ARJ", a + unproven("ARJ") + " *.*",
              c + unproven("ARJ")], 0, ["ARJ.ZIP"], [b""]),
            # The type is the longest one defined after a dot, the new name the rest and the
            # target type.
            ("a dotted name", {"BACKUP.TAR.ARJ": None}, "*.ARJ", "ZIP", [],
             [t + "BACKUP.TAR.ARJ", x + "BACKUP.TAR.ARJ", a + unproven("BACKUP.TAR.ARJ") + " *.*",
              c + unproven("BACKUP.TAR.ARJ")], 0, ["BACKUP.TAR.ZIP"], [b""]),
            # A mask of no defined type selects archives among other files.
            ("a type that is not defined", {"NOTES.TXT": None, "A.ARJ": None}, "*.*", "ZIP", [],
             [t + "A.ARJ", x + "A.ARJ", a + unproven("A.ARJ") + " *.*", c + unproven("A.ARJ")], 0,
             ["A.ZIP", "NOTES.TXT"], [b""]),
            # Never packed into the old archive itself: the new one replaces it once proven.
            ("the same type", {"DATA.ARJ": None}, "DATA.ARJ", "ARJ", [],
             [t + "DATA.ARJ", x + "DATA.ARJ", "/C ARJ.EXE a -r " + WORK + unproven("DATA.ARJ", ".ARJ"),
              x + unproven("DATA.ARJ", ".ARJ")], 0, ["DATA.ARJ"], [b""]),
            # The second would be merged into the first one's new archive: it is passed over.
            ("two archives with one stem", {"A.ARJ": None, "A.LZH": None}, "A.*", "ZIP", [],
             [t + "A.ARJ", x + "A.ARJ", a + unproven("A.ARJ") + " *.*", c + unproven("A.ARJ")], 1, ["A.LZH", "A.ZIP"], [b""]),
            ("an existing target in another case", {"DATA.ARJ": None, "data.zip": None}, "DATA.ARJ",
             "ZIP", [], [], 1, ["DATA.ARJ", "data.zip"], [b""]),
        ]
        for name, files, mask, target, statuses, texts, code, after, console in cases:
            with self.subTest(name):
                work = self.box.host("C:\\WORK")
                for entry in os.listdir(work):
                    os.remove(os.path.join(work, entry))
                for file, attrs in files.items():
                    path = self.archive(file)
                    if attrs is not None:
                        os.setxattr(path, "user.DOSATTRIB", b"0x%x" % attrs)
                if os.path.exists(self.box.fake_log if hasattr(self.box, "fake_log") else ""):
                    os.remove(self.box.fake_log)
                lines, err, status = self.rearchive(mask, target, statuses)
                self.assertEqual(status, code, err)
                self.assertEqual(self.box.texts(), texts)
                self.assertEqual(sorted(os.listdir(work)), sorted(after))
                self.assertEqual(lines, console)
                for text, where, _ in self.box.runs():
                    # The new archive is unpacked once more in the check directory, the old one
                    # in the temporary directory.
                    checking = ".duv2\\" in text and not text.startswith(("/C ZIP.EXE", "/C ARJ.EXE a"))
                    self.assertEqual(where, self.box.host(SWP + ".CHK" if checking else SWP), text)
                # Nothing the run made is left, whatever became of the candidates.
                self.assertFalse(self.exists(SWP))
                self.assertFalse(self.exists(SWP + ".CHK"))

    def test_failures_keep_the_old_archive(self):
        box = self.box
        no_add = [("ZIP", "", "UNZIP.EXE $D$N$E", "UNZIP.EXE -t $D$N$E", ""), ARCHIVERS[1]]
        cases = [
            # (name, archivers, VERIFY, prepare the archive, status, run-time error or the words of
            #  the pass-over line, runs)
            # Refused before anything runs, trusting the add run or not: an empty add would run
            # the command processor alone, which ends in success with no new archive.
            ("empty add template, unverified", no_add, "OFF", None, 1,
             b"ZIP has no add command (ARC_A) in {CTL}", 0),
            ("empty add template", no_add, None, None, 1, b"ZIP has no add command (ARC_A) in ", 0),
            ("empty test template", [ARCHIVERS[0], ("ARJ", "", "ARJ.EXE x $D$N$E", " ", "")], None,
             None, 1, b"ARJ has no test command (ARC_T) in {CTL}", 0),
            ("empty extract template", [ARCHIVERS[0], ("ARJ", "", "", "ARJ.EXE t $D$N$E", "")],
             "OFF", None, 1, b"ARJ has no extract command (ARC_X) in {CTL}", 0),
            ("no extract template to verify with", [("ZIP", "ZIP.EXE", "", "", ""), ARCHIVERS[1]],
             None, None, 1, b"ZIP has no extract command (ARC_X) in {CTL}", 0),
            ("an add run that writes nothing",
             [("ZIP", "ZIP.EXE", "UNZIP.EXE $D$N$E", "", ""), ARCHIVERS[1]], None, None, 1,
             b"the add run wrote no .DATA.ARJ.duv2/DATA.ZIP", 3),
            # The time stamp, read by opening the file for writing, cannot be read: found before
            # any archiver runs, as is everything else that would stop the conversion.
            ("read-only archive", ARCHIVERS, None, make_readonly, 1,
             b"its time cannot be read (error 5)", 0),
        ]
        for name, archivers, verify, prepare, code, report, runs in cases:
            with self.subTest(name):
                box.control_file(control_lines(archivers=archivers, verify=verify))
                path = self.archive("DATA.ARJ")
                if prepare:
                    prepare(path)
                _, err, status = self.rearchive("DATA.ARJ", "ZIP")
                self.assertEqual(status, code, err)
                if isinstance(report, int):
                    self.assertRegex(err, rb"Runtime error %d at [0-9A-F]{8}\." % report)
                else:
                    # The control file is named by its host path.
                    report = report.replace(b"{CTL}", box.host("C:\\TOOLS\\DUV2.CTL").encode())
                    # The archive in the start directory by its name alone.
                    self.assertIn(b"duv2: DATA.ARJ was not converted: " + report, err)
                    self.assertFalse(self.exists(SWP))
                self.assertEqual(len(box.runs()), runs)
                self.assertEqual(box.read(WORK + "DATA.ARJ"), b"old")
                os.chmod(path, 0o644)
                os.remove(path)
                os.remove(box.fake_log) if os.path.exists(box.fake_log) else None

    def test_a_type_holding_a_dot_leaves_the_new_name(self):
        # BACKUP.TAR.PK of type TAR.PK to PK is BACKUP.PK, another file, and the old one goes.
        archivers = [("TAR.PK", "TAR.EXE a $D$N$E", "TAR.EXE x $D$N$E", "TAR.EXE t $D$N$E", ""),
                     ("PK", "PK.EXE a $D$N$E", "PK.EXE x $D$N$E", "PK.EXE t $D$N$E", "")]
        self.box.control_file(control_lines(archivers=archivers))
        self.archive("BACKUP.TAR.PK")
        _, err, status = self.rearchive("BACKUP.TAR.PK", "PK", creates=("PK.EXE a",))
        self.assertEqual(status, 0, err)
        self.assertEqual(self.box.texts()[-2], "/C PK.EXE a C:\\WORK\\.BACKUP.TAR.PK.duv2\\BACKUP.PK")
        self.assertEqual(sorted(os.listdir(self.box.host("C:\\WORK"))), ["BACKUP.PK"])

    def test_a_name_in_another_case_is_never_deleted_with_it(self):
        # Only the converted file goes: the other one's content was never converted, for its new
        # name is the first one's new archive.
        self.archive("A.ARJ", "upper")
        self.archive("a.arj", "lower")
        _, err, status = self.rearchive("*.ARJ", "ZIP")
        self.assertEqual(status, 1, err)
        self.assertEqual(len(self.box.runs()), 4)
        self.assertFalse(self.exists(WORK + "A.ARJ"))
        self.assertEqual(self.box.read(WORK + "a.arj"), b"lower")
        self.assertIn(b"duv2: a.arj was not converted: A.ZIP exists", err)
        self.assertIn(b"duv2: 1 converted, 1 passed over", err)

    def test_more_than_4096_candidates(self):
        # Every test but the last one fails, so each of the others costs one run.
        count = 4100
        work = self.box.host("C:\\WORK")
        for number in range(1, count + 1):
            open(os.path.join(work, "F%04d.ARJ" % number), "w").close()
        last = "F%04d" % count
        script = os.path.join(self.box.root, "fail-all-but-last")
        with open(script, "w") as f:
            f.write("#!/bin/sh\ncase \"$1\" in\n"
                    "  *ZIP.EXE*.%s.ARJ.duv2*) : > '%s';;\n"
                    "  *%s.ARJ) ;;\n"
                    "  *) exit 1;;\nesac\n" % (last, os.path.join(work, "." + last + ".ARJ.duv2", last + ".ZIP"), last))
        os.chmod(script, 0o755)
        _, err, status = self.box.run("*.ARJ", "ZIP", "-R", comspec=script, timeout=600)
        self.assertEqual(status, 1, err)
        self.assertTrue(os.path.exists(os.path.join(work, last + ".ZIP")))
        self.assertFalse(os.path.exists(os.path.join(work, last + ".ARJ")))
        self.assertEqual(len(os.listdir(work)), count)


class TempDirGuardTest(BoxTest):
    """Temporary directories that must not be used: nothing is deleted and no archiver runs."""

    def test_refused_temporary_directories(self):
        box = self.box
        os.makedirs(box.host("D:\\ARC"))
        os.symlink(box.host("C:\\WORK"), box.host("C:\\LINK"))
        box.write("C:\\PLAINFILE", "x")
        cases = [
            # (TMPDIR, mask, Msg01 code, words the error line must hold)
            ("", "DATA.ARJ", 87, [b"TMPDIR"]),
            ("SWP", "DATA.ARJ", 87, [b"SWP"]),
            ("\\DUV2SWP", "DATA.ARJ", 87, [b"\\DUV2SWP"]),
            ("C:SWP", "DATA.ARJ", 87, [b"C:SWP"]),
            ("/tmp/duv2swp", "DATA.ARJ", 87, [b"/tmp/duv2swp"]),
            ("C:\\", "DATA.ARJ", 87, [b"C:\\"]),
            ("C:\\WORK\\..", "DATA.ARJ", 87, [b"C:\\WORK\\.."]),
            ("C:\\SW*", "DATA.ARJ", 87, [b"C:\\SW*"]),
            ("C:\\WORK", "DATA.ARJ", 16, [b"C:\\WORK"]),
            ("c:\\work\\", "DATA.ARJ", 16, [b"c:\\work\\", b"C:\\WORK"]),
            ("C:\\LINK", "DATA.ARJ", 16, [b"C:\\LINK", b"C:\\WORK"]),
            ("D:\\ARC", "D:\\ARC\\*.ARJ", 16, [b"D:\\ARC"]),
            ("D:\\ARC", "D:\\ARC\\SUB\\*.ARJ", 16, [b"D:\\ARC", b"D:\\ARC\\SUB\\"]),
            ("C:\\TOOLS", "DATA.ARJ", 16, [b"C:\\TOOLS"]),
            ("Q:\\SWP", "DATA.ARJ", 15, [b"Q:\\SWP", b"TMPDIR"]),
            ("C:\\PLAINFILE", "DATA.ARJ", 3, [b"C:\\PLAINFILE", b"TMPDIR"]),
        ]
        for tempdir, mask, code, words in cases:
            with self.subTest(tempdir=tempdir, mask=mask):
                box.control_file(control_lines(tempdir=tempdir))
                box.write(WORK + "DATA.ARJ", "old")
                box.write("D:\\ARC\\B.ARJ", "old")
                box.write("D:\\ARC\\SUB\\C.ARJ", "old")
                before = self.snapshot()
                comspec = box.fake_archivers()
                console, err, status = box.run(mask, "ZIP", "-R", comspec=comspec)
                self.assertEqual(status, 1, err)
                self.assertEqual(banner_lines(console)[2:], [b""])
                self.assertEqual(box.runs(), [])
                self.assertEqual(err.splitlines()[1:], [b"Napaka : %d" % code], err)
                for word in words:
                    self.assertIn(word, err)
                # Lock files, which stay on purpose, are the only new entries.
                locks = {p for p in self.snapshot() | before if p.endswith(".LCK")}
                self.assertEqual(self.snapshot() - locks, before - locks)

    def test_a_temporary_directory_of_another_user_is_refused(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to give a directory and a link to another user")
        box = self.box
        victim = box.write("C:\\VICTIM\\PRECIOUS.TXT", "precious")
        os.makedirs(box.host("C:\\SHARED"))
        planted = box.host("C:\\SHARED\\LINKSWP")
        os.symlink(os.path.dirname(victim), planted)
        os.lchown(planted, 65534, 65534)
        foreign = box.host("C:\\SHARED\\DIRSWP")
        os.makedirs(foreign)
        box.write("C:\\SHARED\\DIRSWP\\THEIRS.TXT", "theirs")
        os.chown(foreign, 65534, 65534)
        for tempdir in ("C:\\SHARED\\LINKSWP", "C:\\SHARED\\DIRSWP"):
            with self.subTest(tempdir):
                box.control_file(control_lines(tempdir=tempdir))
                box.write(WORK + "DATA.ARJ", "old")
                console, err, status = box.run("DATA.ARJ", "ZIP", "-R", comspec=box.fake_archivers())
                self.assertEqual(status, 1, err)
                self.assertEqual(banner_lines(console)[2:], [b""])
                self.assertEqual(err.splitlines()[-1:], [b"Napaka : 5"])
                self.assertIn(b"belongs to another user", err)
                self.assertEqual(box.runs(), [])
                self.assertEqual(box.read("C:\\VICTIM\\PRECIOUS.TXT"), b"precious")
                self.assertEqual(box.read("C:\\SHARED\\DIRSWP\\THEIRS.TXT"), b"theirs")
                self.assertEqual(box.read(WORK + "DATA.ARJ"), b"old")

    def snapshot(self):
        found = set()
        for drive, base in (("C", self.box.c), ("D", self.box.d)):
            for here, dirs, files in os.walk(base):
                for name in dirs + files:
                    rel = os.path.relpath(os.path.join(here, name), base)
                    found.add("%s:\\%s" % (drive, rel.replace("/", "\\")))
        return found

    def test_leftovers_never_go_into_a_new_archive(self):
        box = self.box
        box.write(WORK + "A.ARJ", "a")
        box.write(WORK + "B.ARJ", "b")
        comspec = box.fake_archivers(
            statuses=[1], writes=[("ARJ.EXE t C:\\WORK\\A.ARJ", {"LEFTOVER.TXT": "from A's test"}),
                                  ("ARJ.EXE x -v -c -y C:\\WORK\\B.ARJ", {"B.TXT": "b"})])
        _, err, status = box.run("*.ARJ", "ZIP", "-R", comspec=comspec)
        self.assertEqual(status, 1, err)
        add = box.runs()[-2]
        self.assertEqual(add[0], "/C ZIP.EXE -r9o C:\\WORK\\.B.ARJ.duv2\\B.ZIP *.*")
        self.assertEqual(add[2], ["B.TXT"])
        self.assertTrue(os.path.exists(box.host(WORK + "A.ARJ")))

    def test_leftovers_that_cannot_be_deleted_pass_the_archive_over(self):
        box = self.box
        # A lock file says that an earlier run used the directory, so its leftovers may go.
        box.write("C:\\DUV2SWP.LCK")
        stuck = box.write("C:\\DUV2SWP\\STUCK.TXT", "stuck")
        if subprocess.run(["chattr", "+i", stuck], capture_output=True).returncode != 0:
            self.skipTest("needs chattr +i (root on a file system that supports it)")
        box.write(WORK + "DATA.ARJ", "old")
        comspec = box.fake_archivers()
        console, err, status = box.run("DATA.ARJ", "ZIP", "-R", comspec=comspec)
        self.assertEqual(status, 1, err)
        self.assertEqual([run[0] for run in box.runs()], ["/C ARJ.EXE t C:\\WORK\\DATA.ARJ"])
        self.assertEqual(box.read(WORK + "DATA.ARJ"), b"old")
        self.assertFalse(os.path.exists(box.host(WORK + "DATA.ZIP")))
        self.assertIn(b"cannot be deleted", err)


class ConcurrentRunsTest(BoxTest):

    def test_a_second_run_takes_work_directories_of_its_own(self):
        box = self.box
        box.write(WORK + "A.ARJ", "a")
        box.write("D:\\B.ARJ", "b")
        release = os.path.join(box.root, "release")
        waiting = os.path.join(box.root, "waiting")
        log = os.path.join(box.root, "gate.log")
        # Each run logs its text and the entries of its directory; the first run's extract stops,
        # its files unpacked, until the test releases it.
        gate = os.path.join(box.root, "gate")
        script = """#!/bin/sh
echo "$1|$(ls | tr '\\n' ' ')" >> 'LOG'
case "$1" in
  *'x -v -c -y C:\\WORK\\A.ARJ') echo a > A.TXT; touch 'WAITING'
    while [ ! -e 'RELEASE' ]; do sleep 0.05; done;;
  *'x -v -c -y D:\\B.ARJ') echo b > B.TXT;;
  *'ZIP.EXE -r9o C:\\WORK\\A.ZIP'*) : > 'AZIP';;
  *'ZIP.EXE -r9o D:\\B.ZIP'*) : > 'BZIP';;
esac
exit 0
"""
        for key, value in (("LOG", log), ("WAITING", waiting), ("RELEASE", release),
                           ("AZIP", box.host(WORK + "A.ZIP")), ("BZIP", box.host("D:\\B.ZIP"))):
            script = script.replace("'%s'" % key, "'%s'" % value)
        with open(gate, "w") as f:
            f.write(script)
        os.chmod(gate, 0o755)
        # The three runs of an unverified conversion; a fourth would only unpack the empty new archive.
        box.control_file(control_lines(verify="OFF"))
        env = box.env(comspec=gate)
        first = self.start(["A.ARJ", "ZIP", "-R"], env)
        self.wait_for(waiting, first)
        second = self.start(["D:\\B.ARJ", "ZIP", "-R"], env)
        # The second run does not wait: it converts in C:\DUV2SWP-2 while the first one's files
        # stay in C:\DUV2SWP.
        _, err = second.communicate(timeout=120)
        self.assertEqual(second.returncode, 0, err)
        self.assertNotIn(b"waiting", err)
        self.assertTrue(os.path.exists(box.host("C:\\DUV2SWP\\A.TXT")))
        self.assertFalse(os.path.exists(box.host("C:\\DUV2SWP-2")))
        with open(release, "w"):
            pass
        self.assertEqual(first.wait(timeout=120), 0)
        with open(log) as f:
            runs = f.read().splitlines()
        self.assertEqual(runs, [
            "/C ARJ.EXE t C:\\WORK\\A.ARJ|", "/C ARJ.EXE x -v -c -y C:\\WORK\\A.ARJ|",
            "/C ARJ.EXE t D:\\B.ARJ|", "/C ARJ.EXE x -v -c -y D:\\B.ARJ|",
            "/C ZIP.EXE -r9o D:\\B.ZIP *.*|B.TXT ",
            "/C ZIP.EXE -r9o C:\\WORK\\A.ZIP *.*|A.TXT "])
        self.assertFalse(os.path.exists(box.host(WORK + "A.ARJ")))
        self.assertFalse(os.path.exists(box.host("D:\\B.ARJ")))
        # The lock files stay, named as the docs say; no work directory does.
        self.assertEqual(sorted(n for n in os.listdir(box.c) if n.startswith("DUV2SWP")),
                         ["DUV2SWP-2.CHK.LCK", "DUV2SWP-2.LCK", "DUV2SWP.CHK.LCK", "DUV2SWP.LCK"])
        self.assertFalse(os.path.exists(box.host("D:\\B.ARJ")))

    def start(self, args, env):
        proc = subprocess.Popen([self.box.program, *args], cwd=self.box.host("C:\\WORK"), env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                start_new_session=True)
        self.addCleanup(proc.stderr.close)
        self.addCleanup(proc.stdout.close)
        self.addCleanup(proc.wait)
        self.addCleanup(proc.kill)
        return proc

    def wait_for(self, path, proc):
        for _ in range(2400):
            if os.path.exists(path):
                return
            self.assertIsNone(proc.poll(), proc.stderr.read() if proc.poll() is not None else "")
            time.sleep(0.05)
        self.fail("the first run never reached its extract")

    def read_line(self, stream):
        result = []
        reader = threading.Thread(target=lambda: result.append(stream.readline()), daemon=True)
        reader.start()
        reader.join(timeout=120)
        if not result:
            self.fail("the second run neither waited nor ended")
        return result[0]


if __name__ == "__main__":
    unittest.main()
