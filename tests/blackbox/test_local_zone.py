"""The local time zone of a conversion: the program holds its own zone for the run, and the
archivers it starts get exactly the environment the user gave, TZ unset where it was unset. The
dates carried from the old archives to the new ones are the same in summer and in winter, with the
zone from /etc/localtime (a zone with daylight saving time, bound over it in a mount namespace of
the test's own) and with TZ set."""

import os
import re
import subprocess
import unittest

from duv2test import DUV2CMD_BIN, SOURCE_DIR, SandboxTest, have

ZONE_FILE = "/usr/share/zoneinfo/Europe/Berlin"
# Even seconds, which a packed date keeps: one in daylight saving time, one outside it.
OLD_TIMES = {"SUMMER.ZIP": 1_689_422_400, "WINTER.ZIP": 1_673_784_000}


def own_mount_namespace():
    if os.geteuid() != 0 or not have("unshare") or not os.path.exists(ZONE_FILE):
        return False
    return subprocess.run(["unshare", "-m", "true"], capture_output=True).returncode == 0


@unittest.skipUnless(have("zip") and have("unzip") and have("tar"), "zip, unzip and tar needed")
@unittest.skipUnless(own_mount_namespace(),
                     "binding a zone over /etc/localtime needs root, unshare and tzdata")
class LocalZoneTest(SandboxTest):
    def test_archivers_see_the_users_tz_and_dates_carry_in_every_season(self):
        with open(os.path.join(SOURCE_DIR, "examples", "linux", "DUV2.CTL"), "rb") as f:
            control = f.read()
        control = re.sub(rb'(?im)^TMPDIR "[^"\r\n]*"', lambda _: b'TMPDIR "C:\\SWP"', control)
        self.box.control_file(control)
        seen = os.path.join(self.box.root, "seen-tz")
        # A command processor that notes the TZ it was given before it runs the real one.
        comspec = os.path.join(self.box.root, "noting-comspec")
        with open(comspec, "w") as f:
            f.write("#!/bin/sh\n"
                    "printf '%%s\\n' \"${TZ-(unset)}\" >> '%s'\n"
                    "exec '%s' \"$@\"\n" % (seen, DUV2CMD_BIN))
        os.chmod(comspec, 0o755)
        tree = os.path.join(self.box.root, "tree")
        os.makedirs(tree)
        with open(os.path.join(tree, "A.TXT"), "w") as f:
            f.write("one\n")

        for tz in (None, "", "America/New_York"):
            with self.subTest(tz=tz):
                env = self.box.env(comspec=comspec)
                if tz is not None:
                    env["TZ"] = tz
                work = self.box.host("C:\\WORK")
                # zip and the program run in one namespace, with the same /etc/localtime.
                script = ('mount --bind "$1" /etc/localtime && shift && cd "$1" && shift && '
                          'for name; do (cd "$0" && zip -q "$OLDPWD/$name" A.TXT); done && '
                          'for name; do touch -d "@$(cat "$name.time")" "$name"; done && '
                          "exec '%s' '*.ZIP' TAR -R" % self.box.program)
                for name, seconds in OLD_TIMES.items():
                    with open(os.path.join(work, name + ".time"), "w") as f:
                        f.write(str(seconds))
                if os.path.exists(seen):
                    os.remove(seen)
                proc = subprocess.run(
                    ["unshare", "-m", "sh", "-c", script, tree, ZONE_FILE, work, *OLD_TIMES],
                    env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
                self.assertEqual(proc.returncode, 0, proc.stderr.decode("latin-1"))
                for name, seconds in OLD_TIMES.items():
                    new = os.path.join(work, name[:-4] + ".TAR")
                    self.assertEqual(os.stat(new).st_mtime, seconds, name)
                    os.remove(new)
                    os.remove(os.path.join(work, name + ".time"))
                with open(seen) as f:
                    lines = f.read().splitlines()
                self.assertTrue(lines)
                self.assertEqual(set(lines), {"(unset)" if tz is None else tz})


if __name__ == "__main__":
    unittest.main()
