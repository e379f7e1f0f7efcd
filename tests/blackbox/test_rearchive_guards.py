"""What a conversion refuses or cleans so that no archive is lost or mixed with another: a
temporary directory that is some folder of the user's, a lock that a dangling link must not
split, a command that would be cut, leftovers no search can see, private files until the new
archive is proven, and the flushes before the old archive goes."""

import os
import shutil
import subprocess
import tempfile

from duv2test import DUV2CMD_BIN, SandboxTest, banner_lines, have, skip_unless, write_tree
from rearchive_box import RearchiveBox, control_lines

WORK = "C:\\WORK\\"


class GuardTest(SandboxTest):
    box_class = RearchiveBox

    def rearchive(self, mask, target="ZIP", comspec=None, **fake):
        comspec = comspec or self.box.fake_archivers(**fake)
        console, err, status = self.box.run(mask, target, "-R", comspec=comspec)
        return banner_lines(console)[2:], err, status

    def test_a_temporary_directory_no_run_ever_used(self):
        box = self.box
        cases = [
            # (what C:\TMP\VICTIM or its check directory holds, whether a lock file lies beside
            # it, expected status)
            ("a folder of the user's", "VICTIM", {"PRECIOUS.TXT": b"mine"}, False, 1),
            ("a check folder of the user's", "VICTIM.CHK", {"PRECIOUS.TXT": b"mine"}, False, 1),
            ("an empty folder", "VICTIM", {}, False, 0),
            ("what an earlier run left", "VICTIM", {"LEFT.TXT": b"left"}, True, 0),
        ]
        for name, folder, files, locked, code in cases:
            with self.subTest(name):
                victim = box.host("C:\\TMP\\" + folder)
                shutil.rmtree(box.host("C:\\TMP"), ignore_errors=True)
                os.makedirs(victim)
                write_tree(victim, files)
                if locked:
                    box.write("C:\\TMP\\VICTIM.LCK")
                box.control_file(control_lines(tempdir="C:\\TMP\\VICTIM"))
                box.write(WORK + "DATA.ARJ", "old")
                # A refused run leaves no lock file, so the next one is refused the same way: no
                # sequence of refused runs turns into a deletion.
                for _ in range(2 if code else 1):
                    lines, err, status = self.rearchive("DATA.ARJ")
                    self.assertEqual(status, code, err)
                if code:
                    self.assertEqual(lines, [b""])
                    self.assertEqual(err.splitlines()[-1:], [b"Napaka : 5"])
                    self.assertIn(b"no run ever used it", err)
                    self.assertEqual(box.runs(), [])
                    self.assertEqual(box.read("C:\\TMP\\%s\\PRECIOUS.TXT" % folder), b"mine")
                    self.assertEqual(box.read(WORK + "DATA.ARJ"), b"old")
                    self.assertEqual(os.listdir(box.host("C:\\TMP")), [folder])
                else:
                    self.assertFalse(os.path.lexists(victim))
                    os.remove(box.host(WORK + "DATA.ZIP"))

    def test_a_temporary_directory_that_cannot_be_named_says_why(self):
        box = self.box
        box.write(WORK + "DATA.ARJ", "old")
        comspec = box.fake_archivers()
        # A TMPDIR line that fills the 255 characters a line holds may have lost its end, and
        # would then name another directory: refused, nothing deleted.
        long_dir = "C:\\" + "\\".join(["D" * 60] * 5)
        line = 'TMPDIR "%s' % long_dir
        box.control_file([line[:255]] + control_lines()[1:])
        _, err, status = box.run("DATA.ARJ", "ZIP", "-R", comspec=comspec)
        self.assertEqual(status, 1, err)
        self.assertIn(b"is too long", err)
        # H: without DUV2_DRIVES is the home directory: what is wrong with HOME is named.
        box.control_file(control_lines(tempdir="H:\\SWP"))
        for home, words in ((None, b"HOME, the home directory that H: stands for, is unset"),
                            ("relative", b"HOME (relative), which H: stands for, is not an "
                                         b"absolute path"),
                            ("/no/such/home", b"HOME (/no/such/home), which H: stands for, is no "
                                              b"directory")):
            with self.subTest(home=home):
                env = box.env(comspec=comspec)
                del env["DUV2_DRIVES"]
                if home is not None:
                    env["HOME"] = home
                _, err, status = box.run("DATA.ARJ", "ZIP", "-R", env=env)
                self.assertEqual(status, 1, err)
                self.assertIn(words, err)
        self.assertEqual(box.read(WORK + "DATA.ARJ"), b"old")
        self.assertEqual(box.runs(), [])

    def test_a_temporary_directory_an_ordinary_user_may_not_make_reports_5(self):
        # As the built-in C:\DUV2SWP is /DUV2SWP: an ordinary user may open the lock files that
        # another run left beside it, but not create the directory.
        if os.geteuid() != 0 or not shutil.which("setpriv"):
            self.skipTest("needs root and setpriv to run as user 65534")
        box = self.box
        os.makedirs(box.host("C:\\LOCKED"))
        for lock in ("C:\\LOCKED\\SWP.LCK", "C:\\LOCKED\\SWP.CHK.LCK"):
            box.write(lock, mode=0o644)
        box.control_file(control_lines(tempdir="C:\\LOCKED\\SWP"))
        box.write(WORK + "DATA.ARJ", "old", mode=0o666)
        # The user may delete the archive afterwards, so the directory is what stops the run.
        os.chmod(box.host("C:\\WORK"), 0o777)
        comspec = box.fake_archivers()
        proc = subprocess.run(
            ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", box.program,
             "DATA.ARJ", "ZIP", "-R"], cwd=box.host("C:\\WORK"), env=box.env(comspec=comspec),
            stdin=subprocess.DEVNULL, capture_output=True, timeout=60, start_new_session=True)
        self.assertEqual(proc.returncode, 1, proc.stderr)
        self.assertEqual(banner_lines(proc.stdout)[2:], [b""])
        self.assertEqual(proc.stderr.splitlines()[-1:], [b"Napaka : 5"])
        self.assertIn(b"C:\\LOCKED\\SWP", proc.stderr)
        self.assertEqual(box.runs(), [])
        self.assertEqual(box.read(WORK + "DATA.ARJ"), b"old")

    def test_a_dangling_link_takes_the_lock_of_its_target(self):
        box = self.box
        os.makedirs(box.host("C:\\SCRATCH"))
        os.symlink(box.host("C:\\SCRATCH\\SWP"), box.host("C:\\SWPLINK"))
        box.control_file(control_lines(tempdir="C:\\SWPLINK"))
        box.write(WORK + "DATA.ARJ", "old")
        # The target is away: nothing can be entered, but the lock is already the target's.
        _, err, status = self.rearchive("DATA.ARJ")
        self.assertEqual(status, 1, err)
        os.makedirs(box.host("C:\\SCRATCH\\SWP"))
        _, err, status = self.rearchive("DATA.ARJ")
        self.assertEqual(status, 0, err)
        self.assertTrue(os.path.exists(box.host("C:\\SCRATCH\\SWP.LCK")))
        self.assertFalse(os.path.lexists(box.host("C:\\SWPLINK.LCK")))
        # A link of the user's stays, emptied.
        self.assertTrue(os.path.islink(box.host("C:\\SWPLINK")))
        self.assertEqual(os.listdir(box.host("C:\\SCRATCH\\SWP")), [])

    def test_a_command_that_would_be_cut_is_never_run(self):
        box = self.box
        # "/C ARJ.EXE x -v -c -y " is 22 characters and ABCDEFGH.ARJ 12: a directory of 222 makes
        # the extract command 256 long, and cut it would name ABCDEFGH.AR, another archive.
        deep = "C:\\" + "\\".join(["D" * 50] * 4)
        deep += "\\" + "E" * (222 - len(deep) - 2) + "\\"
        self.assertEqual(len(deep), 222)
        box.write(deep + "ABCDEFGH.ARJ", "the real one")
        box.write(deep + "ABCDEFGH.AR", "another archive")
        lines, err, status = self.rearchive(deep + "ABCDEFGH.ARJ")
        self.assertEqual(status, 1, err)
        self.assertEqual(box.texts(), ["/C ARJ.EXE t " + deep + "ABCDEFGH.ARJ"])
        self.assertIn(b"256 characters long", err)
        self.assertIn(b"ABCDEFGH.ARJ was not converted: its extract command would be longer", err)
        self.assertEqual(box.read(deep + "ABCDEFGH.ARJ"), b"the real one")
        self.assertFalse(os.path.exists(box.host(deep + "ABCDEFGH.ZIP")))

    def test_leftovers_no_search_can_see_are_cleared(self):
        box = self.box
        # What a killed run may leave: a path past 255 characters and names OS/2 cannot hold.
        swp = box.host("C:\\DUV2SWP")
        deep = os.path.join(swp, *["x" * 100] * 4)
        os.makedirs(deep)
        for name in ("deep.txt", "what?.txt", "new\nline", "a:b"):
            with open(os.path.join(deep if name == "deep.txt" else swp, name), "w") as f:
                f.write(name)
        box.write("C:\\DUV2SWP.LCK")
        box.write(WORK + "DATA.ARJ", "old")
        _, err, status = self.rearchive("DATA.ARJ", writes=[("ARJ.EXE x", {"F.TXT": "f"})])
        self.assertEqual(status, 0, err)
        self.assertEqual(box.runs()[2][2], ["F.TXT"])
        self.assertFalse(os.path.lexists(swp))

    def test_archivers_write_privately_and_the_new_archive_gets_the_old_modes(self):
        box = self.box
        log = os.path.join(box.root, "umask.log")
        script = os.path.join(box.root, "umask-comspec")
        with open(script, "w") as f:
            f.write("#!/bin/sh\necho \"$(umask) $(stat -c %%a .) $1\" >> '%s'\n"
                    "case \"$1\" in *ZIP.EXE*) : > '%s';; esac\n"
                    % (log, box.host(WORK + "DATA.ZIP")))
        os.chmod(script, 0o755)
        box.control_file(control_lines(verify="OFF"))
        path = box.write(WORK + "DATA.ARJ", "old", mode=0o640)
        old_umask = os.umask(0o022)
        try:
            _, err, status = self.rearchive("DATA.ARJ", comspec=script)
        finally:
            os.umask(old_umask)
        self.assertEqual(status, 0, err)
        with open(log) as f:
            runs = [line.split(" ", 2)[:2] for line in f.read().splitlines()]
        # Test and add private; the extract runs with the user's umask, so that an entry whose
        # archive keeps no mode is not packed writable by all, in a temporary directory exactly as
        # reachable as the old archive (0640 gives 0750).
        self.assertEqual(runs, [["0077", "750"], ["0022", "750"], ["0077", "750"]])
        self.assertEqual(os.stat(box.host(WORK + "DATA.ZIP")).st_mode & 0o7777, 0o640)
        self.assertFalse(os.path.exists(path))

    def test_an_unknown_verify_value_verifies_and_says_so(self):
        box = self.box
        box.control_file(control_lines(verify="MAYBE"))
        box.write(WORK + "DATA.ARJ", "old")
        _, err, status = self.rearchive("DATA.ARJ")
        self.assertEqual(status, 0, err)
        self.assertIn(b'VERIFY "MAYBE"', err)
        self.assertEqual(len(box.runs()), 4)

    @skip_unless("strace")
    def test_the_new_archive_is_on_disk_before_the_old_one_goes(self):
        box = self.box
        box.write(WORK + "DATA.ARJ", "old")
        comspec = box.fake_archivers()
        trace = os.path.join(box.root, "trace")
        proc = subprocess.run(
            ["strace", "-f", "-y", "-qq", "-e", "trace=fsync,unlink,unlinkat,renameat2", "-o", trace,
             box.program, "DATA.ARJ", "ZIP", "-R"],
            cwd=box.host("C:\\WORK"), env=box.env(comspec=comspec), capture_output=True,
            stdin=subprocess.DEVNULL, timeout=120)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        work = box.host("C:\\WORK")
        steps = []
        with open(trace) as f:
            for line in f:
                if "fsync(" in line and work + "/.DATA.ARJ.duv2/DATA.ZIP>" in line:
                    steps.append("sync new")
                elif "renameat2(" in line and "DATA.ZIP" in line:
                    steps.append("name new")
                elif "fsync(" in line and work + ">" in line:
                    steps.append("sync directory")
                elif "unlink" in line and work + "/DATA.ARJ" in line:
                    steps.append("unlink old")
        # The new archive gets its name once its data is on the disk, and that name is on the disk
        # before the old archive goes.
        self.assertEqual(steps, ["sync new", "name new", "sync directory", "unlink old",
                                 "sync directory"])


@skip_unless("arj", "unzip")
class RealLeftoversTest(SandboxTest):
    """Names the command processor cannot expand stay out of the default ZIP add; the archive
    that holds them is passed over, and none of them reaches the next archive."""

    def test_one_archives_files_never_reach_the_next(self):
        box = self.box
        with tempfile.TemporaryDirectory(dir=box.root) as source:
            write_tree(source, {"normal.txt": b"a\n", "what?.txt": b"q\n", "star*.txt": b"s\n",
                                "x|y.txt": b"p\n", "new\nline.txt": b"n\n"})
            subprocess.run(["arj", "a", "-r", box.host(WORK + "A.ARJ")], cwd=source, check=True,
                           capture_output=True, stdin=subprocess.DEVNULL)
        with tempfile.TemporaryDirectory(dir=box.root) as source:
            write_tree(source, {"b.txt": b"b\n"})
            subprocess.run(["arj", "a", "-r", box.host(WORK + "B.ARJ")], cwd=source, check=True,
                           capture_output=True, stdin=subprocess.DEVNULL)
        with open(box.host(WORK + "A.ARJ"), "rb") as f:
            original = f.read()
        _, err, status = box.run("*.ARJ", "ZIP", "-R", comspec=DUV2CMD_BIN, timeout=300)
        self.assertEqual(status, 1, err)
        self.assertIn(b"A.ARJ was not converted", err)
        self.assertIn(b"missing: ", err)
        self.assertIn(b"duv2: 1 converted, 1 passed over", err)
        with open(box.host(WORK + "A.ARJ"), "rb") as f:
            self.assertEqual(f.read(), original)
        self.assertFalse(os.path.exists(box.host(WORK + "A.ZIP")))
        listing = subprocess.run(["unzip", "-Z1", box.host(WORK + "B.ZIP")], capture_output=True,
                                 check=True).stdout
        self.assertEqual(listing.split(), [b"b.txt"])
        self.assertFalse(os.path.lexists(box.host("C:\\DUV2SWP")))
