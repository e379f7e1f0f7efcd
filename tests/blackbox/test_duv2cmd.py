"""duv2cmd, the command processor: DOS-style command lines run with host programs, no shell."""

import filecmp
import os
import shutil
import subprocess
import unittest

from duv2test import DUV2_BIN, DUV2CMD_BIN, PROGRAMS_DIR, Sandbox, skip_unless

NASTY = "a;b&c$(touch${IFS}PWNED)`touch${IFS}PWNED`"


class CommandProcessorTest(unittest.TestCase):
    def setUp(self):
        if not DUV2CMD_BIN or not PROGRAMS_DIR:
            self.skipTest("DUV2CMD_BIN is not set: run through ctest")
        self.box = Sandbox()
        self.addCleanup(self.box.close)
        # C:\BIN holds the test programs under host names; it comes first in PATH.
        self.bin = self.box.host("C:\\BIN")
        os.makedirs(self.bin)
        for name in ("record_args", "child_status"):
            shutil.copy2(os.path.join(PROGRAMS_DIR, name), os.path.join(self.bin, name))
        self.path = self.bin + ":" + os.environ.get("PATH", "/usr/bin:/bin")

    def run_cmd(self, *args, cwd="C:\\WORK", path=None):
        env = self.box.env(extra={"PATH": path or self.path})
        proc = subprocess.run([DUV2CMD_BIN, *args], cwd=self.box.host(cwd), env=env,
                              stdin=subprocess.DEVNULL, capture_output=True,
                              start_new_session=True, timeout=120)
        return proc.stdout.decode("latin-1"), proc.stderr.decode("latin-1"), proc.returncode

    def args_of(self, *texts, **kw):
        out, err, status = self.run_cmd(*texts, **kw)
        self.assertEqual(status, 0, err)
        return [line[1:-1] for line in out.splitlines()]

    def test_command_lines(self):
        work = self.box.host("C:\\WORK")
        # "bad|name" is no name that OS/2 could hold, so no search returns it.
        for name in ("b.txt", "A.TXT", ".hidden", "c.dat", "-x", NASTY, "bad|name"):
            self.box.write("C:\\WORK\\" + name, b"x")
        os.makedirs(os.path.join(work, "Sub"))
        self.box.write("D:\\Data\\One.ZIP", b"x")
        self.box.write("D:\\Data\\two.zip", b"x")
        d = self.box.d
        # (command text, the words the program gets)
        cases = [
            ("/C RECORD_ARGS.EXE a", ["a"]),
            ("/c record_args.com a", ["a"]),
            ("/C Record_Args", []),
            ("/C RECORD_ARGS *.*", ["./-x", ".hidden", "A.TXT", NASTY, "b.txt", "c.dat", "Sub"]),
            ("/C RECORD_ARGS *.TXT", ["A.TXT", "b.txt"]),
            ("/C RECORD_ARGS ?.dat", ["c.dat"]),
            ("/C RECORD_ARGS *.none", ["*.none"]),
            ("/C RECORD_ARGS -x*.txt /s?", ["-x*.txt", "/s?"]),
            ("/C RECORD_ARGS D:\\DATA\\*.ZIP", [d + "/Data/One.ZIP", d + "/Data/two.zip"]),
            ("/C RECORD_ARGS d:\\data\\one.zip D:\\DATA\\NEW.ZIP",
             [d + "/Data/One.ZIP", d + "/Data/NEW.ZIP"]),
            ("/C RECORD_ARGS D:\\..\\..\\etc", [d + "/etc"]),
            ("/C RECORD_ARGS \"a  b\" \"\" c\"d e\"f", ["a  b", "", "cd ef"]),
            ("/C RECORD_ARGS " + NASTY, [NASTY]),
            ("/C RECORD_ARGS \"" + NASTY + "|d>e\"", [NASTY + "|d>e"]),
            ("/C RECORD_ARGS \"$(touch PWNED); `touch PWNED`\"", ["$(touch PWNED); `touch PWNED`"]),
            ("/C RECORD_ARGS x;y & z | w", ["x;y", "&", "z", "|", "w"]),
            ("/C RECORD_ARGS $HOME ~ %PATH%", ["$HOME", "~", "%PATH%"]),
            ("/C C:\\BIN\\RECORD_ARGS.EXE p", ["p"]),
        ]
        for text, words in cases:
            with self.subTest(text=text):
                self.assertEqual(self.args_of(text), words)
        self.assertFalse(os.path.exists(os.path.join(work, "PWNED")))

    def test_arguments_are_joined_and_split_again(self):
        self.assertEqual(self.args_of("/C", "RECORD_ARGS", "a b", "c"), ["a", "b", "c"])

    def test_output_redirection(self):
        work = self.box.host("C:\\WORK")
        for text in ("/C RECORD_ARGS x > NUL", "/C RECORD_ARGS x >nul", "/C RECORD_ARGS x>Nul"):
            with self.subTest(text=text):
                self.assertEqual(self.run_cmd(text), ("", "", 0))
        self.assertEqual(self.run_cmd("/C RECORD_ARGS one > OUT.TXT"), ("", "", 0))
        self.assertEqual(self.run_cmd("/C RECORD_ARGS two >>out.txt"), ("", "", 0))
        self.assertEqual(self.box.read("C:\\WORK\\OUT.TXT"), b"[one]\n[two]\n")
        self.assertEqual(self.run_cmd("/C RECORD_ARGS three >D:\\LOG"), ("", "", 0))
        self.assertEqual(self.box.read("D:\\LOG"), b"[three]\n")
        self.assertEqual(sorted(os.listdir(work)), ["OUT.TXT"])
        out, err, status = self.run_cmd("/C RECORD_ARGS x > C:\\NO\\SUCH\\DIR")
        self.assertEqual((out, status), ("", 1))
        self.assertEqual(len(err.splitlines()), 1)
        out, err, status = self.run_cmd("/C RECORD_ARGS x >")
        self.assertEqual((out, status), ("", 1))

    def test_status(self):
        # (command text, status, lines on the standard error)
        cases = [
            ("/C CHILD_STATUS \"exit 3\"", 3, 0),
            ("/C CHILD_STATUS \"exit 0\"", 0, 0),
            ("/C CHILD_STATUS \"signal 9\"", 128 + 9, 0),
            ("/C CHILD_STATUS \"signal 15\"", 128 + 15, 0),
            ("/C NO_SUCH_PROGRAM.EXE x", 127, 1),
            ("/C C:\\BIN\\MISSING.EXE", 127, 1),
            ("/C", 0, 0),
            ("/c   ", 0, 0),
            ("", 2, 1),
            ("UNZIP.EXE -v x", 2, 1),
        ]
        for text, status, lines in cases:
            with self.subTest(text=text):
                _, err, got = self.run_cmd(text)
                self.assertEqual(got, status, err)
                self.assertEqual(len(err.splitlines()), lines, err)

    def test_program_lookup_ignores_case(self):
        # A name in mixed case on the host is found by reading the directory; a lower-case name is
        # found by name first, even in a later PATH directory.
        later = os.path.join(self.box.root, "later")
        os.makedirs(later)
        shutil.copy2(os.path.join(PROGRAMS_DIR, "record_args"), os.path.join(self.bin, "Mixed_Case"))
        self.assertEqual(self.args_of("/C MIXED_CASE.EXE one"), ["one"])
        shutil.copy2(os.path.join(PROGRAMS_DIR, "child_status"), os.path.join(later, "mixed_case"))
        _, _, status = self.run_cmd("/C MIXED_CASE.EXE \"exit 4\"", path=self.path + ":" + later)
        self.assertEqual(status, 4)

    def test_program_that_cannot_start(self):
        self.box.write("C:\\BIN\\PLAIN.EXE", b"data", mode=0o644)
        self.box.write("C:\\BIN\\JUNK.EXE", b"no program header", mode=0o755)
        for text in ("/C C:\\BIN\\PLAIN.EXE", "/C C:\\BIN\\JUNK.EXE"):
            with self.subTest(text=text):
                _, err, status = self.run_cmd(text)
                self.assertEqual(status, 126)
                self.assertEqual(len(err.splitlines()), 1, err)
        # In PATH, a file that may not run is passed over like a missing one.
        _, _, status = self.run_cmd("/C PLAIN.EXE")
        self.assertEqual(status, 127)

    @skip_unless("unzip", "zip")
    def test_programs_in_the_current_directory_are_never_run(self):
        work = self.box.host("C:\\WORK")
        marker = os.path.join(self.box.root, "TROJAN")
        for name in ("unzip", "UNZIP.EXE", "zip"):
            script = os.path.join(work, name)
            with open(script, "w") as f:
                f.write("#!/bin/sh\ntouch '%s'\n" % marker)
            os.chmod(script, 0o755)
        subprocess.run(["zip", "-q", os.path.join(work, "DATA.ZIP"), "unzip"], cwd=work, check=True)
        real = os.environ.get("PATH", "/usr/bin:/bin")
        for path in (".:" + real, ":" + real, real + ":", "./:" + real, "../WORK:" + real):
            with self.subTest(path=path):
                out, err, status = self.run_cmd("/C UNZIP.EXE -v C:\\WORK\\DATA.ZIP", path=path)
                self.assertEqual(status, 0, err)
                self.assertIn("unzip", out)
                self.assertFalse(os.path.exists(marker))


@skip_unless("zip", "unzip", "arj")
class ArchiverTemplatesTest(unittest.TestCase):
    """The default control file's templates, filled with drive paths as the program fills them."""

    def setUp(self):
        if not DUV2CMD_BIN:
            self.skipTest("DUV2CMD_BIN is not set: run through ctest")
        self.box = Sandbox()
        self.addCleanup(self.box.close)
        self.box.write("C:\\SRC\\Read Me.txt", b"hello\r\n")
        self.box.write("C:\\SRC\\data.bin", bytes(range(256)) * 64)
        self.box.write("C:\\SRC\\sub\\deep\\x.txt", b"deep\n")
        self.box.write("C:\\SRC\\sub\\.keep", b"")
        os.makedirs(self.box.host("C:\\OUT"))

    def cmd(self, text, cwd):
        proc = subprocess.run([DUV2CMD_BIN, "/C " + text], cwd=self.box.host(cwd),
                              env=self.box.env(), stdin=subprocess.DEVNULL, capture_output=True,
                              start_new_session=True, timeout=120)
        return proc.stdout.decode("latin-1"), proc.returncode

    def fill(self, template, archive):
        d, _, ne = archive.rpartition("\\")
        n, _, e = ne.partition(".")
        return template.replace("$D", d + "\\").replace("$N", n).replace("$E", "." + e)

    def assertSameTree(self, a, b):
        cmp = filecmp.dircmp(a, b)
        self.assertEqual((cmp.left_only, cmp.right_only, cmp.diff_files), ([], [], []))
        for sub in cmp.common_dirs:
            self.assertSameTree(os.path.join(a, sub), os.path.join(b, sub))

    def test_zip_and_unzip(self):
        archive = "C:\\WORK\\DATA.ZIP"
        out, status = self.cmd(self.fill("ZIP.EXE -r9o $D$N$E *.*", archive), "C:\\SRC")
        self.assertEqual(status, 0, out)
        self.assertTrue(os.path.isfile(self.box.host(archive)))
        for template in ("UNZIP.EXE -t $D$N$E", "UNZIP.EXE -v $D$N$E"):
            out, status = self.cmd(self.fill(template, archive), "C:\\WORK")
            self.assertEqual(status, 0, out)
            self.assertIn("sub/deep/x.txt", out)
            self.assertIn("Read Me.txt", out)
        out, status = self.cmd(self.fill("UNZIP.EXE $D$N$E", archive), "C:\\OUT")
        self.assertEqual(status, 0, out)
        self.assertSameTree(self.box.host("C:\\SRC"), self.box.host("C:\\OUT"))

    def test_unzip_fails_on_a_damaged_archive(self):
        self.box.write("C:\\WORK\\BAD.ZIP", b"PK\x03\x04 not really")
        _, status = self.cmd("UNZIP.EXE -t C:\\WORK\\BAD.ZIP", "C:\\WORK")
        self.assertNotEqual(status, 0)

    def test_arj(self):
        archive = "C:\\WORK\\DATA.ARJ"
        out, status = self.cmd(self.fill("ARJ.EXE a -r $D$N$E", archive), "C:\\SRC")
        self.assertEqual(status, 0, out)
        for template in ("ARJ.EXE t $D$N$E", "ARJ.EXE l $D$N$E"):
            out, status = self.cmd(self.fill(template, archive), "C:\\WORK")
            self.assertEqual(status, 0, out)
            self.assertIn("x.txt", out)
        out, status = self.cmd(self.fill("ARJ.EXE x -v -c -y $D$N$E", archive), "C:\\OUT")
        self.assertEqual(status, 0, out)
        self.assertSameTree(self.box.host("C:\\SRC"), self.box.host("C:\\OUT"))


@skip_unless("zip", "unzip", "arj")
class ThroughDuv2Test(unittest.TestCase):
    """duv2 with COMSPEC naming duv2cmd and its default control file: the whole chain."""

    def setUp(self):
        if not DUV2CMD_BIN or not DUV2_BIN:
            self.skipTest("DUV2CMD_BIN is not set: run through ctest")
        self.box = Sandbox()
        self.addCleanup(self.box.close)

    def test_extract_then_convert_to_arj_and_back(self):
        self.box.write("C:\\SRC\\notes.txt", b"notes\r\n")
        self.box.write("C:\\SRC\\sub\\deep.bin", bytes(range(256)))
        subprocess.run(["zip", "-qr", self.box.host("C:\\WORK\\DATA.ZIP"), "."],
                       cwd=self.box.host("C:\\SRC"), check=True)
        for args in (["data.zip", "c:\\out"], ["data.zip", "arj", "-r"], ["data.arj", "zip", "-r"]):
            with self.subTest(args=args):
                out, err, status = self.box.run(*args, comspec=DUV2CMD_BIN)
                self.assertEqual(status, 0, out + err)
        # What the program makes keeps the case of the words typed and of the names found.
        self.assertEqual(self.box.read("C:\\out\\sub\\deep.bin"), bytes(range(256)))
        self.assertEqual(sorted(os.listdir(self.box.host("C:\\WORK"))), ["DATA.zip"])
        listing = subprocess.run(["unzip", "-Z1", self.box.host("C:\\WORK\\DATA.zip")],
                                 capture_output=True, check=True).stdout.decode().split()
        self.assertEqual(sorted(listing), ["notes.txt", "sub/", "sub/deep.bin"])


if __name__ == "__main__":
    unittest.main()
