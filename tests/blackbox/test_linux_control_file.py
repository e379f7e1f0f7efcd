"""examples/linux/DUV2.CTL with the real Debian archivers behind duv2cmd: every template is run on
a real archive, made here with the real packer or, for the types that Debian can only unpack, read
from the shared sample archives."""

import bz2
import gzip
import io
import lzma
import os
import shutil
import stat
import subprocess
import tarfile
import unittest

from duv2test import (DUV2CMD_BIN, PEER_SAMPLES, SOURCE_DIR, Sandbox, SandboxTest, have, read_tree,
                      write_tree)

LINUX_CONTROL_FILE = os.path.join(SOURCE_DIR, "examples", "linux", "DUV2.CTL")

# The tree that goes into every archive made here: a blank in a name, a lower-case name, a
# directory two deep and a file named like an option.
TREE = {
    "README.TXT": b"DUV2 on Linux\n",
    "two words.txt": b"a blank in the name\n",
    "DOCS/LIST.TXT": b"".join(b"line %d\n" % i for i in range(200)),
    "DOCS/DEEP/NOTE.TXT": b"deep\n",
    "-x": b"named like an option\n",
}
# ARJ 3.10 cannot take the file named like an option on its own command line, so its archives are
# made from the directory instead; the other packers get the names. cpio reads the names from its
# standard input.
TAR_OPTIONS = {
    "TAR": (), "TAR.GZ": ("-z",), "TGZ": ("-z",), "TAR.BZ2": ("-j",), "TBZ2": ("-j",),
    "TBZ": ("-j",), "TAR.XZ": ("-J",), "TXZ": ("-J",), "TAR.ZST": ("--zstd",), "TZST": ("--zstd",),
    "TAR.LZ4": ("--use-compress-program=lz4",), "TAR.LZMA": ("--lzma",), "TLZ": ("--lzma",),
    "TAR.LZ": ("--lzip",),
}
TAR_PROGRAMS = {"-z": "gzip", "-j": "bzip2", "-J": "xz", "--zstd": "zstd", "--lzma": "xz",
                "--lzip": "lzip", "--use-compress-program=lz4": "lz4"}
PACKERS = {
    "ZIP": (("zip", "unzip"), lambda out, names: ["zip", "-q", "-r", out, "--", *names]),
    "JAR": (("zip", "unzip"), lambda out, names: ["zip", "-q", "-r", out, "--", *names]),
    "7Z": (("7z",), lambda out, names: ["7z", "a", "-bd", out, "--", *names]),
    "ARJ": (("arj",), lambda out, names: ["arj", "a", "-r", out]),
    "CPIO": (("cpio", "bsdtar"), lambda out, names: [
        "sh", "-c", 'find . -mindepth 1 | cpio -o -H newc --quiet > "$0"', out]),
}
# Unpacking on the host, independent of the control file, to check what an add template packed.
UNPACKERS = {
    "ZIP": lambda archive: ["unzip", "-q", archive],
    "JAR": lambda archive: ["unzip", "-q", archive],
    "7Z": lambda archive: ["7z", "x", "-bd", "-y", archive],
    "ARJ": lambda archive: ["arj", "x", "-y", archive],
    "CPIO": lambda archive: ["sh", "-c", 'cpio -i -d --quiet < "$0"', archive],
}
# The control file's own templates run pbzip2 where the packing here runs bzip2.
TEMPLATE_PROGRAMS = {"-j": ("pbzip2",)}
for _type, _options in TAR_OPTIONS.items():
    PACKERS[_type] = (("tar",) + tuple(TAR_PROGRAMS[o] for o in _options) +
                      tuple(p for o in _options for p in TEMPLATE_PROGRAMS.get(o, ())),
                      lambda out, names, o=_options: ["tar", *o, "-cf", out, "--", *names])
    UNPACKERS[_type] = lambda archive, o=_options: ["tar", *o, "-xf", archive]
# The types the Linux control file can write. Debian's arj loops for ever on a top-level name that
# begins with a dot, so ARJ is only read there; its archives are still made here with arj.
ADD_TYPES = [t for t in PACKERS if t != "ARJ"]

# The types Debian can only unpack, each with its sample archive and the files it holds.
NESTED = {"t/t.txt": "t/t.txt"}
FLAT = {"t.txt": "t.txt", "t2.txt": "t2.txt"}
SAMPLES = {
    "LZH": ("t.lzh", NESTED),
    "LHA": ("t.lha", NESTED),
    "RAR": ("t.rar", NESTED),
    "ZOO": ("t.zoo", FLAT),
    "ARC": ("t.arc", FLAT),
}
SAMPLE_PROGRAMS = ("unar", "lsar", "lha")

# The other types Debian can only read, each made here with Debian's own tools of a tree in a
# directory: {type: (programs that make and read it, how to make out of the tree in source)}.
# A deb unpacks into its three members, each an archive again; gcab stores no directories; an rpm
# holds its files below usr/share/NAME.
READ_ONLY = {
    "ISO": (("genisoimage", "bsdtar"),
            lambda source, out: ["genisoimage", "-quiet", "-R", "-J", "-o", out, source]),
    "CAB": (("gcab", "bsdtar", "cabextract"),
            lambda source, out: ["sh", "-c", 'cd "$1" && gcab -c -z "$0" *', out, source]),
    "XAR": (("bsdtar",),
            lambda source, out: ["bsdtar", "-c", "--format", "xar", "-f", out, "-C", source, "."]),
    "TAR.Z": (("tar", "compress"), lambda source, out: ["tar", "-Z", "-cf", out, "-C", source, "."]),
    "TAZ": (("tar", "compress"), lambda source, out: ["tar", "-Z", "-cf", out, "-C", source, "."]),
    "WIM": (("wimlib-imagex", "7z"), lambda source, out: ["wimlib-imagex", "capture", source, out]),
    "DEB": (("dpkg-deb", "bsdtar"), lambda source, out: ["dpkg-deb", "-Zxz", "--root-owner-group",
                                                         "-b", source, out]),
    "RPM": (("rpmbuild", "rpm", "bsdtar"), None),
}
# Text that compresses, so that compress (which ends with 2 when its output is not smaller) packs
# it; names with a blank and a directory two deep.
READ_ONLY_TREE = {
    "README.TXT": b"DUV2 on Linux\n" * 50,
    "two words.txt": b"a blank in the name\n" * 50,
    "DOCS/LIST.TXT": b"".join(b"line %d\n" % i for i in range(2000)),
    "DOCS/DEEP/NOTE.TXT": b"deep\n" * 50,
}
RPM_SPEC = """Name: duv2sample
Version: 1
Release: 1
Summary: a sample
License: none
BuildArch: noarch
%%description
a sample
%%install
mkdir -p %%{buildroot}/usr/share
cp -r %s %%{buildroot}/usr/share/duv2sample
%%files
/usr/share/duv2sample
"""

# A single compressed file holds one file, named as the archive without its type:
# {type: (its own tool, how that tool compresses to the standard output, the tools the templates
# run)}.
SINGLE = {
    "GZ": (["gzip", "-c"], ("gzip", "7z", "bsdtar")),
    "BZ2": (["bzip2", "-c"], ("bzip2", "7z", "bsdtar")),
    "XZ": (["xz", "-c"], ("xz", "7z", "bsdtar")),
    "ZST": (["zstd", "-q", "-c"], ("zstd", "7z")),
    "LZ4": (["lz4", "-q", "-c"], ("lz4", "bsdtar")),
}
# The colour markup of the help lines: Ctrl-K [ foreground background.
HEADING = "\x0b[E0"
PLAIN = "\x0b[70"
LOG = b"".join(b"%d: a line of a log\n" % i for i in range(5000))


def parse_control_file(data):
    """(archiver definitions {type: {key: template}}, help lines, {message key: value}) as the
    program reads them: CR LF lines, "%" comments, a key, a blank and a value whose first two
    double quotes are removed."""
    definitions, help_lines, messages, current = {}, [], {}, None
    for raw in data.split(b"\r\n"):
        line = raw.decode("latin-1").strip(" ")
        if not line or line.startswith("%") or " " not in line:
            continue
        key, value = line.split(" ", 1)
        key, value = key.upper(), value.strip(" ").replace('"', "", 1).replace('"', "", 1)
        if key == "ARC_E":
            current = definitions.setdefault(value, {})
        elif key in ("ARC_A", "ARC_X", "ARC_T", "ARC_L"):
            current[key] = value
        elif key == "HLPMSG":
            help_lines.append(value)
        else:
            messages[key] = value
    return definitions, help_lines, messages


def unverified_control_file():
    with open(LINUX_CONTROL_FILE, "rb") as f:
        return f.read().replace(b'TMPDIR "', b'VERIFY "OFF"\r\nTMPDIR "', 1)


class LinuxControlFileTest(SandboxTest):
    def setUp(self):
        super().setUp()
        if not DUV2CMD_BIN:
            self.skipTest("DUV2CMD_BIN is not set: run through ctest")
        shutil.copy(LINUX_CONTROL_FILE, self.box.host("C:\\TOOLS\\DUV2.CTL"))
        # H: is the home directory, whose .cache holds the temporary directory.
        home = os.path.join(self.box.root, "home")
        os.makedirs(os.path.join(home, ".cache"))
        self.temp_dir = os.path.join(home, ".cache", "duv2", "SWP")
        drives = "C=%s;D=%s;H=%s;Z=/" % (self.box.c, self.box.d, home)
        if os.path.isdir(PEER_SAMPLES):
            drives += ";S=%s" % PEER_SAMPLES
        self.env = self.box.env(comspec=DUV2CMD_BIN, drives=drives)
        # Extraction makes only the last directory of its target.
        os.makedirs(self.box.host("C:\\OUT"))

    def assertRuns(self, args, status=0, errors=False):
        """The console of a run that ended with status; with errors, also its standard error."""
        console, err, actual = self.box.run(*args, env=self.env)
        self.assertEqual(actual, status, "duv2 %s:\n%s%s" % (" ".join(args), console.decode("latin-1"),
                                                             err.decode("latin-1")))
        return (console, err) if errors else console

    def need(self, programs):
        missing = [p for p in programs if not have(p)]
        if missing:
            self.skipTest("needs " + ", ".join(missing))

    def make_archive(self, os2_path, archive_type, tree=TREE):
        """Packs tree into the archive at os2_path with the type's real packer."""
        programs, command = PACKERS[archive_type]
        source = os.path.join(self.box.root, "source")
        shutil.rmtree(source, ignore_errors=True)
        write_tree(source, tree)
        out = self.box.host(os2_path)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        subprocess.run(command(out, sorted(os.listdir(source))), cwd=source, check=True,
                       stdin=subprocess.DEVNULL, capture_output=True)
        shutil.rmtree(source)
        return out

    def unpacked(self, host_archive, archive_type):
        """The files of an archive as the host's own unpacker gives them."""
        target = os.path.join(self.box.root, "unpacked")
        shutil.rmtree(target, ignore_errors=True)
        os.makedirs(target)
        subprocess.run(UNPACKERS[archive_type](host_archive), cwd=target, check=True,
                       stdin=subprocess.DEVNULL, capture_output=True)
        tree = read_tree(target)
        shutil.rmtree(target)
        return tree

    def test_every_template_is_covered_by_a_test_here(self):
        with open(LINUX_CONTROL_FILE, "rb") as f:
            definitions, _, _ = parse_control_file(f.read())
        read = list(PACKERS) + list(SAMPLES) + list(READ_ONLY) + list(SINGLE)
        covered = {(t, "ARC_A") for t in ADD_TYPES + list(SINGLE)}
        covered |= {(t, key) for t in read for key in ("ARC_X", "ARC_T", "ARC_L")}
        present = {(t, key) for t, keys in definitions.items() for key, text in keys.items() if text}
        self.assertEqual(present, covered)
        self.assertEqual(sorted(definitions), sorted(read))

    def test_help_lists_every_type_and_fits_the_screen(self):
        with open(LINUX_CONTROL_FILE, "rb") as f:
            linux = f.read()
        definitions, help_lines, settings = parse_control_file(linux)
        shown = [line.replace(HEADING, "").replace(PLAIN, "") for line in help_lines]
        # The banner, an empty line and the help lines fill a 25-line screen without scrolling.
        self.assertLessEqual(len(help_lines), 22)
        self.assertTrue(all(len(line) < 80 for line in shown), shown)
        # Headings in colour, the colour ended on the heading's own line.
        headings = [line for line in help_lines if HEADING in line]
        self.assertEqual([line[len(HEADING):].split(PLAIN)[0] for line in headings],
                         ["Usage:", "Switches:", "Types:", "Also:"])
        for line in shown:
            for word in ("arhiv", "Uporaba", "Stikala", "Primer", "stikala"):
                self.assertNotIn(word, line)
        # Every type once, the ones without an add template on the line that says so.
        start = next(i for i, line in enumerate(shown) if line.startswith("Types:"))
        block = shown[start:shown.index("", start)]
        words = [w for line in block for w in line.split() if w not in ("Types:", "only", "read:")]
        self.assertEqual(sorted(words), sorted(definitions))
        read_only = [line for line in block if "only read:" in line]
        self.assertEqual(sorted(read_only[0].split()[2:]),
                         sorted(t for t, keys in definitions.items() if not keys.get("ARC_A")))
        text = "\n".join(shown)
        for word in ("DUV2_JOBS", 'VERIFY "OFF"', "H:", "underscore"):
            self.assertIn(word, text)
        self.assertEqual(settings, {
            "TMPDIR": "H:\\.cache\\duv2\\SWP",
            "MSG01": "Error: ",
            "MSG02": "OS error: ",
            "MSG03": "Error: archiver $A is not defined in the CTL file!",
            "MSG04": "No files!",
        })
        self.assertTrue(linux.endswith(b"\r\n") and b"\n" not in linux.replace(b"\r\n", b""))
        self.assertIn(b"Usage: duv2 file.ext dir/arc [switches]\n", self.assertRuns(()))

    def test_an_lf_copy_reads_as_the_file_itself(self):
        # What a Linux editor makes of the file when it saves it.
        with open(LINUX_CONTROL_FILE, "rb") as f:
            linux = f.read()
        self.box.write("C:\\WORK\\A.ZOO", b"no archive")
        cases = [("help", ()), ("Msg03", ("A.XYZ", "-T")), ("a template", ("A.ZOO", "-L"))]
        shown = {}
        for ends in (b"\r\n", b"\n"):
            self.box.control_file(linux.replace(b"\r\n", ends))
            shown[ends] = [self.box.run(*args, env=self.env) for _, args in cases]
        self.assertEqual(shown[b"\n"], shown[b"\r\n"])
        self.assertEqual(shown[b"\n"][1],
                         (b"DUV2 v1.02 Copyright (C) 2026 the DUV2 developers\n\n",
                          b"Error: archiver XYZ is not defined in the CTL file!\n", 1))

    def test_made_archives_extract_test_and_list(self):
        for archive_type, (programs, _) in PACKERS.items():
            with self.subTest(archive_type):
                self.need(programs)
                name = "DATA." + archive_type
                archive = self.make_archive("C:\\WORK\\" + name, archive_type)
                target = "C:\\OUT\\" + archive_type.replace(".", "_")

                unpacked = self.box.host(target.replace("_", " "))
                self.assertRuns((name, target))
                self.assertEqual(read_tree(unpacked), TREE)
                # Extracting again over a changed file leaves that file alone and brings back a
                # deleted one.
                with open(os.path.join(unpacked, "README.TXT"), "wb") as f:
                    f.write(b"the user's own\n")
                os.remove(os.path.join(unpacked, "DOCS", "DEEP", "NOTE.TXT"))
                self.assertRuns((name, target))
                self.assertEqual(read_tree(unpacked), dict(TREE, **{"README.TXT": b"the user's own\n"}))

                self.assertRuns((name, "-T"))
                listing = self.assertRuns((name, "-L"))
                for path in TREE:
                    self.assertIn(os.path.basename(path).encode(), listing)

                # A cut-off archive fails its test and its extraction.
                with open(archive, "rb") as f:
                    data = f.read()
                self.box.write("C:\\WORK\\CUT." + archive_type, data[:100])
                _, errors = self.assertRuns(("CUT." + archive_type, "-T"), status=1, errors=True)
                self.assertIn(b"OS error: ", errors)
                self.assertRuns(("CUT." + archive_type, "C:\\CUTOUT"), status=1)

    def test_extract_templates_give_back_every_permission_bit_tar_and_zip_hold(self):
        # Without tar -p the umask takes the group's write, and without unzip -K setuid, setgid
        # and sticky bits are cleared.
        modes = {"setuid": 0o4755, "setgid": 0o2755, "sticky": 0o1644, "shared.txt": 0o664,
                 "private.txt": 0o600}
        for archive_type in ("ZIP", "TAR", "TAR.XZ"):
            with self.subTest(archive_type):
                self.need(PACKERS[archive_type][0])
                source = os.path.join(self.box.root, "modes")
                write_tree(source, {name: name.encode() for name in modes})
                for name, mode in modes.items():
                    os.chmod(os.path.join(source, name), mode)
                out = self.box.host("C:\\WORK\\MODES." + archive_type)
                subprocess.run(PACKERS[archive_type][1](out, sorted(modes)), cwd=source,
                               check=True, stdin=subprocess.DEVNULL, capture_output=True)
                shutil.rmtree(source)
                target = "C:\\OUT\\M" + archive_type.replace(".", "")
                old_umask = os.umask(0o022)
                try:
                    self.assertRuns(("MODES." + archive_type, target))
                finally:
                    os.umask(old_umask)
                got = {name: os.stat(os.path.join(self.box.host(target), name)).st_mode & 0o7777
                       for name in modes}
                self.assertEqual({n: oct(m) for n, m in got.items()},
                                 {n: oct(m) for n, m in modes.items()})

    def test_add_templates_pack_the_extracted_files(self):
        # TLZ as the second word lists the archive (its second letter is L): it is written as
        # TAR.LZMA, whose templates it shares.
        for archive_type in [t for t in ADD_TYPES if t != "TLZ"]:
            with self.subTest(archive_type):
                self.need(PACKERS[archive_type][0] + ("zip", "unzip", "tar"))
                # The source is another type, so that the old archive is replaced.
                source_type = "TAR" if archive_type == "ZIP" else "ZIP"
                stem = "CONV" + archive_type.replace(".", "")
                old = self.make_archive("C:\\WORK\\%s.%s" % (stem, source_type), source_type)
                os.utime(old, (1_000_000_000, 1_000_000_000))

                self.assertRuns(("%s.%s" % (stem, source_type), archive_type, "-R"))
                new = self.box.host("C:\\WORK\\%s.%s" % (stem, archive_type))
                self.assertFalse(os.path.exists(old))
                self.assertEqual(int(os.stat(new).st_mtime), 1_000_000_000)
                self.assertEqual(self.unpacked(new, archive_type), TREE)
                self.assertFalse(os.path.exists(self.temp_dir))
                # Everything the program keeps lies in ~/.cache/duv2: only the lock files stay.
                self.assertEqual(sorted(os.listdir(os.path.dirname(self.temp_dir))),
                                 ["SWP.CHK.LCK", "SWP.LCK"])

    def test_what_the_tar_add_templates_write_reads_with_the_standard_tools(self):
        # Large enough that xz -T0 writes two blocks and pbzip2 several streams: bzip2 and xz,
        # one thread each, and Python's own readers must read them, as gzip and zstd must read
        # what gzip and zstd wrote.
        self.need(("zip", "unzip", "tar", "gzip", "bzip2", "pbzip2", "xz", "zstd"))
        big = b"".join(b"%d a line of the tree\n" % i for i in range(1_300_000))
        tree = {"BIG.TXT": big, "DOCS/NOTE.TXT": b"note\n"}
        checks = {"TAR.GZ": (["gzip", "-t"], gzip.decompress),
                  "TAR.BZ2": (["bzip2", "-t"], bz2.decompress),
                  "TAR.XZ": (["xz", "-t"], lzma.decompress),
                  "TAR.ZST": (["zstd", "-q", "-t"], None),
                  # The LZMA format its name says, not the XZ that Debian's tar --lzma writes.
                  "TAR.LZMA": (["xz", "--format=lzma", "-t"],
                               lambda data: lzma.decompress(data, format=lzma.FORMAT_ALONE))}
        for archive_type, (tester, decompress) in checks.items():
            with self.subTest(archive_type):
                self.make_archive("C:\\WORK\\CORES.ZIP", "ZIP", tree)
                self.assertRuns(("CORES.ZIP", archive_type, "-R"))
                new = self.box.host("C:\\WORK\\CORES." + archive_type)
                subprocess.run(tester + [new], check=True, stdin=subprocess.DEVNULL)
                self.assertEqual(self.unpacked(new, archive_type), tree)
                if decompress is not None:
                    with open(new, "rb") as f:
                        data = decompress(f.read())
                    with tarfile.open(fileobj=io.BytesIO(data)) as archive:
                        self.assertEqual(archive.extractfile("./BIG.TXT").read(), big)
                if archive_type == "TAR.XZ":
                    listing = subprocess.run(["xz", "--robot", "-l", new], check=True,
                                             capture_output=True).stdout
                    self.assertIn(b"\nfile\t1\t2\t", listing)
                os.remove(new)

    def test_extracted_names_never_become_options_of_the_packer(self):
        # zip runs the -TT command when it tests with -T, and tar runs --checkpoint-action's
        # command: an archive holding files of those names must be packed, not obeyed.
        self.need(("zip", "unzip", "tar", "gzip"))
        hostile = {
            "-T": b"",
            "-TTsh EVIL.SH": b"",
            "--checkpoint=1": b"",
            "--checkpoint-action=exec=sh EVIL.SH": b"",
            "EVIL.SH": b"echo obeyed > ../OBEYED\n",
        }
        for target in ("ZIP", "TAR.GZ"):
            with self.subTest(target):
                self.make_archive("C:\\WORK\\HOSTILE.TAR", "TAR", hostile)
                self.assertRuns(("HOSTILE.TAR", target, "-R"))
                self.assertFalse(os.path.exists(self.box.host("C:\\OBEYED")))
                new = self.box.host("C:\\WORK\\HOSTILE." + target)
                self.assertEqual(self.unpacked(new, target), hostile)
                os.remove(new)

    def test_conversions_keep_the_contents(self):
        self.need(("arj", "7z", "zip", "unzip", "tar", "gzip"))
        # ARJ to 7Z, for every ARJ archive that the mask selects.
        for stem in ("FIRST", "SECOND"):
            self.make_archive("C:\\WORK\\%s.ARJ" % stem, "ARJ")
        self.assertRuns(("*.ARJ", "7Z", "-R"))
        for stem in ("FIRST", "SECOND"):
            self.assertEqual(self.unpacked(self.box.host("C:\\WORK\\%s.7Z" % stem), "7Z"), TREE)
        self.assertEqual(sorted(os.listdir(self.box.host("C:\\WORK"))), ["FIRST.7Z", "SECOND.7Z"])

        # ZIP to TAR.GZ and back. The new name is the old one without its type, so DATA.TAR.GZ
        # comes back as DATA.ZIP.
        self.make_archive("C:\\WORK\\DATA.ZIP", "ZIP")
        self.assertRuns(("DATA.ZIP", "TAR.GZ", "-R"))
        self.assertEqual(self.unpacked(self.box.host("C:\\WORK\\DATA.TAR.GZ"), "TAR.GZ"), TREE)
        self.assertRuns(("DATA.TAR.GZ", "ZIP", "-R"))
        self.assertFalse(os.path.exists(self.box.host("C:\\WORK\\DATA.TAR.GZ")))
        self.assertEqual(self.unpacked(self.box.host("C:\\WORK\\DATA.ZIP"), "ZIP"), TREE)
        self.assertEqual(sorted(os.listdir(self.box.host("C:\\WORK"))),
                         ["DATA.ZIP", "FIRST.7Z", "SECOND.7Z"])

    def test_sample_archives_of_the_unpack_only_types(self):
        self.need_peer_samples()
        self.need(SAMPLE_PROGRAMS)
        for archive_type, (sample, files) in SAMPLES.items():
            with self.subTest(archive_type):
                archive = "S:\\" + sample
                target = "C:\\OUT\\" + archive_type
                self.assertRuns((archive, target))
                # The samples hold the text 42, one of them with a line end after it.
                expected = {}
                for inside, reference in files.items():
                    with open(os.path.join(PEER_SAMPLES, reference), "rb") as f:
                        expected[inside] = f.read().rstrip(b"\n")
                unpacked = read_tree(self.box.host(target))
                self.assertEqual({k: v.rstrip(b"\n") for k, v in unpacked.items()}, expected)
                # A second extraction leaves a file that is already there alone.
                changed = os.path.join(self.box.host(target), next(iter(files)))
                with open(changed, "wb") as f:
                    f.write(b"the user's own")
                self.assertRuns((archive, target))
                with open(changed, "rb") as f:
                    self.assertEqual(f.read(), b"the user's own")

                self.assertRuns((archive, "-T"))
                listing = self.assertRuns((archive, "-L"))
                for inside in files:
                    self.assertIn(os.path.basename(inside).encode(), listing)

                # A copy cut in half fails its test, which lha alone would pass.
                with open(os.path.join(PEER_SAMPLES, sample), "rb") as f:
                    data = f.read()
                self.box.write("C:\\WORK\\CUT." + archive_type, data[: len(data) // 2])
                self.assertRuns(("CUT." + archive_type, "-T"), status=1)

    def make_read_only(self, archive_type, out):
        """Makes the archive out of READ_ONLY_TREE with Debian's tools; returns the tree that
        extracting it gives."""
        source = os.path.join(self.box.root, "source")
        shutil.rmtree(source, ignore_errors=True)
        if archive_type == "RPM":
            write_tree(os.path.join(source, "duv2sample"), READ_ONLY_TREE)
            top = os.path.join(self.box.root, "rpmbuild")
            spec = os.path.join(self.box.root, "duv2sample.spec")
            with open(spec, "w") as f:
                f.write(RPM_SPEC % os.path.join(source, "duv2sample"))
            subprocess.run(["rpmbuild", "--define", "_topdir " + top, "--define",
                            "_build_id_links none", "-bb", spec], check=True,
                           stdin=subprocess.DEVNULL, capture_output=True)
            shutil.move(os.path.join(top, "RPMS", "noarch", "duv2sample-1-1.noarch.rpm"), out)
            return {"usr/share/duv2sample/" + name: data for name, data in READ_ONLY_TREE.items()}
        if archive_type == "DEB":
            write_tree(source, {"DEBIAN/control": b"Package: duv2sample\nVersion: 1\n"
                                b"Architecture: all\nMaintainer: nobody <nobody@localhost>\n"
                                b"Description: a sample\n"})
            write_tree(os.path.join(source, "usr", "share", "duv2sample"), READ_ONLY_TREE)
        else:
            write_tree(source, READ_ONLY_TREE)
        subprocess.run(READ_ONLY[archive_type][1](source, out), check=True,
                       stdin=subprocess.DEVNULL, capture_output=True)
        return READ_ONLY_TREE

    def test_read_only_types_made_with_debian_tools(self):
        for archive_type, (programs, _) in READ_ONLY.items():
            with self.subTest(archive_type):
                self.need(programs)
                name = "SAMPLE." + archive_type
                archive = self.box.host("C:\\WORK\\" + name)
                expected = self.make_read_only(archive_type, archive)
                target = "C:\\OUT\\" + archive_type.replace(".", "")
                unpacked = self.box.host(target)
                self.assertRuns((name, target))
                got = read_tree(unpacked)
                if archive_type == "DEB":
                    # debian-binary, control.tar.xz and data.tar.xz; the files are in the last.
                    self.assertEqual(sorted(got), ["control.tar.xz", "data.tar.xz", "debian-binary"])
                    self.assertEqual(got["debian-binary"], b"2.0\n")
                    got = self.unpacked(os.path.join(unpacked, "data.tar.xz"), "TAR.XZ")
                    expected = {"usr/share/duv2sample/" + k: v for k, v in expected.items()}
                    changed = os.path.join(unpacked, "debian-binary")
                else:
                    changed = os.path.join(unpacked, next(iter(expected)))
                self.assertEqual(got, expected)
                # Extracting again leaves a file that is already there alone.
                with open(changed, "wb") as f:
                    f.write(b"the user's own")
                self.assertRuns((name, target))
                with open(changed, "rb") as f:
                    self.assertEqual(f.read(), b"the user's own")

                self.assertRuns((name, "-T"))
                listing = self.assertRuns((name, "-L"))
                shown = ("data.tar.xz",) if archive_type == "DEB" else READ_ONLY_TREE
                for path in shown:
                    self.assertIn(os.path.basename(path).encode(), listing)

                # Damaged: cut short inside the file data, where a listing alone never looks.
                with open(archive, "rb") as f:
                    data = f.read()
                at = data.find(b"line 1999\n")
                self.box.write("C:\\WORK\\CUT." + archive_type, data[:at if at > 0 else len(data) // 2])
                self.assertRuns(("CUT." + archive_type, "-T"), status=1)

    def test_single_compressed_files(self):
        for archive_type, (compress, programs) in SINGLE.items():
            with self.subTest(archive_type):
                self.need(programs)
                name = "log." + archive_type.lower()
                archive = self.box.host("C:\\WORK\\" + name)
                with open(archive, "wb") as f:
                    subprocess.run(compress, input=LOG, stdout=f, check=True)
                target = "C:\\OUT\\" + archive_type
                self.assertRuns((name, target))
                unpacked = read_tree(self.box.host(target))
                # Named as the archive is, lz4's too (it writes the name the program gives it).
                self.assertEqual(unpacked, {"log": LOG})
                inside = os.path.join(self.box.host(target), next(iter(unpacked)))
                with open(inside, "wb") as f:
                    f.write(b"the user's own")
                # Never replaced: 7z passes the file over, lz4 refuses and says so.
                self.box.run(name, target, env=self.env)
                with open(inside, "rb") as f:
                    self.assertEqual(f.read(), b"the user's own")

                self.assertRuns((name, "-T"))
                self.assertIn(b"log", self.assertRuns((name, "-L")).lower())
                with open(archive, "rb") as f:
                    data = f.read()
                self.box.write("C:\\WORK\\cut." + archive_type, data[: len(data) // 2])
                self.assertRuns(("cut." + archive_type, "-T"), status=1)
                flipped = bytearray(data)
                flipped[len(data) // 2] ^= 0x55
                self.box.write("C:\\WORK\\flip." + archive_type, bytes(flipped))
                self.assertRuns(("flip." + archive_type, "-T"), status=1)

    def test_single_compressed_files_convert_to_each_other(self):
        # Each type to the next and round to the first: the one file keeps its name and bytes. The
        # check unpacks the new archive with its own name, in the unproven directory, so it finds
        # the name the old archive gave.
        types = list(SINGLE)
        self.need({p for _, programs in SINGLE.values() for p in programs})
        with open(self.box.host("C:\\WORK\\log.gz"), "wb") as f:
            subprocess.run(["gzip", "-c"], input=LOG, stdout=f, check=True)
        os.utime(self.box.host("C:\\WORK\\log.gz"), (1_000_000_000, 1_000_000_000))
        for old, new in zip(types, types[1:] + types[:1]):
            with self.subTest("%s to %s" % (old, new)):
                self.assertRuns(("log." + old.lower(), new, "-R"))
                self.assertEqual(os.listdir(self.box.host("C:\\WORK")), ["log." + new])
                os.rename(self.box.host("C:\\WORK\\log." + new),
                          self.box.host("C:\\WORK\\log." + new.lower()))
        target = "C:\\OUT\\BACK"
        self.assertRuns(("log.gz", target))
        self.assertEqual(read_tree(self.box.host(target)), {"log": LOG})
        self.assertEqual(int(os.stat(self.box.host("C:\\WORK\\log.gz")).st_mtime), 1_000_000_000)

    def test_a_single_compressed_file_takes_one_file_only(self):
        # A ZIP of two files or of a directory has no single file to take: the add run
        # fails and the ZIP stays, also without the check of the new archive.
        self.need(("zip", "unzip", "bsdtar", "zstd"))
        trees = {
            "TWO": {"log": b"one\n", "other": b"two\n"},
            "DIR": {"log/inside": b"one\n"},
        }
        for control in ("verified", "unverified"):
            if control == "unverified":
                self.box.control_file(unverified_control_file())
            for stem, tree in trees.items():
                for target in SINGLE:
                    with self.subTest(control=control, tree=stem, target=target):
                        old = self.make_archive("C:\\WORK\\%s.ZIP" % stem, "ZIP", tree)
                        with open(old, "rb") as f:
                            data = f.read()
                        _, errors, status = self.box.run(stem + ".ZIP", target, "-R", env=self.env)
                        self.assertEqual(status, 1, errors)
                        self.assertEqual(os.listdir(self.box.host("C:\\WORK")), [stem + ".ZIP"])
                        with open(old, "rb") as f:
                            self.assertEqual(f.read(), data)
                        os.remove(old)

    def test_fifos_and_devices_pass_over_the_types_that_cannot_hold_them(self):
        # A real tar holding a FIFO (and, as root, a device). zip leaves them out and 7z stores
        # them as empty files, so no check could pass; and a 7z that opens them, as p7zip 16.02
        # does, waits for ever for the FIFO's writer, which the stand-in here does too. So the
        # candidate is passed over once it is unpacked, before any add run; tar keeps them.
        self.need(("tar", "gzip", "7z", "zip", "unzip"))
        source = os.path.join(self.box.root, "source")
        write_tree(source, {"a.txt": b"data\n"})
        os.mkfifo(os.path.join(source, "pipe"))
        if os.geteuid() == 0:
            os.makedirs(os.path.join(source, "dev"))
            os.mknod(os.path.join(source, "dev", "null"), 0o644 | stat.S_IFCHR, os.makedev(1, 3))
        old = self.box.host("C:\\WORK\\OLD.TAR")
        subprocess.run(["tar", "-cf", old, "."], cwd=source, check=True)
        shutil.rmtree(source)
        with open(old, "rb") as f:
            data = f.read()
        stand_in = os.path.join(self.box.root, "bin")
        os.makedirs(stand_in)
        added = os.path.join(self.box.root, "added")
        with open(os.path.join(stand_in, "7z"), "w") as f:
            f.write('#!/bin/sh\n[ "$1" = a ] && { : > "%s"; find . -type p -exec timeout 60 cat {} +; }\n'
                    'exec %s "$@"\n' % (added, shutil.which("7z")))
        os.chmod(os.path.join(stand_in, "7z"), 0o755)
        env = dict(self.env, PATH=stand_in + ":" + self.env["PATH"])
        tars = ("TAR, TAR.GZ, TGZ, TAR.BZ2, TBZ2, TBZ, TAR.XZ, TXZ, TAR.ZST, TZST, TAR.LZ4, "
                "TAR.LZMA, TLZ, TAR.LZ, CPIO")
        for args in (("OLD.TAR", "7Z", "-R"), ("OLD.TAR", "ZIP", "-R"), ("OLD.TAR", "JAR", "-R"),
                     ("-n", "OLD.TAR", "7Z", "-R")):
            with self.subTest(args=args):
                target = args[-2]
                _, errors, status = self.box.run(*args, env=env, timeout=30)
                self.assertEqual(status, 1, errors)
                self.assertIn(("duv2: OLD.TAR was not converted: %s cannot hold it: it holds FIFOs "
                               "or devices, which %s can hold\n" % (target, tars)).encode(), errors)
                self.assertFalse(os.path.exists(added))
                self.assertEqual(os.listdir(self.box.host("C:\\WORK")), ["OLD.TAR"])
                with open(old, "rb") as f:
                    self.assertEqual(f.read(), data)
        self.assertRuns(("OLD.TAR", "TAR.GZ", "-R"))
        with tarfile.open(self.box.host("C:\\WORK\\OLD.TAR.GZ")) as kept:
            self.assertTrue(kept.getmember("./pipe").isfifo())
            if os.geteuid() == 0:
                self.assertTrue(kept.getmember("./dev/null").ischr())

    def test_a_type_from_the_content(self):
        # (made as, name on disk, taken as): a name none of whose suffixes is defined is taken by
        # its bytes, and its new name is the whole old name with the target type after it.
        self.need(("zip", "unzip", "tar", "gzip", "7z", "xz"))
        cases = [("TAR.GZ", "download.bin", "TAR.GZ"), ("ZIP", "snapshot", "ZIP"),
                 ("7Z", "backup.2024-01-01", "7Z"), ("TAR.XZ", "release.tar.xz.part", "TAR.XZ")]
        for made_as, name, taken_as in cases:
            with self.subTest(name):
                work = self.box.host("C:\\WORK")
                # Made under its type's name (zip would add .zip to a name without one).
                made = self.make_archive("C:\\WORK\\MADE." + made_as, made_as)
                os.rename(made, os.path.join(work, name))
                _, errors, status = self.box.run(name, "-T", env=self.env)
                self.assertEqual(status, 0, errors)
                # Named as the file spells it.
                self.assertIn(("duv2: %s: taken as %s by its content" % (name, taken_as))
                              .encode(), errors)
                _, errors, status = self.box.run(name, "TAR", "-R", env=self.env)
                self.assertEqual(status, 0, errors)
                self.assertIn(("duv2: %s: taken as %s by its content" % (name, taken_as)).encode(),
                              errors)
                self.assertEqual(os.listdir(work), [name + ".TAR"])
                self.assertRuns((name + ".TAR", "C:\\OUT\\" + name.upper()))
                self.assertEqual(read_tree(self.box.host("C:\\OUT\\" + name.upper())), TREE)
                os.remove(os.path.join(work, name + ".TAR"))
                shutil.rmtree(self.box.host("C:\\OUT\\" + name.upper()))
        # A mask's candidate whose type is defined keeps it; when its test fails, the reason says
        # what the bytes are. Named alone, it is taken by its content.
        os.rename(self.make_archive("C:\\WORK\\MADE.TAR.GZ", "TAR.GZ"),
                  self.box.host("C:\\WORK\\wrong.zip"))
        with open(self.box.host("C:\\WORK\\wrong.zip"), "rb") as f:
            data = f.read()
        _, errors, status = self.box.run("wrong*.zip", "7Z", "-R", env=self.env)
        self.assertEqual(status, 1, errors)
        self.assertIn(b"wrong.zip was not converted: its test run ended with status 9; its content "
                      b"is TAR.GZ, not ZIP", errors)
        with open(self.box.host("C:\\WORK\\wrong.zip"), "rb") as f:
            self.assertEqual(f.read(), data)
        _, errors, status = self.box.run("wrong.zip", "7Z", "-R", env=self.env)
        self.assertEqual(status, 0, errors)
        self.assertIn(b"duv2: wrong.zip: taken as TAR.GZ by its content (its name says ZIP)\n",
                      errors)
        self.assertEqual(os.listdir(self.box.host("C:\\WORK")), ["wrong.7Z"])
        # Bytes that are in no defined type leave the name undefined, as it always was.
        self.box.write("C:\\WORK\\notes.bin", b"just text\n" * 100)
        _, errors, status = self.box.run("notes.bin", "-T", env=self.env)
        self.assertEqual(status, 1, errors)

    def test_a_name_with_a_blank_reaches_the_archiver_whole(self):
        self.need_peer_samples()
        self.need(("7z",))
        # "t .7z" is named as T_.7Z: the underscore stands for the blank.
        self.assertRuns(("S:\\T_.7Z", "C:\\OUT"))
        with open(os.path.join(PEER_SAMPLES, "t", "t.txt"), "rb") as f:
            self.assertEqual(read_tree(self.box.host("C:\\OUT")), {"t/t.txt": f.read()})
        self.assertRuns(("S:\\T_.7Z", "-T"))


if __name__ == "__main__":
    unittest.main()
