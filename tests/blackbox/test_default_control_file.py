"""The control file: a per-user one read instead of the one beside the program; the one beside the
program written with the built-in defaults when it is missing, never replaced when it exists, and
never left half-written when it cannot be written."""

import os
import re
import resource
import signal
import subprocess
import unittest

import default_control
from duv2test import SandboxTest

CONTROL = "C:\\TOOLS\\DUV2.CTL"
BANNER_START = b"DUV2 v1.02 "


def own_box_text(line):
    """The 31 characters inside the box of one of our own help-line rows, after checking the
    row's frame: 'HlpMsg "', 40 columns, the double side, a blank, 31, a blank, the double side."""
    match = re.fullmatch(rb'HlpMsg "(.{40})\xba (.{31}) \xba"', line, re.S)
    return match.group(2) if match else None


class DefaultControlFile(SandboxTest):
    def tools_entries(self):
        return sorted(os.listdir(self.box.host("C:\\TOOLS")))

    def test_missing_file_is_written_and_the_help_screen_comes_from_it(self):
        console, stderr, status = self.box.run()
        self.assertEqual((status, stderr), (0, b""))
        written = self.box.read(CONTROL)
        lines = written.split(b"\r\n")
        self.assertEqual(lines[-1], b"", "the last line ends in CR LF and nothing follows")
        lines = lines[:-1]
        self.assertEqual(len(lines), 182)

        # Our own wording: the credit matches the banner, the box rows fit their frame.
        self.assertTrue(lines[1].startswith(b"% " + BANNER_START))
        credit = lines[1][len(b"% " + BANNER_START):]
        self.assertRegex(credit, rb"^[ -~]+$")
        self.assertIn(b"DUV2", credit)
        box_texts = [own_box_text(lines[n - 1]) for n in default_control.OWN_BOX_LINES]
        for text in box_texts:
            self.assertIsNotNone(text, "a box row of our own wording lost its frame")
            self.assertRegex(text, rb"^[ -~]{31}$")
            self.assertIn(b"DUV2", text)
        self.assertRegex(box_texts[2], rb"(19|20)\d\d", "the rights notice carries a date")

        # Everything else byte for byte as the built-in tables give it.
        self.assertEqual(written, default_control.expected_file(credit, box_texts))
        self.assertEqual(self.tools_entries(), ["DUV2.CTL", "duv2"], "no temporary file is left")

        # The help screen: banner, empty line, then the 22 help lines as the file holds them.
        help_lines = [line[len(b'HlpMsg "'):-1] for line in lines[151:173]]
        self.assertEqual(console, BANNER_START + credit + b"\n\n" +
                         b"".join(line + b"\n" for line in help_lines))

    def test_an_existing_file_is_never_replaced(self):
        cases = [
            ("empty", b"", b""),
            ("one help line, no line end", b'HlpMsg "only this"', b"only this\n"),
            ("LF line ends, kept as they are", b'HlpMsg "a"\nHlpMsg "b"\n', b"a\nb\n"),
        ]
        for name, data, help_shown in cases:
            with self.subTest(name):
                path = self.box.control_file(data)
                os.utime(path, (1_000_000_000, 1_000_000_000))
                console, _, status = self.box.run()
                self.assertEqual(status, 0)
                self.assertEqual(self.box.read(CONTROL), data)
                self.assertEqual(os.stat(path).st_mtime, 1_000_000_000)
                banner, rest = console.split(b"\n\n", 1)
                self.assertTrue(banner.startswith(BANNER_START))
                self.assertEqual(rest, help_shown)

    def run_limited(self, file_size):
        """Runs the program with the file-size limit a full disk stands for."""
        def limit():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_size, file_size))
        proc = subprocess.run([self.box.program], cwd=self.box.host("C:\\WORK"), env=self.box.env(),
                              stdin=subprocess.DEVNULL, capture_output=True, start_new_session=True,
                              preexec_fn=limit, timeout=60)
        return proc.stderr, proc.returncode

    def assert_runtime_error(self, stderr, status, number):
        self.assertEqual(status, number)
        self.assertRegex(stderr, rb"^Runtime error %d at [0-9A-F]{8}\.\r\n$" % number)

    def test_a_file_that_cannot_be_written_leaves_nothing_behind(self):
        # A disk that takes only part of the file: the disk write error, and no DUV2.CTL at all,
        # so that the next start writes it afresh instead of reading a cut-off file.
        for limit in (0, 1024, 3700):
            with self.subTest(limit=limit):
                stderr, status = self.run_limited(limit)
                self.assert_runtime_error(stderr, status, 101)
                self.assertEqual(self.tools_entries(), ["duv2"])
        console, _, status = self.box.run()
        self.assertEqual(status, 0)
        self.assertEqual(len(self.box.read(CONTROL)), 3709)

    def test_a_directory_of_that_name_stays(self):
        os.mkdir(self.box.host(CONTROL))
        _, stderr, status = self.box.run()
        self.assert_runtime_error(stderr, status, 5)
        self.assertTrue(os.path.isdir(self.box.host(CONTROL)))
        self.assertEqual(self.tools_entries(), ["DUV2.CTL", "duv2"])

    def test_a_directory_that_refuses_new_files(self):
        tools = self.box.host("C:\\TOOLS")
        if os.geteuid() == 0:
            # Root writes into any directory; only an immutable one refuses it.
            if subprocess.run(["chattr", "+i", tools], capture_output=True).returncode != 0:
                self.skipTest("chattr +i is not possible here")
            self.addCleanup(subprocess.run, ["chattr", "-i", tools], capture_output=True)
        else:
            os.chmod(tools, 0o555)
            self.addCleanup(os.chmod, tools, 0o755)
        _, stderr, status = self.box.run()
        self.assert_runtime_error(stderr, status, 5)
        self.assertEqual(self.tools_entries(), ["duv2"])


class WhichControlFile(SandboxTest):
    def test_a_per_user_file_is_read_instead_of_the_installed_one(self):
        home = os.path.join(self.box.c, "HOME")
        config = os.path.join(self.box.d, "CONFIG")
        for top, help_line in ((home + "/.config", "HOME'S"), (config, "XDG'S")):
            os.makedirs(top + "/duv2")
            with open(top + "/duv2/DUV2.CTL", "wb") as f:
                f.write(b'HlpMsg "%s"\n' % help_line.encode())
        self.box.control_file(['HlpMsg "INSTALLED"'])
        cases = [
            # name, HOME, XDG_CONFIG_HOME (None: unset), the help line shown
            ("HOME's .config", home, None, b"HOME'S"),
            ("XDG_CONFIG_HOME first", home, config, b"XDG'S"),
            ("an empty XDG_CONFIG_HOME counts as unset", home, "", b"HOME'S"),
            ("a relative XDG_CONFIG_HOME counts as unset", home, "CONFIG", b"HOME'S"),
            ("no per-user file there", home, self.box.d, b"INSTALLED"),
            ("a relative HOME", "c/HOME", None, b"INSTALLED"),
            ("no HOME", None, None, b"INSTALLED"),
        ]
        for name, home_value, xdg, shown in cases:
            with self.subTest(name):
                extra = {}
                if home_value is not None:
                    extra["HOME"] = home_value
                if xdg is not None:
                    extra["XDG_CONFIG_HOME"] = xdg
                console, stderr, status = self.box.run(env=self.box.env(extra=extra))
                self.assertEqual((status, stderr), (0, b""))
                self.assertEqual(console.split(b"\n\n", 1)[1], shown + b"\n")

    def test_the_installed_file_is_not_made_while_a_per_user_one_is_read(self):
        home = os.path.join(self.box.c, "HOME")
        os.makedirs(home + "/.config/duv2")
        with open(home + "/.config/duv2/DUV2.CTL", "wb") as f:
            f.write(b'HlpMsg "MINE"\r\n')
        console, _, status = self.box.run(env=self.box.env(extra={"HOME": home}))
        self.assertEqual((status, console.split(b"\n\n", 1)[1]), (0, b"MINE\n"))
        self.assertFalse(os.path.exists(self.box.host(CONTROL)))


if __name__ == "__main__":
    unittest.main()
