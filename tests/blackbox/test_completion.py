"""The bash completion of duv2, run in a real bash with COMP_WORDS set as bash sets them: archive
names of the types that the control file defines (the one the program would read), the types to
convert to, and the switches."""

import os
import shutil
import subprocess
import tempfile
import unittest

from duv2test import SOURCE_DIR, have

COMPLETION = os.path.join(SOURCE_DIR, "completion", "duv2.bash")
LINUX_CONTROL_FILE = os.path.join(SOURCE_DIR, "examples", "linux", "DUV2.CTL")
FILES = ["a.zip", "B.TAR.GZ", "log.gz", "two words.7z", "notes.txt", "pkg.deb", "x.tlz", "ZIP"]
DIRS = ["sub", "tar.d"]
USER_CONTROL = b'% one type of its own\r\n  arc_e  "FOO"\r\nARC_A ""PACK $D$N$E\r\nARC_E "RO"\r\n'
# The types the Linux control file can write, but TLZ: its second letter L would make it the
# list switch.
LINUX_TARGETS = ["ZIP", "JAR", "7Z", "TAR", "TAR.GZ", "TGZ", "TAR.BZ2", "TBZ2", "TBZ", "TAR.XZ",
                 "TXZ", "TAR.ZST", "TZST", "TAR.LZ4", "TAR.LZMA", "TAR.LZ", "CPIO", "GZ", "BZ2",
                 "XZ", "ZST", "LZ4"]


@unittest.skipUnless(have("bash"), "needs bash")
class CompletionTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="duv2-completion-")
        self.addCleanup(shutil.rmtree, self.root, True)
        # Installed as the package installs it: bin/duv2 a link to lib/duv2/duv2, beside which the
        # control file lies.
        program_dir = os.path.join(self.root, "lib", "duv2")
        os.makedirs(program_dir)
        shutil.copy(LINUX_CONTROL_FILE, os.path.join(program_dir, "DUV2.CTL"))
        with open(os.path.join(program_dir, "duv2"), "w") as f:
            f.write("#!/bin/sh\n")
        os.chmod(os.path.join(program_dir, "duv2"), 0o755)
        os.makedirs(os.path.join(self.root, "bin"))
        os.symlink("../lib/duv2/duv2", os.path.join(self.root, "bin", "duv2"))
        self.home = os.path.join(self.root, "home")
        self.work = os.path.join(self.root, "work")
        for name in DIRS:
            os.makedirs(os.path.join(self.work, name))
        for name in FILES:
            open(os.path.join(self.work, name), "w").close()

    def complete(self, words, env=None):
        """COMPREPLY of _duv2 for the words, the last one being completed."""
        script = ('source "$0"; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _duv2; '
                  'printf "%s\\0" "${COMPREPLY[@]}"')
        environment = {"PATH": os.path.join(self.root, "bin") + ":/usr/bin:/bin", "HOME": self.home}
        environment.update(env or {})
        proc = subprocess.run(["bash", "--norc", "--noprofile", "-c", script, COMPLETION, "duv2",
                               *words], cwd=self.work, env=environment, capture_output=True,
                              check=True)
        self.assertEqual(proc.stderr, b"")
        return sorted(name for name in proc.stdout.decode().split("\0") if name)

    def test_words(self):
        archives = ["B.TAR.GZ", "a.zip", "log.gz", "pkg.deb", "sub", "tar.d", "two words.7z", "x.tlz"]
        cases = [
            (["", ], archives),
            (["t"], ["tar.d", "two words.7z"]),
            (["A"], []),
            (["a.zip", ""], sorted(LINUX_TARGETS + DIRS)),
            # A type keeps the case typed, the rest in the case of its last letter.
            (["a.zip", "t"], sorted([t.lower() for t in LINUX_TARGETS if t.startswith("T")] +
                                    ["tar.d"])),
            (["a.zip", "z"], ["zip", "zst"]),
            (["a.zip", "Z"], ["ZIP", "ZST"]),
            (["a.zip", "Tar.L"], ["Tar.LZ", "Tar.LZ4", "Tar.LZMA"]),
            (["a.zip", "tAR.l"], ["tAR.lz", "tAR.lz4", "tAR.lzma"]),
            (["a.zip", "-"], ["-L", "-T"]),
            (["a.zip", "7z", ""], ["-R", "-X"]),
            (["a.zip", "7z", "-r"], []),
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                self.assertEqual(self.complete(words), expected)

    def test_the_types_come_from_the_control_file_the_program_reads(self):
        user = os.path.join(self.home, ".config", "duv2")
        os.makedirs(user)
        with open(os.path.join(user, "DUV2.CTL"), "wb") as f:
            f.write(USER_CONTROL)
        open(os.path.join(self.work, "x.foo"), "w").close()
        open(os.path.join(self.work, "y.ro"), "w").close()
        # The per-user file: its types alone, and only the one with an add template as a target.
        self.assertEqual(self.complete([""]), ["sub", "tar.d", "x.foo", "y.ro"])
        self.assertEqual(self.complete(["x.foo", "f"]), ["foo"])
        self.assertEqual(self.complete(["x.foo", "r"]), [])
        # XDG_CONFIG_HOME names another place, where there is none: the installed file.
        elsewhere = os.path.join(self.root, "config")
        self.assertIn("a.zip", self.complete([""], {"XDG_CONFIG_HOME": elsewhere}))
        os.makedirs(os.path.join(elsewhere, "duv2"))
        shutil.copy(os.path.join(user, "DUV2.CTL"), os.path.join(elsewhere, "duv2"))
        self.assertEqual(self.complete(["x.foo", ""], {"XDG_CONFIG_HOME": elsewhere}),
                         ["FOO"] + DIRS)
        # A relative XDG_CONFIG_HOME is no place: HOME's .config counts.
        self.assertEqual(self.complete(["x.foo", ""], {"XDG_CONFIG_HOME": "config"}), ["FOO"] + DIRS)

    def test_names_by_content_directories_and_switches(self):
        # Bytes as the packers write them: a wheel is a ZIP, a snapshot a gzip'd tar; a name
        # holding a newline stays one name.
        contents = {"pkg.whl": b"PK\x03\x04" + bytes(60), "snapshot": b"\x1f\x8b\x08" + bytes(60),
                    "plain": b"just text\n", "odd\nname.zip": b""}
        for name, data in contents.items():
            with open(os.path.join(self.work, name), "wb") as f:
                f.write(data)
        for name in ("more dirs", "new\nline"):
            os.makedirs(os.path.join(self.work, name))
        cases = [
            (["p"], ["pkg.deb", "pkg.whl"]),
            (["s"], ["snapshot", "sub"]),
            (["o"], ["odd\nname.zip"]),
            (["n"], ["new\nline"]),
            (["'two w"], ["two words.7z"]),
            (["two\\ w"], ["two words.7z"]),
            # Directories only as the second word, blanks and newlines kept.
            (["a.zip", "m"], ["more dirs"]),
            (["a.zip", "n"], ["new\nline"]),
            (["a.zip", "s"], ["sub"]),
            (["-"], ["--help", "--version", "-n", "-q"]),
            (["--v"], ["--version"]),
            # -q before the archive name leaves the rest where they are.
            (["-q", "a"], ["a.zip"]),
            (["-q", "a.zip", "z"], ["zip", "zst"]),
            (["-q", "a.zip", "7z", ""], ["-R", "-X"]),
            (["-n", "-q", "a.zip", "z"], ["zip", "zst"]),
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                self.assertEqual(self.complete(words), expected)

    def test_it_registers_for_duv2(self):
        proc = subprocess.run(["bash", "--norc", "--noprofile", "-c", 'source "$0"; complete -p duv2',
                               COMPLETION], capture_output=True, check=True)
        self.assertEqual(proc.stdout, b"complete -F _duv2 duv2\n")


if __name__ == "__main__":
    unittest.main()
