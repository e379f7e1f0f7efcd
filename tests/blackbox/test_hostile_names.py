"""An archive from someone else, rearchived with the default control file: the files it unpacks
reach the packer through duv2cmd's expansion of *.*, and a name that looks like an option must
stay a file. zip tests its new archive with the command given after -TT when -T is among its
options, so files named "-T" and "-TTsh EVIL.SH" would make it run EVIL.SH."""

import os
import subprocess

from duv2test import DUV2CMD_BIN, SandboxTest, skip_unless

HOSTILE = {
    "-T": b"",
    "-TTsh EVIL.SH": b"",
    "-DIR/INSIDE.TXT": b"below a directory named like an option\n",
    "EVIL.SH": b"echo obeyed > ../OBEYED\n",
    "README.TXT": b"an ordinary file\n",
}


@skip_unless("arj", "zip", "unzip")
class HostileNamesTest(SandboxTest):
    def test_unpacked_names_like_options_are_packed_as_files(self):
        if not DUV2CMD_BIN:
            self.skipTest("DUV2CMD_BIN is not set: run through ctest")
        source = os.path.join(self.box.root, "source")
        for name, data in HOSTILE.items():
            path = os.path.join(source, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        # arj takes the whole directory when no name is given, so no name is an option to it.
        subprocess.run(["arj", "a", "-r", self.box.host("C:\\WORK\\DATA.ARJ")], cwd=source,
                       check=True, stdin=subprocess.DEVNULL, capture_output=True)

        console, errors, status = self.box.run("DATA.ARJ", "ZIP", "-R", comspec=DUV2CMD_BIN)
        self.assertEqual(status, 0, console + errors)
        self.assertFalse(os.path.exists(self.box.host("C:\\OBEYED")))
        listing = subprocess.run(["unzip", "-Z1", self.box.host("C:\\WORK\\DATA.ZIP")],
                                 capture_output=True, check=True).stdout.decode().split("\n")
        self.assertEqual(sorted(n for n in listing if n and not n.endswith("/")), sorted(HOSTILE))
