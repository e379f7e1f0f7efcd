"""Helpers of the rearchive tests: a fake command processor that also does an archiver's visible
work (an add run packs the files of its directory into the archive it names, an extract run
unpacks such an archive again or writes the files it is told to), and control files built from the
default archiver table."""

import json
import os
import sys

from default_control import ARCHIVERS
from duv2test import Sandbox

FAKE_ARCHIVERS = r'''
import json, os, sys
config = json.load(open(CONFIG))
text = sys.argv[1] if len(sys.argv) > 1 else ""
command = text[3:] if text[:3].upper() == "/C " else text
cwd = os.getcwd()
with open(config["log"], "a", encoding="latin-1") as log:
    log.write(json.dumps([text, cwd, sorted(os.listdir(cwd))]) + "\n")
def host(word):
    base = config["drives"].get(word[0].upper())
    parts = [p for p in word[2:].split("\\") if p]
    return os.path.join(base, *parts) if base else None
# Files and directories with their modes, as a packer that stores modes keeps them.
def tree(top):
    found = {}
    for here, dirs, names in os.walk(top):
        for name in dirs:
            path = os.path.join(here, name)
            found[os.path.relpath(path, top) + "/"] = [None, 0, os.stat(path).st_mode & 0o7777]
        for name in names:
            path = os.path.join(here, name)
            with open(path, encoding="latin-1") as f:
                info = os.stat(path)
                found[os.path.relpath(path, top)] = [f.read(), info.st_mtime, info.st_mode & 0o7777]
    return found
archives = [host(word) for word in command.split()[1:] if len(word) > 2 and word[1] == ":"]
if any(command.upper().startswith(prefix) for prefix in config["creates"]):
    for path in archives:
        with open(path, "a", encoding="latin-1") as f:
            f.write(json.dumps({"packed": tree(cwd)}))
if any(command.startswith(prefix) for prefix in config["unpacks"]):
    for path in archives:
        try:
            packed = json.load(open(path, encoding="latin-1"))["packed"]
        except (OSError, ValueError, KeyError, TypeError):
            continue
        for name, (data, mtime, mode) in sorted(packed.items()):
            path = os.path.join(cwd, name)
            os.makedirs(os.path.dirname(path) or cwd, exist_ok=True)
            if data is not None:
                with open(path, "w", encoding="latin-1") as f:
                    f.write(data)
                os.utime(path, (mtime, mtime))
            os.chmod(path, mode)
for prefix, files in config["writes"]:
    if command.startswith(prefix):
        for name, data in files.items():
            os.makedirs(os.path.dirname(os.path.join(cwd, name)) or cwd, exist_ok=True)
            with open(os.path.join(cwd, name), "w", encoding="latin-1") as f:
                f.write(data)
statuses = config["statuses"]
status = statuses.pop(0) if statuses else 0
json.dump(config, open(CONFIG, "w"))
sys.exit(status)
'''


def control_lines(tempdir="C:\\DUV2SWP", archivers=ARCHIVERS, verify=None):
    """A control file with the default messages, tempdir as TMPDIR, the given archivers and, when
    verify is given, a VERIFY line."""
    lines = ['TMPDIR "%s"' % tempdir]
    if verify is not None:
        lines.append('VERIFY "%s"' % verify)
    for arc in archivers:
        lines += ['%s "%s"' % (key, value) for key, value in zip(("ARC_E", "ARC_A", "ARC_X", "ARC_T", "ARC_L"), arc)]
    lines += ['Msg01 "Napaka : "', 'Msg02 "OS Napaka: "',
              'Msg03 "Napaka: arhiver $A ni definiran v CTL datoteki!"', 'Msg04 "Ni datotek!"']
    return lines


class RearchiveBox(Sandbox):
    def fake_archivers(self, statuses=(), creates=("ZIP.EXE -", "ARJ.EXE a ", "LHA.EXE a "),
                       writes=(), unpacks=("UNZIP.EXE C:", "UNZIP.EXE D:", "ARJ.EXE x ", "LHA.EXE x ")):
        """A command processor that logs each run (text, host directory, entries there) and ends
        with the next of statuses (0 when they run out). A run whose command starts with a prefix
        in creates appends the files of its directory to every drive path it names; one that
        starts with a prefix in unpacks writes them back from each such path that holds them; one
        that starts with a prefix in writes ((prefix, {name: text}) pairs) writes those files."""
        self.fake_log = os.path.join(self.root, "fake.log")
        config_path = os.path.join(self.root, "fake.json")
        with open(config_path, "w") as f:
            json.dump({"log": self.fake_log, "drives": {"C": self.c, "D": self.d},
                       "statuses": list(statuses), "creates": [c.upper() for c in creates],
                       "unpacks": list(unpacks),
                       "writes": [list(w) for w in writes]}, f)
        script = os.path.join(self.root, "fake-archivers")
        with open(script, "w") as f:
            f.write("#!%s\nCONFIG = %r\n%s" % (sys.executable, config_path, FAKE_ARCHIVERS))
        os.chmod(script, 0o755)
        return script

    def runs(self):
        """(command text, OS/2-ish host directory, entries there) of each run, in order."""
        if not os.path.exists(getattr(self, "fake_log", "")):
            return []
        with open(self.fake_log, encoding="latin-1") as f:
            return [tuple(json.loads(line)) for line in f]

    def texts(self):
        return [run[0] for run in self.runs()]
