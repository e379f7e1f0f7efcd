"""Conversions under attack: archives that change, vanish or are converted twice meanwhile, entries
that are no archives, directories that refuse the deletion, a packer that runs out of room, a
worker killed, a reader of the output that goes away. Real archivers with the Linux control file;
where a row needs something to happen at one step, the command processor is the real duv2cmd behind
a small wrapper that does it first. Every row ends in one of the allowed ways, and no byte of the
user's data is lost: a converted archive's new copy unpacks to what the old one held, an archive
passed over is byte for byte as it was, and nothing the run made is left."""

import fcntl
import io
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tarfile
import time
import unittest
import warnings
import zipfile

from duv2test import DUV2_BIN, DUV2CMD_BIN, Sandbox, have
from test_verified_rearchive import linux_control_file

# Runs the real command processor, but first does what the actions file says for a command text
# that holds a given text: each action once, in a shell, with the archive directory current.
WRAPPER = r'''
import json, os, subprocess, sys
text = sys.argv[1] if len(sys.argv) > 1 else ""
with open(ACTIONS) as f:
    actions = json.load(f)
for number, action in enumerate(actions):
    done = ACTIONS + ".%d" % number
    if action["when"] in text and not os.path.exists(done):
        open(done, "w").close()
        subprocess.run(action["do"], shell=True, cwd=WORK)
os.execv(DUV2CMD, [DUV2CMD] + sys.argv[1:])
'''


def tree(top, files):
    os.makedirs(top, exist_ok=True)
    for name, data in files.items():
        path = os.path.join(top, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def make_zip(path, files):
    with zipfile.ZipFile(path, "w") as archive:
        for name, data in files.items():
            archive.writestr(name, data)


def make_tar(path, files):
    with tarfile.open(path, "w") as archive:
        for name, data in files.items():
            info = tarfile.TarInfo(name)
            info.size, info.mtime, info.mode = len(data), 1_600_000_000, 0o644
            archive.addfile(info, io.BytesIO(data))


def members(path):
    """{name: bytes} of a ZIP or TAR archive, read with Python's own readers."""
    if zipfile.is_zipfile(path):
        with zipfile.ZipFile(path) as archive:
            return {n: archive.read(n) for n in archive.namelist() if not n.endswith("/")}
    with tarfile.open(path) as archive:
        return {m.name.removeprefix("./"): archive.extractfile(m).read()
                for m in archive.getmembers() if m.isfile()}


FILES = {"a.txt": b"alpha\n", "sub/b.txt": b"beta\n" * 1000}


def program_of_another_home(box, number):
    """A copy of the program in C:\\TOOLSn with the Linux control file and a temporary directory of
    its own (C:\\SWPn), as a user with another home has; returns its host path."""
    tools = os.path.join(box.c, "TOOLS%d" % number)
    os.makedirs(tools)
    shutil.copy2(box.program, tools)
    control = linux_control_file().replace(b'TMPDIR "C:\\SWP"', b'TMPDIR "C:\\SWP%d"' % number)
    with open(os.path.join(tools, "DUV2.CTL"), "wb") as f:
        f.write(control)
    return os.path.join(tools, "duv2")


class SafetyBox(Sandbox):
    def __init__(self):
        super().__init__()
        self.control_file(linux_control_file())
        self.work = self.host("C:\\WORK")
        self.actions = os.path.join(self.root, "actions.json")
        self.wrapper = os.path.join(self.root, "wrapper")
        with open(self.wrapper, "w") as f:
            f.write("#!%s\nACTIONS = %r\nWORK = %r\nDUV2CMD = %r\n%s" % (
                sys.executable, self.actions, self.work, DUV2CMD_BIN, WRAPPER))
        os.chmod(self.wrapper, 0o755)
        self.when([])

    def when(self, actions):
        with open(self.actions, "w") as f:
            json.dump([{"when": when, "do": do} for when, do in actions], f)

    def archive(self, name, files=FILES):
        path = os.path.join(self.work, name)
        (make_zip if name.lower().endswith(".zip") else make_tar)(path, files)
        with open(path, "rb") as f:
            return f.read()

    def convert(self, mask, target, extra=None, program=None):
        env = self.env(comspec=self.wrapper, extra=extra)
        return self.run(mask, target, "-R", env=env, program=program, timeout=300)

    def left(self):
        """What the runs left beside the archives and on C: that they should not have."""
        stray = [n for n in os.listdir(self.work) if ".duv2" in n]
        stray += [n for n in os.listdir(self.c)
                  if n not in ("WORK", "TOOLS") and not n.endswith(".LCK")]
        return stray


class SafetyTest(unittest.TestCase):
    def setUp(self):
        if not DUV2_BIN or not DUV2CMD_BIN:
            self.skipTest("DUV2_BIN or DUV2CMD_BIN is not set: run through ctest")
        for program in ("zip", "unzip", "tar"):
            if not have(program):
                self.skipTest("needs " + program)
        self.box = SafetyBox()
        self.addCleanup(self.box.close)

    def assertPassedOver(self, name, data, err, reason):
        self.assertIn(("duv2: %s was not converted: " % name).encode(), err)
        self.assertIn(reason.encode(), err)
        with open(os.path.join(self.box.work, name), "rb") as f:
            self.assertEqual(f.read(), data, "%s changed" % name)

    def assertConverted(self, old, new, files=FILES):
        self.assertFalse(os.path.lexists(os.path.join(self.box.work, old)), old)
        self.assertEqual(members(os.path.join(self.box.work, new)), files)

    def test_an_archive_that_does_not_unpack_to_all_it_holds_is_passed_over(self):
        # (name, make the archive in the work directory, target, words of the reason)
        def appended_tar(path):
            tree(os.path.join(self.box.root, "v1"), {"a.txt": b"first\n"})
            tree(os.path.join(self.box.root, "v2"), {"a.txt": b"second, kept by tar -x\n"})
            subprocess.run(["tar", "-cf", path, "-C", os.path.join(self.box.root, "v1"), "a.txt"],
                           check=True)
            subprocess.run(["tar", "-rf", path, "-C", os.path.join(self.box.root, "v2"), "a.txt"],
                           check=True)

        def zip_twice(path):
            with zipfile.ZipFile(path, "w") as archive:
                archive.writestr("a.txt", b"first\n")
                with warnings.catch_warnings():
                    warnings.simplefilter("ignore")
                    archive.writestr("a.txt", b"second\n")

        def first_volume(path):
            big = os.path.join(self.box.root, "big")
            tree(big, {"big.bin": os.urandom(200_000)})
            subprocess.run(["7z", "a", "-v64k", "v.7z", "big.bin"], capture_output=True,
                           check=True, cwd=big)
            os.rename(os.path.join(big, "v.7z.001"), path)

        def not_a_rar(path):
            with open(path, "wb") as f:
                f.write(b"Rar!\x1a\x07\x00" + b"\x00" * 64)

        cases = [
            ("a tar appended to with tar -rf", "a.tar", appended_tar, "ZIP", "holds a.txt twice"),
            ("a zip holding a name twice", "a.zip", zip_twice, "TAR", "holds a.txt twice"),
            # 7z's own test finds this one; the reader would stop where the volume ends.
            ("the first volume of a 7z set alone", "v.7z", first_volume, "TAR", ""),
            ("a RAR no reader can parse", "r.rar", not_a_rar, "TAR", ""),
        ]
        for name, file, make, target, reason in cases:
            with self.subTest(name):
                needed = {"v.7z": "7z", "r.rar": "lsar"}.get(file)
                if needed and not have(needed):
                    continue
                path = os.path.join(self.box.work, file)
                make(path)
                with open(path, "rb") as f:
                    data = f.read()
                _, err, status = self.box.convert(file, target)
                self.assertEqual(status, 1, err)
                self.assertPassedOver(file, data, err, reason)
                self.assertEqual(sorted(os.listdir(self.box.work)), [file])
                self.assertEqual(self.box.left(), [])
                os.remove(path)

    def test_the_old_archive_changes_while_it_is_converted(self):
        # (name, what happens during the check extract, the archive's bytes afterwards)
        later = {"a.txt": b"a newer alpha\n"}
        cases = [
            ("a member added", "zip -q x.zip late.txt", lambda: {**FILES, "late.txt": b"late\n"}),
            ("a newer archive moved into place", "mv newer.zip x.zip", lambda: later),
            ("touched", "touch x.zip", lambda: FILES),
        ]
        for name, do, expected in cases:
            with self.subTest(name):
                box = self.box
                box.archive("x.zip")
                make_zip(os.path.join(box.work, "newer.zip"), later)
                with open(os.path.join(box.work, "late.txt"), "wb") as f:
                    f.write(b"late\n")
                box.when([(".duv2\\x.TAR", do)])
                _, err, status = box.convert("x.zip", "TAR")
                self.assertEqual(status, 1, err)
                self.assertIn(b"x.zip was not converted: it changed while it was converted", err)
                self.assertEqual(members(os.path.join(box.work, "x.zip")), expected())
                self.assertFalse(os.path.lexists(os.path.join(box.work, "x.TAR")))
                self.assertEqual(box.left(), [])
                for entry in os.listdir(box.work):
                    os.remove(os.path.join(box.work, entry))
                for entry in os.listdir(box.root):
                    if entry.startswith("actions.json."):
                        os.remove(os.path.join(box.root, entry))

    def test_an_archive_another_run_holds_is_passed_over(self):
        box = self.box
        data = box.archive("x.zip")
        with open(os.path.join(box.work, "x.zip"), "rb") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            _, err, status = box.convert("x.zip", "TAR")
        # Named by itself, an archive another run converts is not converted by this one: status 1.
        self.assertEqual(status, 1, err)
        self.assertIn(b"duv2: x.zip was left to another run: another run of the program "
                      b"is converting it", err)
        with open(os.path.join(box.work, "x.zip"), "rb") as f:
            self.assertEqual(f.read(), data)
        self.assertEqual(box.left(), [])
        # In a batch it is counted apart, keeps no log, and is no failure.
        box.archive("y.zip")
        with open(os.path.join(box.work, "x.zip"), "rb") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            for jobs in ("1", "2"):
                _, err, status = box.convert("*.zip", "TAR", extra={"DUV2_JOBS": jobs})
                self.assertEqual(status, 0, err)
                self.assertIn(b"duv2: 1 converted, 0 passed over, 1 left to another run", err)
                self.assertNotIn(b"its log is kept", err)
                os.rename(os.path.join(box.work, "y.TAR"), os.path.join(box.root, "y.TAR"))
                box.archive("y.zip")
        self.assertEqual(box.left(), [])

    def test_bytes_outside_the_members_are_carried_or_kept(self):
        def with_comment(path):
            make_zip(path, FILES)
            with zipfile.ZipFile(path, "a") as archive:
                archive.comment = b"release 1.2, signed off"

        def signing_block(path):
            # Bytes between the last entry and the central directory, as an APK's signing block
            # lies, with the central directory's offset moved past them.
            make_zip(path, FILES)
            with open(path, "rb") as f:
                data = f.read()
            end = data.rindex(b"PK\x05\x06")
            offset = int.from_bytes(data[end + 16:end + 20], "little")
            block = b"APK Sig Block 42" * 4
            end_record = (data[end:end + 16] + (offset + len(block)).to_bytes(4, "little")
                          + data[end + 20:])
            with open(path, "wb") as f:
                f.write(data[:offset] + block + data[offset:end] + end_record)

        def mimetype_first(path):
            with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
                archive.writestr(zipfile.ZipInfo("mimetype"), b"application/epub+zip",
                                 compress_type=zipfile.ZIP_STORED)
                for name, data in FILES.items():
                    archive.writestr(name, data)

        box = self.box
        rows = [
            # (make, target, new name or None when passed over, reason)
            (with_comment, "TAR", None, "its ZIP comment would be lost: TAR holds none"),
            (with_comment, "ZIP", "x.zip", None),
            (signing_block, "TAR", None, "it holds 64 bytes between its entries and its central "
                                         "directory (such as a signing block)"),
            (signing_block, "ZIP", None, "it holds 64 bytes between its entries"),
            (mimetype_first, "ZIP", None, "its first entry is a stored mimetype"),
            (mimetype_first, "TAR", "x.TAR", None),
        ]
        for make, target, new, reason in rows:
            with self.subTest(make=make.__name__, target=target):
                for name in os.listdir(box.work):
                    os.unlink(os.path.join(box.work, name))
                path = os.path.join(box.work, "x.zip")
                make(path)
                with open(path, "rb") as f:
                    data = f.read()
                _, err, status = box.convert("x.zip", target)
                if new is None:
                    self.assertEqual(status, 1, err)
                    self.assertPassedOver("x.zip", data, err, reason)
                    self.assertEqual(os.listdir(box.work), ["x.zip"])
                    continue
                self.assertEqual(status, 0, err)
                self.assertEqual(os.listdir(box.work), [new])
                got = members(os.path.join(box.work, new))
                self.assertEqual({n: d for n, d in got.items() if n != "mimetype"}, FILES)
                if make is with_comment:
                    with zipfile.ZipFile(os.path.join(box.work, new)) as archive:
                        self.assertEqual(archive.comment, b"release 1.2, signed off")
                        self.assertIsNone(archive.testzip())
                self.assertEqual(box.left(), [])

    def test_a_mask_takes_no_document_for_its_content(self):
        # Documents that are ZIP archives inside, as their programs write them: a mask takes its
        # candidates by name, so only a.zip is converted, and every document stays byte for byte.
        box = self.box
        documents = {}
        for name, mimetype in (("book.epub", b"application/epub+zip"),
                               ("notes.odt", b"application/vnd.oasis.opendocument.text"),
                               ("report.docx", None)):
            path = os.path.join(box.work, name)
            with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
                if mimetype:
                    archive.writestr(zipfile.ZipInfo("mimetype"), mimetype,
                                     compress_type=zipfile.ZIP_STORED)
                archive.writestr("content.xml", b"<doc>%s</doc>" % name.encode())
                archive.comment = b"made by a word processor"
            with open(path, "rb") as f:
                documents[name] = f.read()
        for mask in ("*", "*.*"):
            for target, new in (("TAR", "a.TAR"), ("ZIP", "a.zip")):
                with self.subTest(mask=mask, target=target):
                    for name in os.listdir(box.work):
                        if name not in documents:
                            os.unlink(os.path.join(box.work, name))
                    box.archive("a.zip")
                    _, err, status = box.convert(mask, target)
                    self.assertEqual(status, 0, err)
                    self.assertIn(b"duv2: 1 converted, 0 passed over", err)
                    self.assertNotIn(b"by its content", err)
                    self.assertEqual(members(os.path.join(box.work, new)), FILES)
                    self.assertEqual(sorted(os.listdir(box.work)), sorted([new, *documents]))
                    for name, data in documents.items():
                        with open(os.path.join(box.work, name), "rb") as f:
                            self.assertEqual(f.read(), data, name)
                    self.assertEqual(box.left(), [])

    def test_a_batch_names_what_it_cannot_convert_and_goes_on(self):
        box = self.box

        def broken_tar(path):
            # tar -t lists it, but tar -x cannot make the hard link to a member that is not there.
            with tarfile.open(path, "w") as archive:
                info = tarfile.TarInfo("b.txt")
                info.type, info.linkname = tarfile.LNKTYPE, "missing.txt"
                archive.addfile(info)

        def fill():
            for name in os.listdir(box.work):
                path = os.path.join(box.work, name)
                shutil.rmtree(path) if os.path.isdir(path) else os.unlink(path)
            os.mkdir(os.path.join(box.work, "SUBDIR.zip"))
            for name in ("a.zip", "b>c.zip", "d.zip", "f\ng.zip"):
                make_zip(os.path.join(box.work, name), FILES)
            broken_tar(os.path.join(box.work, "e.tar"))

        # Each file by its name in the start directory, as it spells it; a line end in a name is
        # shown escaped, so that it neither splits the line nor starts one of its own.
        why = b" was not converted: its name holds a character that no command to an archiver can"
        unholdable = [b"duv2: b>c.zip" + why, b"duv2: f\\x0Ag.zip" + why]
        rows = [
            # (masks, lines, summary, what is converted)
            (["SUBDIR.zip", "a.zip", "b>c.zip", "d.zip", "e.tar", "f\ng.zip"],
             [b"duv2: SUBDIR.zip was not converted: it is a directory, not an archive", *unholdable,
              b"duv2: e.tar was not converted: its extract run ended with status 2"],
             b"duv2: 2 converted, 4 passed over", ["a.zip", "d.zip"]),
            (["*.zip"], unholdable, b"duv2: 2 converted, 2 passed over", ["a.zip", "d.zip"]),
            # A mask's run ends at a failed extract run, as it always did, but says first which
            # archive it was and what was done.
            (["*"], [*unholdable, b"duv2: e.tar was not converted: its extract run ended with "
                                  b"status 2; the run ends here"],
             b"duv2: 2 converted, 3 passed over", ["a.zip", "d.zip"]),
        ]
        for masks, lines, summary, converted in rows:
            for jobs in ("1", "3"):
                with self.subTest(masks=masks, jobs=jobs):
                    fill()
                    _, err, status = box.run(*masks, "TAR", "-R",
                                             env=box.env(comspec=DUV2CMD_BIN,
                                                         extra={"DUV2_JOBS": jobs}), timeout=300)
                    self.assertEqual(status, 1, err)
                    for line in lines:
                        self.assertIn(line, err)
                    self.assertNotIn(b"\ng.zip", err)
                    self.assertIn(summary, err)
                    for name in converted:
                        self.assertConverted(name, name[:-4] + ".TAR")
                    self.assertTrue(os.path.isdir(os.path.join(box.work, "SUBDIR.zip")))
                    self.assertEqual(box.left(), [])

    def test_the_fallback_move_leaves_one_file_for_the_proven_archive(self):
        # strace makes renameat2 fail as on a file system without RENAME_NOREPLACE, and the unlink
        # of the unproven name after the link fail too (the move's unlinkat is the run's first).
        probe = subprocess.run(["strace", "-o", "/dev/null", "-e", "inject=getpid:error=EPERM",
                                "true"], capture_output=True) if have("strace") else None
        if probe is None or probe.returncode != 0:
            self.skipTest("strace cannot inject errors here (not installed, or no ptrace)")
        box = self.box
        rows = [
            # (what else fails, the reason, whether the proven archive stays at the new name)
            ([], "x.TAR could not be given its name (error 32): .x.zip.duv2/x.TAR could not be "
                 "removed after the link, so x.TAR was removed again", False),
            (["-e", "inject=unlink:error=EBUSY"],
             "x.TAR is the proven archive, but .x.zip.duv2/x.TAR, the same "
             "file, could not be removed (error 32); both are kept", True),
        ]
        for more, reason, stays in rows:
            with self.subTest(stays=stays):
                for name in os.listdir(box.work):
                    path = os.path.join(box.work, name)
                    shutil.rmtree(path) if os.path.isdir(path) else os.unlink(path)
                data = box.archive("x.zip")
                proc = subprocess.run(
                    ["strace", "-o", "/dev/null", "-e", "inject=renameat2:error=EINVAL",
                     "-e", "inject=unlinkat:error=EBUSY:when=1", *more,
                     box.program, "x.zip", "TAR", "-R"],
                    cwd=box.work, env=box.env(comspec=DUV2CMD_BIN), stdin=subprocess.DEVNULL,
                    capture_output=True, timeout=300, start_new_session=True)
                self.assertEqual(proc.returncode, 1, proc.stderr)
                self.assertPassedOver("x.zip", data, proc.stderr, reason)
                names = sorted(os.listdir(box.work))
                if stays:
                    self.assertEqual(names, [".x.zip.duv2", "x.TAR", "x.zip"])
                    self.assertEqual(members(os.path.join(box.work, "x.TAR")), FILES)
                else:
                    self.assertEqual(names, ["x.zip"])

    def test_two_batches_from_two_homes_convert_each_archive_once(self):
        box = self.box
        count = 24
        for number in range(count):
            box.archive("a%02d.zip" % number, {"n.txt": b"%d\n" % number, **FILES})
        env = [box.env(comspec=DUV2CMD_BIN) for _ in range(2)]
        programs = [program_of_another_home(box, number) for number in range(2)]
        runs = [subprocess.Popen([program, "*.zip", "TAR", "-R"], cwd=box.work, env=env[n],
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE, start_new_session=True)
                for n, program in enumerate(programs)]
        errors = [run.communicate(timeout=300)[1] for run in runs]
        converted = 0
        for run, err in zip(runs, errors):
            summary = re.search(rb"duv2: (\d+) converted, 0 passed over(, (\d+) left to another "
                                rb"run)?\n", err)
            self.assertIsNotNone(summary, err)
            converted += int(summary.group(1))
            # What the other run holds or has converted is no failure, and keeps no log.
            self.assertEqual(run.returncode, 0, err)
            self.assertNotIn(b"its log is kept", err)
        # Each archive once: converted by one run, left by the other (held, or converted).
        self.assertEqual(converted, count, errors)
        for number in range(count):
            self.assertConverted("a%02d.zip" % number, "a%02d.TAR" % number,
                                 {"n.txt": b"%d\n" % number, **FILES})
        self.assertEqual([n for n in os.listdir(box.work) if ".duv2" in n], [])

    def test_work_directories_on_another_drive_are_removed(self):
        # Each drive keeps its current directory, and the last work directory entered on D: was
        # still current there when the run came to remove it.
        box = self.box
        rows = [("verified", b"", "x.zip", None), ("unverified", b'VERIFY "OFF"\r\n', "x.zip", None),
                ("a batch", b"", "*.zip", None), ("a batch of jobs", b"", "*.zip", "2")]
        for name, verify, mask, jobs in rows:
            with self.subTest(name):
                for entry in os.listdir(box.work):
                    os.remove(os.path.join(box.work, entry))
                control = linux_control_file().replace(b'TMPDIR "C:\\SWP"', b'TMPDIR "D:\\SWP"')
                box.control_file(verify + control)
                box.archive("x.zip")
                box.archive("y.zip")
                _, err, status = box.convert(mask, "TAR", extra=jobs and {"DUV2_JOBS": jobs})
                self.assertEqual(status, 0, err)
                self.assertConverted("x.zip", "x.TAR")
                self.assertEqual([n for n in os.listdir(box.d) if not n.endswith(".LCK")], [], err)
                self.assertEqual(box.left(), [])

    def test_entries_that_are_no_archives_are_passed_over_and_the_batch_goes_on(self):
        box = self.box
        os.mkfifo(os.path.join(box.work, "b.zip"))
        os.symlink("nowhere.zip", os.path.join(box.work, "c.zip"))
        box.archive("a.zip")
        box.archive("d.zip")
        _, err, status = box.convert("*.zip", "TAR")
        self.assertEqual(status, 1, err)
        self.assertIn(b"b.zip was not converted: it is a FIFO, not a file", err)
        self.assertIn(b"c.zip was not converted: it is a symbolic link", err)
        self.assertIn(b"duv2: 2 converted, 2 passed over", err)
        self.assertConverted("a.zip", "a.TAR")
        self.assertConverted("d.zip", "d.TAR")
        self.assertEqual(box.left(), [])

    @unittest.skipUnless(have("chattr"), "needs chattr")
    def test_an_old_archive_that_cannot_be_deleted(self):
        box = self.box
        data = box.archive("x.zip")
        if subprocess.run(["chattr", "+a", box.work], capture_output=True).returncode != 0:
            self.skipTest("the file system keeps no append-only flag")
        self.addCleanup(subprocess.run, ["chattr", "-a", box.work])
        # Found before any archiver runs.
        _, err, status = box.convert("x.zip", "TAR")
        self.assertEqual(status, 1, err)
        self.assertPassedOver("x.zip", data, err,
                              "it could not be deleted afterwards: its directory is append-only")
        self.assertEqual(box.left(), [])
        subprocess.run(["chattr", "-a", box.work], check=True)
        # Once the conversion has begun, the old archive becomes busy (a mount on it): converted,
        # both kept, and said so.
        if os.geteuid() != 0:
            return
        old = os.path.join(box.work, "x.zip")
        box.when([(".duv2\\x.TAR", "mount --bind x.zip x.zip")])
        self.addCleanup(subprocess.run, ["umount", old], capture_output=True)
        _, err, status = box.convert("*.zip", "TAR")
        if b"could not be deleted" not in err and not os.path.ismount(old):
            self.skipTest("no mount may be made here")
        self.assertEqual(status, 1, err)
        self.assertIn(b"x.zip: converted, but the old archive could not be deleted (error 32)", err)
        self.assertIn(b"duv2: 1 converted, 0 passed over, 1 old archives could not be deleted", err)
        self.assertEqual(members(os.path.join(box.work, "x.TAR")), FILES)
        with open(old, "rb") as f:
            self.assertEqual(f.read(), data)
        self.assertEqual(box.left(), [])

    @unittest.skipUnless(have("prlimit"), "needs prlimit")
    def test_a_rebuild_that_runs_out_of_room_keeps_the_original(self):
        box = self.box
        # Each file fits under the limit, the archive of them all does not: the add run is the
        # one that fails, as on a full disk.
        files = {"f%02d.bin" % n: os.urandom(40_000) for n in range(30)}
        data = box.archive("x.tar", files)
        env = box.env(comspec=DUV2CMD_BIN)
        proc = subprocess.run(["prlimit", "--fsize=400000", box.program, "x.tar", "TAR", "-R"],
                              cwd=box.work, env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=300, start_new_session=True)
        self.assertEqual(proc.returncode, 1, proc.stderr)
        with open(os.path.join(box.work, "x.tar"), "rb") as f:
            self.assertEqual(f.read(), data)
        self.assertEqual(box.left(), [])

    def test_a_killed_worker_leaves_nothing_and_its_archive_is_converted(self):
        box = self.box
        for number in range(6):
            box.archive("a%d.zip" % number)
        # The worker that runs a3's add run is killed in the middle of it.
        box.when([(".a3.zip.duv2\\", "kill -9 $(cut -d' ' -f4 /proc/$PPID/stat)")])
        _, err, status = box.convert("*.zip", "TAR", extra={"DUV2_JOBS": "3"})
        self.assertEqual(status, 0, err)
        self.assertIn(b"duv2: 6 converted, 0 passed over", err)
        for number in range(6):
            self.assertConverted("a%d.zip" % number, "a%d.TAR" % number)
        self.assertEqual(box.left(), [])

    def test_a_standard_error_that_takes_nothing_ends_the_batch_cleanly(self):
        # The line that passes a.zip over cannot be written: the run ends as after SIGPIPE, and
        # b.zip is left as it was.
        box = self.box
        os.mkfifo(os.path.join(box.work, "a.zip"))
        data = box.archive("b.zip")
        with open("/dev/full", "wb") as full:
            proc = subprocess.run([box.program, "*.zip", "TAR", "-R"], cwd=box.work,
                                  env=box.env(comspec=DUV2CMD_BIN), stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=full, timeout=300,
                                  start_new_session=True)
        self.assertEqual(proc.returncode, 128 + signal.SIGPIPE)
        with open(os.path.join(box.work, "b.zip"), "rb") as f:
            self.assertEqual(f.read(), data)
        self.assertEqual(sorted(os.listdir(box.work)), ["a.zip", "b.zip"])
        self.assertEqual(box.left(), [])

    def test_a_reader_that_goes_away_ends_the_batch_cleanly(self):
        box = self.box
        datas = {"a%d.zip" % n: box.archive("a%d.zip" % n) for n in range(8)}
        env = box.env(comspec=DUV2CMD_BIN, extra={"DUV2_JOBS": "4"})
        proc = subprocess.Popen([box.program, "*.zip", "TAR", "-R"], cwd=box.work, env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, start_new_session=True)
        proc.stdout.readline()
        proc.stdout.close()
        status = proc.wait(timeout=300)
        self.assertEqual(status, 128 + signal.SIGPIPE)
        for name, data in datas.items():
            new = os.path.join(box.work, name[:-4] + ".TAR")
            old = os.path.join(box.work, name)
            if os.path.exists(new):
                self.assertEqual(members(new), FILES)
            if os.path.exists(old):
                with open(old, "rb") as f:
                    self.assertEqual(f.read(), data)
            self.assertTrue(os.path.exists(new) or os.path.exists(old), name)
        self.assertEqual(box.left(), [])


if __name__ == "__main__":
    unittest.main()
