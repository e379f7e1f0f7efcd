"""Extract, test and list with the real archivers under the default control file, run through
duv2cmd: the extracted tree equals the packed one, and a damaged archive's test ends with the
Msg02 report and exit status 1."""

import os
import re
import subprocess

from duv2test import DUV2CMD_BIN, SandboxTest, read_tree, skip_unless

FILES = {
    "readme.txt": b"hello\r\nworld\n",
    os.path.join("Sub", "data.bin"): bytes((i * 7919) % 251 for i in range(20000)),
    os.path.join("Sub", "Deeper", "empty.dat"): b"",
}
FAILURE_REPORT = re.compile(rb"(?:\A|\n)OS Napaka: [1-9][0-9]*\n\Z")


class RealArchiverCases:
    """The cases for one archiver; a class that mixes them into SandboxTest names ARCHIVE and
    packs the current directory into the archive at a host path in pack()."""

    ARCHIVE = None

    def setUp(self):
        super().setUp()
        if not DUV2CMD_BIN:
            self.skipTest("DUV2CMD_BIN is not set: run through ctest")
        source = self.box.host("C:\\SRC")
        for name, data in FILES.items():
            self.box.write("C:\\SRC\\" + name.replace(os.sep, "\\"), data)
        self.archive = self.box.host("C:\\WORK\\" + self.ARCHIVE)
        subprocess.run(self.pack(self.archive), cwd=source, check=True,
                       capture_output=True)

    def duv2(self, *args):
        return self.box.run(*args, comspec=DUV2CMD_BIN)

    def test_extract_test_and_list(self):
        # The directory made for the run gets the name as typed.
        console, err, status = self.duv2(self.ARCHIVE.lower(), "c:\\unpack")
        self.assertEqual(status, 0, console + err)
        self.assertEqual(read_tree(self.box.host("C:\\unpack")), FILES)

        console, err, status = self.duv2(self.ARCHIVE, "-T")
        self.assertEqual(status, 0, console + err)

        console, err, status = self.duv2(self.ARCHIVE, "-L")
        self.assertEqual(status, 0, console + err)
        self.assertIn(b"readme.txt", console)
        self.assertIn(b"data.bin", console)

    def test_damaged_archive_fails_its_test(self):
        with open(self.archive, "r+b") as f:
            data = bytearray(f.read())
            middle = len(data) // 2
            data[middle:middle + 64] = bytes(b ^ 0xFF for b in data[middle:middle + 64])
            f.seek(0)
            f.write(data)
        console, err, status = self.duv2(self.ARCHIVE, "-T")
        self.assertEqual(status, 1, console + err)
        self.assertRegex(err, FAILURE_REPORT)


@skip_unless("zip", "unzip")
class Zip(RealArchiverCases, SandboxTest):
    ARCHIVE = "DATA.ZIP"

    def pack(self, archive):
        return ["zip", "-q", "-r", archive, "."]


@skip_unless("arj")
class Arj(RealArchiverCases, SandboxTest):
    ARCHIVE = "DATA.ARJ"

    def pack(self, archive):
        # arj takes the files to pack as a wildcard of its own.
        return ["arj", "a", "-r", archive, "*"]
