"""The installed program: the layout that `cmake --install` gives and the Debian package that CPack
makes, each run from where it was put; the package as ordinary users with a fresh home and nothing
set (no COMSPEC, no DUV2_DRIVES), with the real archivers."""

import gzip
import os
import shutil
import subprocess
import tempfile
import unittest

from duv2test import SOURCE_DIR, have, read_tree, skip_unless, write_tree

BUILD_DIR = os.environ.get("DUV2_BUILD_DIR", "")
NOBODY = 65534
# A second ordinary user, for two runs at once; setpriv needs no account for it.
OTHER_USER = 65533


def file_list(deb):
    """{path: link target or None} of a package's data, directories left out."""
    out = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], capture_output=True, check=True).stdout
    listing = subprocess.run(["tar", "-tv"], input=out, capture_output=True, check=True).stdout
    entries = {}
    for line in listing.decode().splitlines():
        fields = line.split(None, 5)
        if fields[0].startswith("d"):
            continue
        name, _, target = fields[5].partition(" -> ")
        entries[name] = target or None
    return entries


LINUX_CONTROL_FILE = os.path.join(SOURCE_DIR, "examples", "linux", "DUV2.CTL")
USAGE_LINE = b"Usage: duv2 file.ext dir/arc [switches]"
# The files in every archive made here, and how the host packs each type from a directory.
TREE = {"README.TXT": b"packed\n", "docs/list.txt": b"one\ntwo\n"}
PACKERS = {
    "ZIP": (("zip", "unzip"), lambda out: ["zip", "-qr", out, "."]),
    "7Z": (("7z",), lambda out: ["7z", "a", "-bd", out, "."]),
    "ARJ": (("arj",), lambda out: ["arj", "a", "-r", out]),
    "TAR.GZ": (("tar", "gzip"), lambda out: ["tar", "-czf", out, "."]),
}


def linux_control_file():
    with open(LINUX_CONTROL_FILE, "rb") as f:
        return f.read()


def make_archive(path, archive_type, owner=None):
    """Packs TREE into path with the host's packer; None when the packer is missing."""
    programs, command = PACKERS[archive_type]
    if not all(have(p) for p in programs):
        return None
    source = tempfile.mkdtemp(prefix="duv2-source-")
    try:
        write_tree(source, TREE)
        subprocess.run(command(path), cwd=source, check=True, capture_output=True,
                       stdin=subprocess.DEVNULL)
    finally:
        shutil.rmtree(source)
    if owner is not None:
        os.chown(path, owner, owner)
    return path


class Scratch:
    """A temporary directory that an ordinary user may read, always removed."""

    def __init__(self, test):
        self.path = tempfile.mkdtemp(prefix="duv2-package-")
        os.chmod(self.path, 0o755)
        test.addCleanup(shutil.rmtree, self.path, True)

    def join(self, *parts):
        return os.path.join(self.path, *parts)


def command(argv, env, uid=None):
    """argv as uid (None: as is) and its environment: PATH, LC_ALL and env only."""
    if uid is not None:
        argv = ["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--clear-groups", *argv]
    base = {"PATH": "/usr/bin:/bin", "LC_ALL": "C"}
    for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if key in os.environ:
            base[key] = os.environ[key]
    base.update(env)
    return argv, base


def run(argv, cwd, env, uid=None, timeout=120):
    argv, env = command(argv, env, uid)
    return subprocess.run(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                          start_new_session=True, timeout=timeout)


@unittest.skipUnless(BUILD_DIR, "DUV2_BUILD_DIR is not set: run through ctest")
class InstallLayoutTest(unittest.TestCase):
    def test_install_puts_the_program_beside_its_control_file(self):
        scratch = Scratch(self)
        prefix = scratch.join("prefix")
        subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", prefix], check=True,
                       capture_output=True)
        self.assertEqual(os.readlink(os.path.join(prefix, "bin", "duv2")), "../lib/duv2/duv2")
        for path in ("lib/duv2/duv2", "bin/duv2cmd"):
            self.assertTrue(os.access(os.path.join(prefix, path), os.X_OK), path)
        for page in ("duv2.1.gz", "duv2cmd.1.gz"):
            self.assertTrue(os.path.isfile(os.path.join(prefix, "share", "man", "man1", page)))
        self.assertTrue(os.path.isfile(os.path.join(prefix, "share", "bash-completion", "completions",
                                                    "duv2")))
        for control in ("lib/duv2/DUV2.CTL", "share/doc/duv2/examples/linux/DUV2.CTL"):
            path = os.path.join(prefix, control)
            self.assertFalse(os.path.islink(path))
            with open(path, "rb") as f:
                self.assertEqual(f.read(), linux_control_file(), control)

        # Started through the link, the program reads the control file in lib/duv2/ and writes
        # nothing into bin/; without COMSPEC it runs the duv2cmd of bin/.
        proc = run([os.path.join(prefix, "bin", "duv2")], prefix, {})
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertIn(USAGE_LINE, proc.stdout)
        self.assertEqual(sorted(os.listdir(os.path.join(prefix, "bin"))), ["duv2", "duv2cmd"])
        archive = make_archive(scratch.join("DATA.ZIP"), "ZIP")
        if archive is None:
            self.skipTest("needs zip and unzip")
        proc = run([os.path.join(prefix, "bin", "duv2"), "DATA.ZIP", "-T"], scratch.path, {})
        self.assertEqual((proc.returncode, proc.stderr), (0, b""), proc.stdout)
        self.assertIn(b"No errors detected", proc.stdout)


@unittest.skipUnless(BUILD_DIR, "DUV2_BUILD_DIR is not set: run through ctest")
@skip_unless("cpack", "dpkg-deb")
class DebianPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Run from a directory of its own, cpack must still write only into the build tree.
        cls.work = tempfile.mkdtemp(prefix="duv2-cpack-")
        os.chmod(cls.work, 0o755)
        proc = subprocess.run(
            ["cpack", "-G", "DEB", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake")],
            cwd=cls.work, capture_output=True)
        if proc.returncode != 0:
            shutil.rmtree(cls.work, True)
            raise AssertionError("cpack failed:\n%s%s" % (proc.stdout.decode(), proc.stderr.decode()))
        cls.left_in_current_dir = os.listdir(cls.work)
        cls.deb = os.path.join(BUILD_DIR, "duv2.deb")
        cls.root = os.path.join(cls.work, "root")
        subprocess.run(["dpkg", "-x", cls.deb, cls.root], check=True)
        cls.program = os.path.join(cls.root, "usr", "bin", "duv2")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, True)

    def test_cpack_writes_into_the_build_tree_only(self):
        self.assertEqual(self.left_in_current_dir, [])
        self.assertTrue(os.path.isfile(self.deb))

    def test_package_holds_programs_pages_and_the_control_file_as_configuration(self):
        self.assertEqual(file_list(self.deb), {
            "./etc/duv2/DUV2.CTL": None,
            "./usr/bin/duv2": "../lib/duv2/duv2",
            "./usr/bin/duv2cmd": None,
            "./usr/lib/duv2/duv2": None,
            "./usr/lib/duv2/DUV2.CTL": "../../../etc/duv2/DUV2.CTL",
            "./usr/share/man/man1/duv2.1.gz": None,
            "./usr/share/man/man1/duv2cmd.1.gz": None,
            "./usr/share/bash-completion/completions/duv2": None,
            "./usr/share/doc/duv2/changelog.gz": None,
            "./usr/share/doc/duv2/copyright": None,
            "./usr/share/doc/duv2/examples/linux/DUV2.CTL": None,
            "./usr/share/lintian/overrides/duv2": None,
        })
        conffiles = subprocess.run(["dpkg-deb", "--info", self.deb, "conffiles"],
                                   capture_output=True, check=True).stdout
        self.assertEqual(conffiles.split(), [b"/etc/duv2/DUV2.CTL"])
        fields = subprocess.run(["dpkg-deb", "--field", self.deb, "Package", "Version"],
                                capture_output=True, check=True).stdout.decode()
        self.assertEqual(fields.split(), ["Package:", "duv2", "Version:", "1.02"])
        with open(os.path.join(self.root, "etc", "duv2", "DUV2.CTL"), "rb") as f:
            self.assertEqual(f.read(), linux_control_file())

    @unittest.skipUnless(os.geteuid() == 0, "running as an ordinary user needs root to switch to it")
    @skip_unless("setpriv", "lintian")
    def test_lintian_finds_nothing_left_unexplained(self):
        # As an ordinary user, as lintian wants to be run; a copy it may read.
        home = self.fresh_home()
        deb = os.path.join(home, "duv2.deb")
        shutil.copyfile(self.deb, deb)
        proc = run(["lintian", "--pedantic", "--info", "--show-overrides", deb], home,
                   {"HOME": home}, uid=NOBODY, timeout=300)
        report = proc.stdout.decode()
        self.assertEqual(proc.stderr, b"", report)
        tags = [line for line in report.splitlines() if line[:2] in ("E:", "W:", "X:")]
        self.assertEqual(tags, [], report)
        # Every override is shown under its comment, which says why it stands.
        lines = report.splitlines()
        overrides = [n for n, line in enumerate(lines) if line.startswith("O: ")]
        self.assertTrue(overrides, report)
        for n in overrides:
            self.assertTrue(lines[n - 1].startswith("N: "), lines[n])

    def test_programs_are_stripped_and_say_their_version(self):
        for program in ("usr/lib/duv2/duv2", "usr/bin/duv2cmd"):
            sections = subprocess.run(["readelf", "-S", "-W", os.path.join(self.root, program)],
                                      capture_output=True, check=True).stdout
            self.assertNotIn(b".debug_", sections, program)
            self.assertNotIn(b".symtab", sections, program)
        with open(os.path.join(self.root, "usr", "share", "doc", "duv2", "changelog.gz"),
                  "rb") as f:
            top = gzip.decompress(f.read()).splitlines()[0]
        self.assertTrue(top.startswith(b"duv2 (1.02) "), top)
        home = self.fresh_home(os.geteuid())
        for word in ("-v", "-V", "--version"):
            with self.subTest(word):
                proc = run([self.program, word], home, {"HOME": home})
                self.assertRan(proc)
                self.assertEqual(proc.stdout.splitlines(),
                                 [b"DUV2 v1.02 Copyright (C) 2026 the DUV2 developers"])

    def fresh_home(self, uid=NOBODY):
        """An empty home directory of uid's own, in a scratch tree that is always removed."""
        scratch = Scratch(self)
        home = scratch.join("home")
        os.mkdir(home)
        os.chown(home, uid, uid)
        return home

    def run_as(self, uid, home, *args, timeout=120):
        """The package's program as uid in home, with HOME and nothing else set."""
        return run([self.program, *args], home, {"HOME": home}, uid=uid, timeout=timeout)

    def assertRan(self, proc, status=0):
        self.assertEqual(proc.returncode, status, (proc.stdout + proc.stderr).decode("latin-1"))

    def archives(self, home, uid, stem="DATA"):
        """{type: OS/2 name} of one archive per type whose packer is here, made in home."""
        made = {}
        for archive_type in PACKERS:
            name = "%s.%s" % (stem, archive_type)
            if make_archive(os.path.join(home, name), archive_type, owner=uid):
                made[archive_type] = name
        if not made:
            self.skipTest("no packer for any type")
        return made

    def user_files(self, home, files):
        """Writes {name: bytes} into home, owned by NOBODY."""
        for name, data in files.items():
            path = os.path.join(home, name)
            with open(path, "wb") as f:
                f.write(data)
            os.chown(path, NOBODY, NOBODY)

    @unittest.skipUnless(os.geteuid() == 0, "running as an ordinary user needs root to switch to it")
    @skip_unless("setpriv", "tar", "gzip", "7z", "zip", "unzip")
    def test_the_content_is_taken_over_a_name_of_another_type(self):
        home = self.fresh_home()
        make_archive(os.path.join(home, "made.tgz"), "TAR.GZ", owner=NOBODY)
        with open(os.path.join(home, "made.tgz"), "rb") as f:
            tar_gz = f.read()
        os.remove(os.path.join(home, "made.tgz"))
        # (file, what its name says)
        for name, named in (("t.taz", "TAZ"), ("t.zip", "ZIP")):
            line = b"duv2: %s: taken as TAR.GZ by its content (its name says %s)\n" % (
                name.encode(), named.encode())
            for mode in ("OUT", "-T", "-L", "7Z"):
                with self.subTest(name=name, mode=mode):
                    self.user_files(home, {name: tar_gz})
                    args = (name, mode, "-R") if mode == "7Z" else (name, mode)
                    proc = self.run_as(NOBODY, home, *args)
                    self.assertRan(proc)
                    self.assertEqual(proc.stderr, line)
                    if mode == "OUT":
                        self.assertEqual(read_tree(os.path.join(home, "OUT")), TREE)
                        shutil.rmtree(os.path.join(home, "OUT"))
                    elif mode == "-L":
                        self.assertIn(b"list.txt", proc.stdout)
                    elif mode == "7Z":
                        self.assertFalse(os.path.exists(os.path.join(home, name)))
                        self.assert_unpacks_to_tree(os.path.join(home, "t.7Z"), "7Z")
                        os.remove(os.path.join(home, "t.7Z"))
        # A mask takes its candidates by name: the tar.gz named .zip is passed over.
        self.user_files(home, {"t.zip": tar_gz})
        proc = self.run_as(NOBODY, home, "*.zip", "7Z", "-R")
        self.assertRan(proc, status=1)
        self.assertIn(b"its content is TAR.GZ, not ZIP", proc.stderr)
        with open(os.path.join(home, "t.zip"), "rb") as f:
            self.assertEqual(f.read(), tar_gz)

    @unittest.skipUnless(os.geteuid() == 0, "running as an ordinary user needs root to switch to it")
    @skip_unless("setpriv", "gzip", "bzip2", "xz", "zstd", "lz4", "7z")
    def test_a_single_compressed_file_keeps_the_name_as_the_archive_spells_it(self):
        home = self.fresh_home()
        for suffix, compress in (("gz", ["gzip", "-c"]), ("bz2", ["bzip2", "-c"]),
                                 ("xz", ["xz", "-c"]), ("zst", ["zstd", "-q", "-c"]),
                                 ("lz4", ["lz4", "-q", "-c"])):
            for stem in ("t.txt", "Mixed.Case.txt"):
                with self.subTest(suffix=suffix, stem=stem):
                    packed = subprocess.run(compress, input=b"inside\n", capture_output=True,
                                            check=True).stdout
                    self.user_files(home, {stem + "." + suffix: packed})
                    self.assertRan(self.run_as(NOBODY, home, stem + "." + suffix, "OUT"))
                    self.assertEqual(read_tree(os.path.join(home, "OUT")), {stem: b"inside\n"})
                    shutil.rmtree(os.path.join(home, "OUT"))

    @unittest.skipUnless(os.geteuid() == 0, "running as an ordinary user needs root to switch to it")
    @skip_unless("setpriv", "zip", "unzip", "7z")
    def test_a_missing_or_empty_template_is_refused_before_anything_runs(self):
        home = self.fresh_home()
        config = os.path.join(home, ".config", "duv2")
        os.makedirs(config)
        # ZIP as a mistyped key leaves it: ARC-X, ARC-T and ARC-A are no keys, so only ARC_L holds
        # a command.
        mine = linux_control_file().replace(b"ARC_X \"\"UNZIP.EXE -n", b"ARC-X \"\"UNZIP.EXE -n")
        mine = mine.replace(b"ARC_T \"\"UNZIP.EXE -t", b"ARC-T \"\"UNZIP.EXE -t")
        mine = mine.replace(b"ARC_A \"\"ZIP.EXE", b"ARC-A \"\"ZIP.EXE")
        with open(os.path.join(config, "DUV2.CTL"), "wb") as f:
            f.write(mine)
        subprocess.run(["chown", "-R", "%d:%d" % (NOBODY, NOBODY), os.path.join(home, ".config")],
                       check=True)
        make_archive(os.path.join(home, "DATA.ZIP"), "ZIP", owner=NOBODY)
        make_archive(os.path.join(home, "OTHER.7Z"), "7Z", owner=NOBODY)
        def users_files():
            # The program's own locks in ~/.cache/duv2 are no user's files.
            return {k: v for k, v in read_tree(home).items() if not k.startswith(".cache/")}

        before = users_files()
        control = os.path.join(home, ".config", "duv2", "DUV2.CTL")
        cases = [
            (("DATA.ZIP", "OUT"), "ZIP has no extract command (ARC_X)"),
            (("DATA.ZIP", "-T"), "ZIP has no test command (ARC_T)"),
            # The conversion's test run, and the new type's add run.
            (("DATA.ZIP", "7Z", "-R"), "DATA.ZIP was not converted: ZIP has no test command (ARC_T)"),
            (("OTHER.7Z", "ZIP", "-R"), "OTHER.7Z was not converted: ZIP has no add command (ARC_A)"),
        ]
        for args, why in cases:
            with self.subTest(args=args):
                proc = self.run_as(NOBODY, home, *args)
                self.assertRan(proc, status=1)
                self.assertIn(("%s in %s\n" % (why, control)).encode(), proc.stderr)
                self.assertEqual(users_files(), before)
                # Only the lock files of the work directories, which stay, are left there.
                cache = os.path.join(home, ".cache", "duv2")
                self.assertEqual([n for n in os.listdir(cache) if not n.endswith(".LCK")]
                                 if os.path.isdir(cache) else [], [])
        self.assertRan(self.run_as(NOBODY, home, "DATA.ZIP", "-L"))

    @unittest.skipUnless(os.geteuid() == 0, "running as an ordinary user needs root to switch to it")
    @skip_unless("setpriv", "zip", "unzip")
    def test_a_wildcard_in_the_archive_name_reaches_the_archiver(self):
        home = self.fresh_home()
        for stem in ("ONE", "TWO"):
            make_archive(os.path.join(home, stem + ".zip"), "ZIP", owner=NOBODY)
        proc = self.run_as(NOBODY, home, "*.zip", "-T")
        self.assertRan(proc)
        # Each archive in a run of its own: the command processor would give unzip both names,
        # the second taken for a member of the first.
        for stem in (b"ONE", b"TWO"):
            self.assertIn(b"No errors detected in compressed data of %s/%s.zip" % (
                home.encode(), stem), proc.stdout)
        proc = self.run_as(NOBODY, home, "?NE.zip", "OUT")
        self.assertRan(proc)
        self.assertEqual(read_tree(os.path.join(home, "OUT")), TREE)
        # Without a wildcard a missing archive is still said so.
        proc = self.run_as(NOBODY, home, "NONE.zip", "-T")
        self.assertRan(proc, status=1)
        self.assertIn(b"there is no such file", proc.stderr)

    @unittest.skipUnless(os.geteuid() == 0, "running as an ordinary user needs root to switch to it")
    @skip_unless("setpriv", "tar", "gzip", "7z", "zip", "unzip")
    def test_a_type_that_cannot_hold_the_archive_names_those_that_can(self):
        home = self.fresh_home()
        source = os.path.join(home, "source")

        def links(top):
            write_tree(top, {"file.txt": b"data\n"})
            os.symlink("/etc/hostname", os.path.join(top, "absolute"))
            os.symlink("file.txt", os.path.join(top, "first"))
            os.symlink("first", os.path.join(top, "second"))

        def old_times(top):
            write_tree(top, {"old.txt": b"old\n"})
            os.utime(os.path.join(top, "old.txt"), (315532800 - 86400, 315532800 - 86400))

        def two_files(top):
            write_tree(top, {"one.txt": b"1\n", "two.txt": b"2\n"})

        tars = ("TAR, TAR.GZ, TGZ, TAR.BZ2, TBZ2, TBZ, TAR.XZ, TXZ, TAR.ZST, TZST, TAR.LZ4, "
                "TAR.LZMA, TLZ, TAR.LZ, CPIO")
        cases = [
            # tree, target, what the line says after the reason
            # 7z refuses the absolute link in its check extract run.
            (links, "7Z", "; it holds absolute links and links to links, which ZIP, JAR, " + tars +
             " can hold"),
            # zip would write 1980 in its place; a single file may go to a single-file type too.
            (old_times, "ZIP", ": ZIP cannot hold it: it holds times before 1980, which 7Z, " +
             tars + ", GZ, BZ2, XZ, ZST, LZ4 can hold"),
            (two_files, "GZ", ": GZ cannot hold it: it holds more than one file, which ZIP, JAR, "
             "7Z, " + tars + " can hold"),
        ]
        for make, target, says in cases:
            with self.subTest(target=target):
                os.mkdir(source)
                make(source)
                old = os.path.join(home, "OLD.TAR.GZ")
                subprocess.run(["tar", "-czf", old, "."], cwd=source, check=True)
                shutil.rmtree(source)
                os.chown(old, NOBODY, NOBODY)
                with open(old, "rb") as f:
                    data = f.read()
                proc = self.run_as(NOBODY, home, "OLD.TAR.GZ", target, "-R")
                self.assertRan(proc, status=1)
                line = proc.stderr.decode().splitlines()[-1]
                self.assertTrue(line.startswith("duv2: OLD.TAR.GZ was not converted: "), line)
                self.assertTrue(line.endswith(says), line)
                if target == "GZ":
                    # Known from the list of members before any run: nothing was tested or
                    # unpacked.
                    self.assertEqual(proc.stderr.decode().splitlines(), [line])
                    self.assertNotIn(b"one.txt", proc.stdout)
                with open(old, "rb") as f:
                    self.assertEqual(f.read(), data)
                os.remove(old)
                self.assertEqual([n for n in os.listdir(home) if not n.startswith(".")], [])

    @unittest.skipUnless(os.geteuid() == 0, "running as an ordinary user needs root to switch to it")
    @skip_unless("setpriv", "tar", "gzip", "zip", "unzip")
    def test_a_dry_run_says_what_it_would_do_and_changes_nothing(self):
        import fcntl
        home = self.fresh_home()
        for name in ("A.ZIP", "B.ZIP", "C.ZIP"):
            make_archive(os.path.join(home, name), "ZIP", owner=NOBODY)
        self.user_files(home, {"B.7Z": b"in the way\n", "NOTES.TXT": b"notes\n"})
        os.symlink("A.ZIP", os.path.join(home, "D.ZIP"))
        os.lchown(os.path.join(home, "D.ZIP"), NOBODY, NOBODY)
        # A folder its user may not write: the old archive could not be deleted.
        os.mkdir(os.path.join(home, "RO"))
        make_archive(os.path.join(home, "RO", "E.ZIP"), "ZIP", owner=NOBODY)
        os.chmod(os.path.join(home, "RO"), 0o555)
        # A tar.gz with an absolute link, which 7Z cannot hold.
        source = os.path.join(home, "source")
        os.mkdir(source)
        write_tree(source, {"file.txt": b"data\n"})
        os.symlink("/etc/hostname", os.path.join(source, "absolute"))
        subprocess.run(["tar", "-czf", os.path.join(home, "G.TAR.GZ"), "."], cwd=source, check=True)
        shutil.rmtree(source)
        os.chown(os.path.join(home, "G.TAR.GZ"), NOBODY, NOBODY)
        # What another user made at F.ZIP's unproven name, which the run would pass it over for.
        make_archive(os.path.join(home, "F.ZIP"), "ZIP", owner=NOBODY)
        os.mkdir(os.path.join(home, ".F.ZIP.duv2"))
        write_tree(os.path.join(home, ".F.ZIP.duv2"), {"F.7Z": b"not yours\n"})

        def snapshot():
            state = {}
            for top, dirs, files in os.walk(home):
                for name in dirs + files:
                    path = os.path.join(top, name)
                    info = os.lstat(path)
                    data = None
                    if os.path.isfile(path) and not os.path.islink(path):
                        with open(path, "rb") as f:
                            data = f.read()
                    state[os.path.relpath(path, home)] = (info.st_mode, info.st_mtime_ns,
                                                          info.st_size, data)
            return state

        before = snapshot()
        # Another run holds C.ZIP.
        with open(os.path.join(home, "C.ZIP"), "rb") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            proc = self.run_as(NOBODY, home, "-n", "A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP", "RO/E.ZIP",
                               "F.ZIP", "G.TAR.GZ", "NOTES.TXT", "7Z", "-R")
        self.assertRan(proc, status=1)
        lines = proc.stderr.decode().splitlines()
        expected = [
            # Each file by its path from the directory the run started in.
            "duv2: A.ZIP would be converted to A.7Z",
            "duv2: B.ZIP was not converted: B.7Z exists",
            "duv2: C.ZIP was left to another run: another run of the program is converting it",
            "duv2: D.ZIP was not converted: it is a symbolic link, not an archive of its own",
            "duv2: RO/E.ZIP was not converted: it could not be deleted afterwards: ",
            "duv2: F.ZIP was not converted: .F.ZIP.duv2 beside it is not this program's",
            "duv2: G.TAR.GZ was not converted: 7Z cannot hold it: it holds absolute links, "
            "which ZIP, JAR, TAR, ",
            "duv2: NOTES.TXT was not converted: its type TXT is not defined in ",
            "duv2: dry run: 1 would be converted, 6 passed over, 1 left to another run; nothing "
            "was run or changed",
        ]
        for start in expected:
            self.assertEqual(len([line for line in lines if line.startswith(start)]), 1,
                             (start, lines))
        self.assertEqual(lines[-1], expected[-1])
        self.assertEqual(snapshot(), before)
        self.assertFalse(os.path.exists(os.path.join(home, ".cache")))

        # DUV2_DRY_RUN=1 does the same; a dry run of anything but a conversion is refused.
        proc = run([self.program, "A.ZIP", "7z", "-R"], home, {"HOME": home, "DUV2_DRY_RUN": "1"},
                   uid=NOBODY)
        self.assertRan(proc)
        self.assertEqual(proc.stderr.decode().splitlines(), [
            "duv2: A.ZIP would be converted to A.7z",
            "duv2: dry run: 1 would be converted, 0 passed over; nothing was run or changed"])
        proc = self.run_as(NOBODY, home, "-n", "A.ZIP", "OUT")
        self.assertRan(proc, status=2)
        self.assertIn(b"a dry run (-n or DUV2_DRY_RUN=1) is for conversions", proc.stderr)
        self.assertEqual(snapshot(), before)
        os.chmod(os.path.join(home, "RO"), 0o755)

    @unittest.skipUnless(os.geteuid() == 0, "running as an ordinary user needs root to switch to it")
    @skip_unless("setpriv")
    def test_an_ordinary_user_extracts_tests_and_lists_with_nothing_set(self):
        home = self.fresh_home()
        # The user cannot write the program's directory, so the program must find its control
        # file through the link into etc/ (a missing one would end in a run-time error on writing).
        proc = self.run_as(NOBODY, home)
        self.assertRan(proc)
        self.assertIn(USAGE_LINE, proc.stdout)
        self.assertFalse(proc.stderr)

        for archive_type, name in self.archives(home, NOBODY).items():
            with self.subTest(archive_type):
                target = "OUT_" + archive_type.replace(".", "_")
                self.assertRan(self.run_as(NOBODY, home, name, target))
                # The underscore stands for a blank, and the directory is new.
                self.assertEqual(read_tree(os.path.join(home, target.replace("_", " "))), TREE)
                self.assertRan(self.run_as(NOBODY, home, name, "-T"))
                listing = self.run_as(NOBODY, home, name, "-L")
                self.assertRan(listing)
                self.assertIn(b"list.txt", listing.stdout)

    @unittest.skipUnless(os.geteuid() == 0, "running as an ordinary user needs root to switch to it")
    @skip_unless("setpriv")
    def test_a_per_user_control_file_is_read_instead_of_the_installed_one(self):
        home = self.fresh_home()
        config = os.path.join(home, ".config", "duv2")
        os.makedirs(config)
        # Saved by a Linux editor: LF line ends.
        mine = linux_control_file().replace(b"\r\n", b"\n").replace(
            b'Msg03 "Error: archiver $A is not defined in the CTL file!"',
            b'Msg03 "No archiver for $A here."')
        with open(os.path.join(config, "DUV2.CTL"), "wb") as f:
            f.write(mine)
        subprocess.run(["chown", "-R", "%d:%d" % (NOBODY, NOBODY), os.path.join(home, ".config")],
                       check=True)
        proc = self.run_as(NOBODY, home, "DATA.XYZ", "-T")
        self.assertRan(proc, status=1)
        self.assertTrue(proc.stdout.endswith(b"\n\n"), proc.stdout)
        self.assertTrue(proc.stderr.endswith(b"No archiver for XYZ here.\n"), proc.stderr)

    @unittest.skipUnless(os.geteuid() == 0, "running as an ordinary user needs root to switch to it")
    @skip_unless("setpriv")
    def test_a_per_user_control_file_that_cannot_be_read_is_named(self):
        def unreadable(path):
            with open(path, "wb") as f:
                f.write(linux_control_file())
            os.chmod(path, 0)

        cases = [
            # name, how the file is made, exit status, the line on standard error after its name
            # A FIFO held the program until a writer came; /dev/zero never ended.
            ("a FIFO", os.mkfifo, 78, b"is a FIFO, not a regular file; make it one or remove it"),
            ("a link to /dev/zero", lambda path: os.symlink("/dev/zero", path), 78,
             b"is a character device, not a regular file; make it one or remove it"),
            ("a file its user may not read", unreadable, 5, b"cannot be read: permission denied"),
        ]
        for name, make, status, why in cases:
            with self.subTest(name):
                home = self.fresh_home()
                config = os.path.join(home, ".config", "duv2")
                os.makedirs(config)
                control = os.path.join(config, "DUV2.CTL")
                make(control)
                subprocess.run(["chown", "-hR", "%d:%d" % (NOBODY, NOBODY),
                                os.path.join(home, ".config")], check=True)
                proc = self.run_as(NOBODY, home, "DATA.ZIP", "-T", timeout=30)
                self.assertEqual(proc.returncode, status, proc.stderr)
                self.assertEqual(proc.stdout, b"")
                lines = proc.stderr.splitlines()
                self.assertEqual(lines[0], b"duv2: the control file %s %s" % (control.encode(), why))
                # A run-time error follows the line that names the file: the code alone would not
                # say which file failed.
                self.assertEqual(lines[1:], [] if status == 78 else [lines[1]])
                if status != 78:
                    self.assertRegex(lines[1], rb"^Runtime error 5 at [0-9A-F]{8}\.$")

    # The temporary directory H:\.cache\duv2\SWP of the installed control file lies in folders
    # that a fresh home lacks, which rearchiving makes.
    @unittest.skipUnless(os.geteuid() == 0, "running as an ordinary user needs root to switch to it")
    @skip_unless("setpriv", "zip", "unzip")
    def test_an_ordinary_user_converts_every_archive_a_wildcard_selects(self):
        home = self.fresh_home()
        expected = []
        for archive_type in ("7Z", "ARJ", "TAR.GZ"):
            stem = "FROM" + archive_type.replace(".", "")
            if make_archive(os.path.join(home, "%s.%s" % (stem, archive_type)), archive_type,
                            owner=NOBODY):
                # The new name is the old one without its type, a dot and the new type.
                expected.append(stem + ".ZIP")
        if not expected:
            self.skipTest("no packer for 7Z, ARJ or TAR.GZ")
        proc = run([self.program, "*.*", "ZIP", "-R"], home,
                   {"HOME": home, "DUV2_JOBS": "auto"}, uid=NOBODY)
        self.assertRan(proc)
        self.assertEqual(sorted(n for n in os.listdir(home) if not n.startswith(".")),
                         sorted(expected))
        for name in expected:
            self.assert_unpacks_to_tree(os.path.join(home, name), "ZIP")
        # Everything the program keeps lies in ~/.cache/duv2, and after the run only the lock
        # files of the work directories it used, which stay: SWP.LCK, SWP.CHK.LCK, SWP.2.LCK, ...
        self.assertEqual(os.listdir(os.path.join(home, ".cache")), ["duv2"])
        left = sorted(os.listdir(os.path.join(home, ".cache", "duv2")))
        self.assertIn("SWP.LCK", left)
        for name in left:
            self.assertRegex(name, r"^SWP(\.\d+)?(\.CHK)?\.LCK$")

    @unittest.skipUnless(os.geteuid() == 0, "running as an ordinary user needs root to switch to it")
    @skip_unless("setpriv", "zip", "unzip", "arj")
    def test_two_users_convert_in_their_own_homes_at_once(self):
        runs = []
        for uid in (NOBODY, OTHER_USER):
            home = self.fresh_home(uid)
            for n in range(4):
                make_archive(os.path.join(home, "PART%d.ARJ" % n), "ARJ", owner=uid)
            argv, env = command([self.program, "*.ARJ", "ZIP", "-R"], {"HOME": home}, uid)
            runs.append((home, subprocess.Popen(argv, cwd=home, env=env, stdin=subprocess.DEVNULL,
                                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                                start_new_session=True)))
        outputs = [proc.communicate(timeout=300)[0] for _, proc in runs]
        for (home, proc), output in zip(runs, outputs):
            self.assertEqual(proc.returncode, 0, output.decode("latin-1"))
            self.assertEqual(sorted(n for n in os.listdir(home) if not n.startswith(".")),
                             ["PART%d.ZIP" % n for n in range(4)])
            for n in range(4):
                self.assert_unpacks_to_tree(os.path.join(home, "PART%d.ZIP" % n), "ZIP")

    def assert_unpacks_to_tree(self, archive, archive_type):
        unpack = {"ZIP": ["unzip", "-q"], "7Z": ["7z", "x", "-bd"], "ARJ": ["arj", "x", "-y"],
                  "TAR.GZ": ["tar", "-xzf"]}[archive_type]
        out = tempfile.mkdtemp(prefix="duv2-unpacked-")
        self.addCleanup(shutil.rmtree, out, True)
        subprocess.run(unpack + [archive], cwd=out, check=True, capture_output=True,
                       stdin=subprocess.DEVNULL)
        self.assertEqual(read_tree(out), TREE)


if __name__ == "__main__":
    unittest.main()
