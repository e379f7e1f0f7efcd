"""The console on a real terminal (tmux, read back with its colours) and without one."""

import os
import shutil
import subprocess
import tempfile
import unittest

from duv2test import PROGRAMS_DIR
from terminal import Terminal, skip_unless_tmux

SCRIPT = os.path.join(PROGRAMS_DIR, "console_script")


def environment(**extra):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C.UTF-8", "TERM": "xterm"}
    for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if key in os.environ:
            env[key] = os.environ[key]
    env.update(extra)
    return {k: v for k, v in env.items() if v is not None}


def rows(*lines):
    """Steps that write each line followed by a line end."""
    steps = []
    for line in lines:
        steps += ["t=" + line, "n"]
    return steps


class ProgramsTest(unittest.TestCase):
    def setUp(self):
        if not PROGRAMS_DIR:
            self.skipTest("DUV2_TEST_PROGRAMS_DIR is not set: run through ctest")


@skip_unless_tmux()
class OnTerminalTest(ProgramsTest):
    def setUp(self):
        super().setUp()
        self.term = Terminal(80, 25)
        self.addCleanup(self.term.close)

    def draw(self, *steps, **env):
        screen = self.term.run([SCRIPT, *steps], env=environment(**env))
        self.assertEqual(screen.status, 0, screen.escaped)
        return screen

    def test_bytes_appear_as_code_page_437_glyphs(self):
        screen = self.draw("x=C9CDBB", "n", "x=BAB0BA", "n", "x=C8CDBC", "n", "x=0001091B7FE1FF", "n")
        self.assertEqual(screen.lines[:4], ["╔═╗", "║░║", "╚═╝", " ☺○←⌂ß\u00a0"])

    def test_attribute_gives_colours_and_blink(self):
        # (steps, expected fg, bg, blink in ANSI numbers; None: the terminal's own colour)
        cases = [
            (["a=07"], None, None, False),
            (["a=1E"], 11, 4, False),
            (["a=4F"], 15, 1, False),
            (["a=02"], 2, 0, False),
            (["a=03"], 6, 0, False),
            (["a=0C"], 9, 0, False),
            (["a=70"], 0, 7, False),
            (["a=07", "c=142", "b=9"], 11, 4, True),
            (["a=40", "c=14"], 11, 1, False),
            (["a=F1", "c=2"], 2, 7, False),
            (["a=F1"], 4, 7, True),
        ]
        steps = []
        for setting, *_ in cases:
            steps += setting + ["t=X", "n"]
        screen = self.draw(*steps)
        for row, (setting, fg, bg, blink) in enumerate(cases):
            cell = screen.cells[row][0]
            self.assertEqual((cell.char, cell.fg, cell.bg, cell.blink), ("X", fg, bg, blink), setting)

    def test_no_colours_for_a_dumb_terminal_or_no_color(self):
        for env in ({"TERM": "dumb"}, {"NO_COLOR": "1"}, {"TERM": None}):
            screen = self.draw("a=1E", "t=X", "n", "t=Y", **env)
            self.assertEqual(screen.cells[0][0], ("X", None, None, False), env)
            self.assertEqual(screen.lines[:2], ["X", "Y"], env)
        screen = self.draw("a=1E", "t=X", NO_COLOR="")
        self.assertEqual(screen.cells[0][0], ("X", 11, 4, False))

    def test_full_width_line_then_line_end_leaves_one_empty_line(self):
        screen = self.draw("t=" + "A" * 80, "n", "t=next", "t=" + "B" * 79, "t=C", "t=D")
        self.assertEqual(screen.lines[:4], ["A" * 80, "", "next" + "B" * 76, "BBBCD"])

    def test_window_width_is_the_terminals(self):
        narrow = Terminal(40, 25)
        self.addCleanup(narrow.close)
        screen = narrow.run([SCRIPT, "t=" + "A" * 40, "n", "t=B"], env=environment())
        self.assertEqual(screen.lines[:3], ["A" * 40, "", "B"])

    def test_control_bytes_move_as_on_the_text_screen(self):
        screen = self.draw(
            "x=6162630D58", "n",  # CR: back to the left column
            "x=61620A63", "n",  # LF: down one row, same column
            "x=61620858", "n",  # BS: left one column
            "x=0851", "n",  # BS in the left column: nothing
            "x=610762", "n",  # BEL: no movement
        )
        self.assertEqual(screen.lines[:6], ["Xbc", "ab", "  c", "aX", "Q", "ab"])

    def test_bottom_row_scrolls_and_the_new_line_takes_the_attribute(self):
        lines = ["r%d" % i for i in range(24)]
        screen = self.draw(*rows(*lines), "t=xxxxx", "a=4F", "x=0A", "a=07", "t=Z")
        self.assertEqual(screen.lines[:23], lines[1:])
        self.assertEqual(screen.lines[23:], ["xxxxx", "     Z"])
        self.assertEqual([c.bg for c in screen.cells[24][:6]], [1, 1, 1, 1, 1, None])

    def test_wrap_in_the_bottom_row_scrolls(self):
        lines = ["r%d" % i for i in range(24)]
        screen = self.draw(*rows(*lines), "t=" + "W" * 80, "t=after")
        self.assertEqual(screen.lines[22:], ["r23", "W" * 80, "after"])

    def test_clear_screen_homes_the_cursor(self):
        screen = self.draw(*rows("old", "text"), "a=1F", "cls", "t=top")
        self.assertEqual(screen.text(), "top")
        self.assertEqual(screen.cells[0][0], ("t", 15, 4, False))

    def test_started_program_resets_the_column(self):
        echo = shutil.which("echo")
        if echo is None:
            self.skipTest("needs echo")
        # echo prints an empty line; without the reset the B row would wrap two columns early.
        screen = self.draw("t=" + "A" * 78, "run=" + echo, "t=" + "B" * 80, "n", "t=end")
        self.assertEqual(screen.lines[:4], ["A" * 78, "B" * 80, "", "end"])

    def test_redirected_standard_output_takes_the_text_from_the_screen(self):
        with tempfile.TemporaryDirectory() as tmp:
            captured = os.path.join(tmp, "stdout")
            screen = self.term.run([SCRIPT, "a=1E", "t=banner", "n"], env=environment(),
                                   stdout=captured)
            self.assertEqual((screen.status, screen.text()), (0, ""))
            with open(captured, "rb") as f:
                self.assertEqual(f.read(), b"banner\n")


class WithoutTerminalTest(ProgramsTest):
    def run_detached(self, *steps, **env):
        proc = subprocess.run([SCRIPT, *steps], env=environment(**env), stdin=subprocess.DEVNULL,
                              capture_output=True, start_new_session=True, timeout=60)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        return proc.stdout

    def test_plain_glyphs_and_no_escapes(self):
        long_line = "L" * 100
        steps = ["a=1E", "x=C9CDBB09", "n", "cls", "t=" + long_line, "n", "x=61620A0863"]
        self.assertEqual(self.run_detached(*steps),
                         "╔═╗○\n".encode() + long_line.encode() + b"\nab\n\bc")
        self.assertEqual(self.run_detached(*steps, LC_ALL="C"),
                         b"\xc9\xcd\xbb\t\n" + long_line.encode() + b"\nab\n\bc")


if __name__ == "__main__":
    unittest.main()
