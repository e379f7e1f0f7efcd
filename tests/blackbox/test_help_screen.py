"""The help screen on a real terminal (tmux): the banner, the default help lines with the box in
its glyphs, and the colour and line-break markup of help lines."""

import os
import unittest

import default_control
from duv2test import PROGRAMS_DIR, SOURCE_DIR, SandboxTest
from terminal import Terminal, skip_unless_tmux

CTRL_K = "\x0b"
DEFAULT = (None, None, False)  # the start attribute: the terminal's own colours, no blink


@skip_unless_tmux()
class HelpScreen(SandboxTest):
    def setUp(self):
        super().setUp()
        self.term = Terminal(80, 25)
        self.addCleanup(self.term.close)

    def show(self, argv):
        env = self.box.env(extra={"LC_ALL": "C.UTF-8", "TERM": "xterm"})
        screen = self.term.run(argv, env=env, cwd=self.box.host("C:\\WORK"))
        self.assertEqual(screen.status, 0, screen.escaped)
        return screen

    def colours(self, screen, row, col):
        cell = screen.cells[row][col]
        return (cell.fg, cell.bg, cell.blink)

    def test_default_help_screen(self):
        screen = self.show([self.box.program])
        control = self.box.read("C:\\TOOLS\\DUV2.CTL").split(b"\r\n")
        self.assertTrue(screen.lines[0].startswith("DUV2 v1.02 "))
        self.assertEqual(screen.lines[0], control[1].decode("cp437")[2:])
        self.assertEqual(screen.lines[1], "")
        help_lines = [line[len(b'HlpMsg "'):-1].decode("cp437").rstrip(" ") for line in control[151:173]]
        self.assertEqual(screen.lines[2:24], help_lines)
        # The box in its glyphs, as the built-in tables draw it (our own rows aside).
        for number, (_, box) in enumerate(default_control.BOX_ROWS, start=11):
            row = screen.lines[1 + number]
            self.assertEqual(row[40], "╔║╟║╟║║║║║║╚"[number - 11], number)
            if box is not None:
                self.assertEqual(row[40:], box, number)
        self.assertEqual(screen.lines[24], "")

    def test_markup(self):
        # (help line, the screen rows it gives) and the colours of chosen cells afterwards.
        self.box.control_file([
            'HlpMsg "' + CTRL_K + '[1FHi"',
            'HlpMsg "back"',
            'HlpMsg "' + CTRL_K + ']1FBlink"',
            'HlpMsg "' + CTRL_K + '[2Etop|bottom"',
            'HlpMsg "ends in Ctrl-K' + CTRL_K + '"',
            'HlpMsg "next"',
            'HlpMsg "' + CTRL_K + CTRL_K + 'X"',
            'HlpMsg "' + CTRL_K + '[abLow"',
            'HlpMsg ""',
            'HlpMsg "after empty"',
        ])
        screen = self.show([self.box.program])
        self.assertEqual(screen.lines[2:13], [
            "Hi", "back", "Blink", "top", "bottom", "ends in Ctrl-K|next", "\u2642X", "Low", "",
            "after empty", "",
        ])
        # [ 1 F: foreground 1, background F & 7: attribute 113, blue on light grey.
        self.assertEqual(self.colours(screen, 2, 0), (4, 7, False))
        self.assertEqual(self.colours(screen, 2, 1), (4, 7, False))
        self.assertEqual(self.colours(screen, 3, 0), DEFAULT, "the next line is back in start colours")
        self.assertEqual(self.colours(screen, 4, 0), (4, 7, True), "] blinks")
        # A colour set before a "|" still holds after it.
        self.assertEqual(self.colours(screen, 5, 0), (2, 3, False))
        self.assertEqual(self.colours(screen, 6, 0), (2, 3, False))
        self.assertEqual(self.colours(screen, 7, 0), DEFAULT)
        # Lower-case digits: foreground 10, background 11 & 7 = 3.
        self.assertEqual(self.colours(screen, 9, 0), (10, 6, False))
        self.assertEqual(self.colours(screen, 11, 0), DEFAULT)

    def test_linux_help_screen_fits_and_shows_its_headings_in_colour(self):
        with open(os.path.join(SOURCE_DIR, "examples", "linux", "DUV2.CTL"), "rb") as f:
            self.box.control_file(f.read())
        screen = self.show([self.box.program])
        self.assertEqual(screen.lines[2], "Usage: duv2 file.ext dir/arc [switches]")
        self.assertEqual(screen.lines[24], "", "nothing scrolled off the top")
        rows = {line.split()[0]: number for number, line in enumerate(screen.lines) if line}
        yellow = (11, 0, False)  # CGA 14, bright yellow, on black
        for heading in ("Usage:", "Switches:", "Types:", "Also:"):
            row = rows[heading]
            self.assertEqual([self.colours(screen, row, col) for col in range(len(heading))],
                             [yellow] * len(heading), heading)
            self.assertEqual(self.colours(screen, row, len(heading) + 1), DEFAULT, heading)
        examples = screen.lines[rows["Switches:"]].index("Examples:")
        self.assertEqual(self.colours(screen, rows["Switches:"], examples), yellow)
        self.assertIn("7Z", screen.lines[rows["Types:"]].split())
        self.assertIn("DUV2_JOBS=auto", screen.text())

    def test_a_full_help_line_gets_no_line_break(self):
        # The appended "|" is cut off a 255-character line: the next help line goes on where it
        # ends. A 254-character line keeps its "|". (80 columns: 255 = 3 rows and 15 characters.)
        if not PROGRAMS_DIR:
            self.skipTest("DUV2_TEST_PROGRAMS_DIR is not set: run through ctest")
        lines = ["a" * 255, "NEXT", "b" * 254, "LAST"]
        screen = self.show([os.path.join(PROGRAMS_DIR, "help_lines"), *(l.encode().hex() for l in lines)])
        self.assertEqual(screen.lines[2:5], ["a" * 80] * 3)
        self.assertEqual(screen.lines[5], "a" * 15 + "NEXT")
        self.assertEqual(screen.lines[6:9], ["b" * 80] * 3)
        self.assertEqual(screen.lines[9], "b" * 14)
        self.assertEqual(screen.lines[10], "LAST")


if __name__ == "__main__":
    unittest.main()
