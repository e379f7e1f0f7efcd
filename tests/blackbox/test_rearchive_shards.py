"""Splitting a batch among runs with DUV2_SHARD=k/n: each run takes the files whose name, as the
directory holds it, hashes (FNV-1a 64) to k - 1 modulo n, so that n runs on n machines share one
directory without talking to each other. Four shards at once convert every archive exactly once;
the same name always goes to the same shard, in a wildcard run and in the several-names form
alike; one name without wildcards is converted whatever the shard; and a value that is not k/n
ends the run before anything is done."""

import os
import re
import subprocess
import unittest

from duv2test import DUV2_BIN, DUV2CMD_BIN, Sandbox, SandboxTest, have
from rearchive_box import control_lines
from test_conversion_safety import make_tar, make_zip, members, program_of_another_home

SUMMARY = re.compile(rb"^duv2: (\d+) converted, (\d+) passed over$", re.M)
TESTED = re.compile(rb"^duv2: (.+) was not converted: its test run ended with status 3$",
                    re.M)


def fnv1a(name):
    """The documented hash: FNV-1a 64 of the name's bytes."""
    value = 0xCBF29CE484222325
    for byte in name:
        value = ((value ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return value


def shard_of(name, count):
    return fnv1a(name) % count + 1


class FourShardsTest(unittest.TestCase):
    """Four runs at once on one directory of 200 archives, each with a program and a temporary
    directory of its own, as four machines with four homes would have."""

    def setUp(self):
        if not DUV2_BIN or not DUV2CMD_BIN:
            self.skipTest("DUV2_BIN or DUV2CMD_BIN is not set: run through ctest")
        for program in ("zip", "unzip", "tar", "gzip"):
            if not have(program):
                self.skipTest("needs " + program)
        self.box = Sandbox()
        self.addCleanup(self.box.close)

    def test_four_shards_convert_every_archive_exactly_once(self):
        box = self.box
        work = box.host("C:\\WORK")
        files = {}
        for number in range(200):
            name = "r%03d.zip" % number if number % 2 else "R%03d.tar" % number
            files[name] = {"n.txt": b"%d\n" % number, "sub/b.txt": b"beta\n" * (number + 1)}
            (make_zip if name.endswith(".zip") else make_tar)(os.path.join(work, name), files[name])
        runs = []
        for number in range(1, 5):
            program = program_of_another_home(box, number)
            # Two shards one archive at a time, two with jobs: the shard is taken before either.
            extra = {"DUV2_SHARD": "%d/4" % number}
            if number % 2 == 0:
                extra["DUV2_JOBS"] = "2"
            runs.append(subprocess.Popen(
                [program, "*.zip", "*.tar", "TAR.GZ", "-R"], cwd=work,
                env=box.env(comspec=DUV2CMD_BIN, extra=extra), stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True))
        errors = []
        for run in runs:
            errors.append(run.communicate(timeout=600)[1])
        report = b"\n".join(errors).decode("latin-1")
        total = 0
        for number, (run, err) in enumerate(zip(runs, errors), start=1):
            self.assertEqual(run.returncode, 0, report)
            summary = SUMMARY.findall(err)
            self.assertEqual(len(summary), 1, report)
            converted, passed = (int(n) for n in summary[0])
            self.assertEqual(passed, 0, report)
            # Exactly the archives of its shard, by the documented rule.
            mine = [n for n in files if shard_of(n.encode(), 4) == number]
            self.assertEqual(converted, len(mine), "shard %d\n%s" % (number, report))
            total += converted
        self.assertEqual(total, 200, report)
        left = sorted(os.listdir(work))
        self.assertEqual(left, sorted(n.rsplit(".", 1)[0] + ".TAR.GZ" for n in files))
        for name, content in files.items():
            self.assertEqual(members(os.path.join(work, name.rsplit(".", 1)[0] + ".TAR.GZ")), content,
                             name)
        stray = [n for n in os.listdir(box.c) if not n.startswith(("WORK", "TOOLS")) and
                 not n.endswith(".LCK")]
        self.assertEqual(stray, [])


# Names in every letter case, with blanks, dots and bytes above 127, as a directory may hold them.
NAMES = ["a%03d.zip" % n for n in range(100)] + ["B%03d.ZIP" % n for n in range(60)]
NAMES += ["pkg-%d.%d.Zip" % (n, n * 7 % 10) for n in range(30)]
NAMES += ["my data %d.zip" % n for n in range(6)]
NAMES += ["caf\xe9 %d.zip" % n for n in range(2)] + ["\xc3\xa9t\xc3\xa9 %d.zip" % n for n in range(2)]


class ShardMembershipTest(SandboxTest):
    """With a command processor whose every run fails, each candidate a run takes is passed over
    and named by its test run: what a shard takes can be read off its standard error."""

    def setUp(self):
        super().setUp()
        self.box.control_file(control_lines())
        for name in NAMES:
            with open(os.path.join(self.box.host("C:\\WORK").encode(), name.encode("latin-1")), "wb"):
                pass
        self.comspec = os.path.join(self.box.root, "failing-comspec")
        with open(self.comspec, "w") as f:
            f.write("#!/bin/sh\nexit 3\n")
        os.chmod(self.comspec, 0o755)

    def taken(self, shard, *args):
        """The names a run takes, and its status."""
        env = self.box.env(comspec=self.comspec, extra={"DUV2_SHARD": shard})
        _, err, status = self.box.run(*args, env=env, timeout=300)
        return sorted(TESTED.findall(err)), status, err

    def test_each_name_goes_to_one_shard_in_every_run(self):
        every = sorted(n.encode("latin-1") for n in NAMES)
        shards = []
        for number in range(1, 5):
            shard = "%d/4" % number
            by_mask, status, err = self.taken(shard, "*.zip", "ZIP", "-R")
            self.assertEqual(status, 1, err)
            self.assertIn(b"duv2: 0 converted, %d passed over" % len(by_mask), err)
            # The several-names form, as the shell expands an unquoted *.zip: the same shard. An
            # underscore stands for a blank, which would part the words.
            words = [n.replace(" ", "_").encode("latin-1") for n in NAMES]
            by_names, _, err = self.taken(shard, *words, "ZIP", "-R")
            self.assertEqual(by_names, by_mask, err)
            self.assertEqual(by_mask, [n for n in every if shard_of(n, 4) == number])
            # Loose bounds: the split is meant to be even, not exact.
            self.assertTrue(0.15 * len(NAMES) <= len(by_mask) <= 0.35 * len(NAMES),
                            "%s took %d of %d" % (shard, len(by_mask), len(NAMES)))
            shards.append(by_mask)
        self.assertEqual(sorted(sum(shards, [])), every)
        # Unset or empty takes every name, and so does 1/1.
        for shard in ("", "1/1"):
            with self.subTest(shard=shard):
                self.assertEqual(self.taken(shard, "*.zip", "ZIP", "-R")[0], every)

    def test_one_named_archive_is_converted_whatever_the_shard(self):
        name = next(n for n in NAMES if shard_of(n.encode("latin-1"), 4) != 1)
        taken, status, err = self.taken("1/4", name.encode("latin-1"), "ZIP", "-R")
        self.assertEqual(taken, [name.encode("latin-1")], err)
        self.assertEqual(status, 1, err)


class BadShardTest(SandboxTest):
    def test_a_value_that_is_not_k_of_n_ends_the_run_before_anything_is_done(self):
        box = self.box
        box.control_file(control_lines())
        box.write("C:\\WORK\\A.ZIP", b"zip")
        comspec = box.fake_comspec()
        before = sorted(os.listdir(box.c))
        # value, arguments: every rearchive run refuses it, also one that names one archive.
        rows = [("0/4", "*.zip"), ("5/4", "*.zip"), ("x", "*.zip"), ("1/0", "*.zip"),
                ("1/2/3", "*.zip"), (" 1/2", "*.zip"), ("1/2 ", "*.zip"), ("-1/4", "*.zip"),
                ("+1/4", "*.zip"), ("1/", "*.zip"), ("/4", "*.zip"), ("4", "*.zip"),
                ("1/18446744073709551616", "*.zip"), ("0/4", "A.ZIP")]
        for value, mask in rows:
            with self.subTest(value=value, mask=mask):
                console, err, status = box.run(mask, "ARJ", "-R", env=box.env(
                    comspec=comspec, extra={"DUV2_SHARD": value}))
                self.assertEqual(status, 78, err)
                self.assertEqual(err, b'duv2: DUV2_SHARD "%s" is not K/N with 1 <= K <= N, such as '
                                      b'2/4; nothing was converted\n' % value.encode())
                self.assertEqual(console, b"")
                self.assertEqual(box.commands(), [])
                self.assertEqual(sorted(os.listdir(box.c)), before)
                self.assertEqual(box.read("C:\\WORK\\A.ZIP"), b"zip")


if __name__ == "__main__":
    unittest.main()
