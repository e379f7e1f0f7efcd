"""A real terminal for the black-box tests: a program runs in an 80 by 25 tmux pane on a private
tmux server, and the test reads the screen back with its colours.

    with Terminal() as term:
        screen = term.run([program, "arg"], env=env, cwd=cwd)
    screen.status          exit status (128 + signal after a signal)
    screen.lines           the 25 rows as text, trailing blanks removed
    screen.cells[row][col] Cell(char, fg, bg, blink): fg and bg are ANSI colour numbers (0-7, and
                           8-15 for the bright ones), None for the terminal's default
    screen.escaped         the pane as tmux reports it with its escape sequences (capture -e)

The program is the controlling terminal's process, so it sees the pane as /dev/tty. Use
skip_unless_tmux() on the test class; the server is private (its socket lies in its own temporary
directory) and is always killed."""

import collections
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

Cell = collections.namedtuple("Cell", "char fg bg blink")
DEFAULT_CELL = Cell(" ", None, None, False)

# Runs in the pane: starts the program with the exact environment, waits for it, then reports its
# status through the pane's title. The title travels in the same byte stream as the program's
# output, so once tmux shows it, it has drawn everything the program wrote.
_HOLDER = r"""
import json, os, signal, subprocess, sys
job = json.load(open(sys.argv[1]))
out = open(job["stdout"], "wb") if job["stdout"] else None
proc = subprocess.run(job["argv"], env=job["env"], cwd=job["cwd"], stdout=out,
                      start_new_session=job["new_session"])
status = proc.returncode if proc.returncode >= 0 else 128 - proc.returncode
os.write(1, b"\x1b]2;duv2-done:%d\x07" % status)
while True:
    signal.pause()
"""


def have_tmux():
    return shutil.which("tmux") is not None


def skip_unless_tmux():
    return unittest.skipUnless(have_tmux(), "needs tmux")


class Screen:
    def __init__(self, escaped, status, width, height):
        self.escaped = escaped
        self.status = status
        self.cells = parse_capture(escaped, width, height)
        self.lines = ["".join(c.char for c in row).rstrip(" ") for row in self.cells]

    def text(self):
        """The rows joined with newlines, empty rows at the end removed."""
        return "\n".join(self.lines).rstrip("\n")


class Terminal:
    def __init__(self, width=80, height=25):
        self.width, self.height = width, height
        self.dir = tempfile.mkdtemp(prefix="duv2-tmux-")
        self.socket = os.path.join(self.dir, "socket")
        self.runs = 0

    def close(self):
        subprocess.run(self._tmux("kill-server"), capture_output=True)
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _tmux(self, *args):
        return ["tmux", "-S", self.socket, "-f", "/dev/null", *args]

    def run(self, argv, env=None, cwd=None, stdout=None, new_session=False, timeout=60):
        """Runs argv in a fresh pane and returns its Screen. env is the program's whole
        environment (default: this process's); stdout names a file for the standard output
        (default: the terminal); new_session starts it without a controlling terminal."""
        if self.runs == 0:
            # A session that lives as long as the terminal: tmux ends its server with its last
            # session, and a run that connects while the server ends would fail to start.
            subprocess.run(self._tmux("new-session", "-d", "-s", "keeper", "sleep", "86400"),
                           check=True, stdin=subprocess.DEVNULL, capture_output=True)
        self.runs += 1
        name = "run%d" % self.runs
        job = os.path.join(self.dir, name + ".json")
        with open(job, "w") as f:
            json.dump({"argv": [str(a) for a in argv], "env": dict(env if env is not None else os.environ),
                       "cwd": cwd, "stdout": stdout, "new_session": new_session}, f)
        subprocess.run(
            self._tmux("new-session", "-d", "-s", name, "-x", str(self.width), "-y", str(self.height),
                       sys.executable, "-c", _HOLDER, job),
            check=True, stdin=subprocess.DEVNULL, capture_output=True)
        deadline = time.monotonic() + timeout
        while True:
            title = self._display(name, "#{pane_title}")
            if title.startswith("duv2-done:"):
                status = int(title.split(":", 1)[1])
                break
            if time.monotonic() > deadline:
                raise AssertionError("the program in the terminal did not end: " + title)
            time.sleep(0.05)
        escaped = subprocess.run(self._tmux("capture-pane", "-p", "-e", "-t", name),
                                 check=True, capture_output=True).stdout.decode("utf-8", "replace")
        subprocess.run(self._tmux("kill-session", "-t", name), capture_output=True)
        return Screen(escaped, status, self.width, self.height)

    def _display(self, target, fmt):
        return subprocess.run(self._tmux("display-message", "-p", "-t", target, fmt),
                              check=True, capture_output=True).stdout.decode().rstrip("\n")


def _apply_sgr(params, state):
    fg, bg, blink = state
    codes = [int(p) if p else 0 for p in params.split(";")] if params else [0]
    i = 0
    while i < len(codes):
        code = codes[i]
        if code == 0:
            fg, bg, blink = None, None, False
        elif code == 5:
            blink = True
        elif code == 25:
            blink = False
        elif 30 <= code <= 37:
            fg = code - 30
        elif code == 39:
            fg = None
        elif 40 <= code <= 47:
            bg = code - 40
        elif code == 49:
            bg = None
        elif 90 <= code <= 97:
            fg = code - 90 + 8
        elif 100 <= code <= 107:
            bg = code - 100 + 8
        elif code in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
            if code == 38:
                fg = codes[i + 2]
            else:
                bg = codes[i + 2]
            i += 2
        i += 1
    return fg, bg, blink


def parse_capture(escaped, width, height):
    """Cells of a capture -e text: rows of width cells, missing cells blank in default colours."""
    rows = []
    state = (None, None, False)
    for line in escaped.split("\n")[:height]:
        row = []
        i = 0
        while i < len(line):
            if line[i] == "\x1b" and line[i + 1:i + 2] == "[":
                end = i + 2
                while end < len(line) and not line[end].isalpha():
                    end += 1
                if line[end:end + 1] == "m":
                    state = _apply_sgr(line[i + 2:end], state)
                i = end + 1
                continue
            row.append(Cell(line[i], *state))
            i += 1
        rows.append((row + [DEFAULT_CELL] * width)[:width])
    while len(rows) < height:
        rows.append([DEFAULT_CELL] * width)
    return rows
