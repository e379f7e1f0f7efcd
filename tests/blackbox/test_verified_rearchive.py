"""Rearchiving awkward trees with the real archivers, between every pair of writable types of the
Linux control file and between ZIP and ARJ with the built-in one. Each conversion must end in one
of two ways: the new archive holds what the old one held (exit status 0, the old archive gone),
or the archive is passed over (exit status 1, the old archive byte for byte as it was, no new
archive, a line on the standard error naming it). "What it held" is what the native unpacker
gives: names, kinds, contents, link targets and file times. An old archive deleted behind a copy
that lost something is the fault these rows look for."""

import concurrent.futures
import os
import random
import re
import signal
import stat
import subprocess
import unittest
import zipfile

from duv2test import (DUV2_BIN, DUV2CMD_BIN, PROGRAMS_DIR, SOURCE_DIR, Sandbox, copy_program,
                      have, tar_members)

LINUX_CONTROL_FILE = os.path.join(SOURCE_DIR, "examples", "linux", "DUV2.CTL")
TEMP_DIR = "C:\\SWP"
ROW_TIMEOUT = 300
OLD_TIMES = {b"old1975.txt": 170_000_000, b"sub/old2001.txt": 1_000_000_000}


def awkward_tree(outside):
    """[(name, kind, content)] of the awkward tree: kind "file" (bytes), "dir" or "link" (target).
    outside is an absolute directory out of the tree that the absolute link names."""
    odd = [b"q?", b"s*", b"c:", b"p|", b'd"q', b"b\\s", b"line\nend"]
    entries = [
        (b".profile", "file", b"at the top\n"),
        (b"sub/.hidden", "file", b"below\n"),
        (b"sub/deeper/file.txt", "file", b"deep\n"),
        (b"sub/rel-link", "link", b"deeper/file.txt"),
        (b"abs-link", "link", os.fsencode(outside)),
        (b"empty", "dir", None),
        ("žluťoučký kůň.txt".encode(), "file", "UTF-8\n".encode()),
        (b"two words.txt", "file", b"a blank\n"),
        (b"-dash", "file", b"named like an option\n"),
        (b"big.bin", "file", random.Random(1975).randbytes(3 << 20)),
        (b"old1975.txt", "file", b"1975\n"),
        (b"sub/old2001.txt", "file", b"2001\n"),
    ]
    entries += [(name, "file", name + b"\n") for name in odd]
    entries += [(b"odd/" + name, "file", name + b"\n") for name in odd]
    return entries


def without_top_dot_names(entries):
    # Debian's arj loops for ever on a top-level name that begins with a dot, when it adds one and
    # when it unpacks one: no ARJ archive holds one here.
    return [e for e in entries if not e[0].startswith(b".")]


def without_absolute_links(entries):
    # arj refuses to unpack an absolute link, and 7z unpacks one below its target directory: the
    # loss happens in the extract run, where no comparison after it can see it.
    return [e for e in entries if not (e[1] == "link" and e[2].startswith(b"/"))]


def without_names_os2_cannot_hold(entries):
    return [e for e in entries if not any(c in e[0] for c in b'?*:|"\\\n')]


def write_entries(top, entries):
    os.makedirs(top)
    for name, kind, content in entries:
        path = os.path.join(os.fsencode(top), name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if kind == "dir":
            os.makedirs(path, exist_ok=True)
        elif kind == "link":
            os.symlink(content, path)
        else:
            with open(path, "wb") as f:
                f.write(content)
            if name in OLD_TIMES:
                os.utime(path, (OLD_TIMES[name], OLD_TIMES[name]))


def snapshot(top):
    """{name: (kind, content, modification time of a file)} of everything below top, links not
    followed. 7z turns an absolute link target into one below the directory it unpacks into; that
    prefix is taken off."""
    top = os.fsencode(top)
    found = {}
    for folder, dirs, files in os.walk(top):
        for name in dirs + files:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, top)
            if os.path.islink(path):
                target = os.readlink(path)
                if target.startswith(top + b"/"):
                    target = target[len(top):]
                found[rel] = ("link", target, None)
            elif os.path.isdir(path):
                found[rel] = ("dir", None, None)
            else:
                with open(path, "rb") as f:
                    found[rel] = ("file", f.read(), os.stat(path).st_mtime)
    return found


def same_entry(a, b):
    """Same kind and content, and file times within the two seconds of a DOS time."""
    if a is None or b is None or a[:2] != b[:2]:
        return False
    return a[2] is None or abs(a[2] - b[2]) <= 2


def describe_difference(old, new):
    """One line per entry that differs, or "" when the trees are the same."""
    def show(entry):
        if entry is None:
            return "missing"
        kind, content, mtime = entry
        text = kind if content is None else "%s %r" % (kind, content[:40])
        return text if mtime is None else "%s of %d" % (text, mtime)
    return "\n".join("  %r: old %s, new %s" % (name, show(old.get(name)), show(new.get(name)))
                     for name in sorted(set(old) | set(new))
                     if not same_entry(old.get(name), new.get(name)))


# Native packers run in the tree's directory; every one reads the directory itself. GNU cpio reads
# the names from find, separated by NUL bytes, since one holds a line end.
TAR_OPTIONS = {
    "TAR": [], "TAR.GZ": ["-z"], "TGZ": ["-z"], "TAR.BZ2": ["-j"], "TBZ2": ["-j"], "TBZ": ["-j"],
    "TAR.XZ": ["-J"], "TXZ": ["-J"], "TAR.ZST": ["--zstd"], "TZST": ["--zstd"],
    "TAR.LZ4": ["--use-compress-program=lz4"], "TAR.LZMA": ["--lzma"], "TLZ": ["--lzma"],
    "TAR.LZ": ["--lzip"],
}
PACKERS = {
    "ZIP": ["zip", "-q", "-r", "-y"],
    "JAR": ["zip", "-q", "-r", "-y"],
    "7Z": ["7z", "a", "-bd", "-snl"],
    "ARJ": ["arj", "a", "-r", "-y", "-a1"],
    "CPIO": ["sh", "-c", 'find . -mindepth 1 -print0 | cpio -o -0 -H newc --quiet > "$0"'],
}
PACKERS.update({t: ["tar", *options, "-cf"] for t, options in TAR_OPTIONS.items()})
PACKER_PROGRAMS = {"ZIP": ("zip", "unzip"), "JAR": ("zip", "unzip"), "7Z": ("7z",), "ARJ": ("arj",),
                   "CPIO": ("cpio", "bsdtar")}
_COMPRESSORS = {"-z": "gzip", "-j": "bzip2", "-J": "xz", "--zstd": "zstd", "--lzma": "xz",
                "--lzip": "lzip", "--use-compress-program=lz4": "lz4"}
PACKER_PROGRAMS.update({t: ("tar", *(_COMPRESSORS[o] for o in options))
                        for t, options in TAR_OPTIONS.items()})


def pack(archive_type, archive, tree_dir):
    command = PACKERS[archive_type] + [archive]
    if archive_type not in ("ARJ", "CPIO"):
        command.append(".")
    subprocess.run(command, cwd=tree_dir, check=True, stdin=subprocess.DEVNULL, capture_output=True)


def unpack(archive_type, archive, target):
    """What the native unpacker gives in a fresh directory (its status is not looked at: arj
    ends with 1 after a link it would not make, and the comparison shows what is missing)."""
    os.makedirs(target)
    command = {
        "ZIP": ["unzip", "-q", "-^", archive],
        "JAR": ["unzip", "-q", "-^", archive],
        "7Z": ["7z", "x", "-bd", "-y", archive],
        "ARJ": ["arj", "x", "-y", archive],
        "CPIO": ["sh", "-c", 'cpio -i -d -m --quiet < "$0"', archive],
    }.get(archive_type) or ["tar", *TAR_OPTIONS[archive_type], "-xf", archive]
    subprocess.run(command, cwd=target, stdin=subprocess.DEVNULL, capture_output=True)
    return snapshot(target)


def source_tree(archive_type, entries):
    if archive_type == "ARJ":
        return without_absolute_links(without_top_dot_names(entries))
    if archive_type == "7Z":
        return without_absolute_links(entries)
    return entries


# Every ordered pair of ZIP, 7Z and TAR; each compressed TAR to and from ZIP and 7Z; ARJ, which
# the Linux control file only reads, to the others. The compressed variants share tar's code, so
# the rest of their pairs would test nothing new.
CORE = ("ZIP", "7Z", "TAR")
VARIANTS = ("TAR.GZ", "TGZ", "TAR.BZ2", "TAR.XZ")
LINUX_ROWS = [(a, b) for a in CORE for b in CORE if a != b]
LINUX_ROWS += [(v, t) for v in VARIANTS for t in ("ZIP", "7Z")]
LINUX_ROWS += [(t, v) for v in VARIANTS for t in ("ZIP", "7Z")]
LINUX_ROWS += [("ARJ", t) for t in ("ZIP", "7Z", "TAR", "TAR.GZ")]
# The other writable types, each to TAR and from 7Z; TLZ only from, since as the second word it is
# the list switch.
MORE = ("JAR", "TBZ2", "TBZ", "TXZ", "TAR.ZST", "TZST", "TAR.LZ4", "TAR.LZMA", "TLZ", "TAR.LZ", "CPIO")
LINUX_ROWS += [(t, "TAR") for t in MORE] + [("7Z", t) for t in MORE if t != "TLZ"]
# The built-in control file's ARJ add template is arj's own; a top-level dot name would hang it
# (a known fault of arj, not a verdict on the conversion), so its ZIP holds none either.
DEFAULT_ROWS = [("ZIP", "ARJ"), ("ARJ", "ZIP")]


def linux_control_file():
    with open(LINUX_CONTROL_FILE, "rb") as f:
        data = f.read()
    line = b'TMPDIR "%s"' % TEMP_DIR.encode()
    data, count = re.subn(rb'(?im)^TMPDIR "[^"\r\n]*"', lambda _: line, data)
    assert count == 1
    return data


def run_program(box, args, env):
    """(stdout, stderr, status) of the program; on a timeout the whole process group (the
    archivers too) is killed and status is None."""
    proc = subprocess.Popen([box.program, *args], cwd=box.host("C:\\WORK"), env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, start_new_session=True)
    try:
        out, err = proc.communicate(timeout=ROW_TIMEOUT)
        return out, err, proc.returncode
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        out, err = proc.communicate()
        return out, err, None


class OldArchive:
    """An archive that the native packer made of entries in the sandbox's C:\\WORK, with what the
    native unpacker gives from it."""

    def __init__(self, box, stem, archive_type, entries):
        self.box, self.stem, self.name = box, stem, "%s.%s" % (stem, archive_type)
        tree_dir = os.path.join(box.root, "tree-" + self.name)
        write_entries(tree_dir, entries)
        self.path = box.host("C:\\WORK\\" + self.name)
        pack(archive_type, self.path, tree_dir)
        with open(self.path, "rb") as f:
            self.data = f.read()
        self.expected = unpack(archive_type, self.path, os.path.join(box.root, "old-" + self.name))

    def new_path(self, target_type):
        # The old name without its whole type: DATA.TAR.GZ to ZIP is DATA.ZIP.
        return os.path.join(os.path.dirname(self.path), self.stem + "." + target_type)

    def outcome(self, target_type, errors, kept_new=None):
        """"converted" or "passed over" when the archive ended in one of the two allowed ways, else
        what went wrong. kept_new: the bytes of an archive that had the new name before the run,
        which must still be there as they were."""
        new = self.new_path(target_type)
        old_kept = os.path.exists(self.path)
        if kept_new is not None:
            with open(new, "rb") as f:
                if f.read() != kept_new:
                    return "the archive that had the new name %s was changed" % os.path.basename(new)
        if not old_kept:
            if not os.path.exists(new):
                return "%s is gone and no new archive was written" % self.name
            got = unpack(target_type, new, os.path.join(self.box.root, "new-" + self.name))
            difference = describe_difference(self.expected, got)
            if difference:
                return "%s was deleted behind a copy that differs:\n%s" % (self.name, difference)
            return "converted"
        problems = []
        with open(self.path, "rb") as f:
            if f.read() != self.data:
                problems.append("it changed")
        if os.path.exists(new) and kept_new is None:
            problems.append("a new archive was left")
        if self.name.encode() not in errors.upper():
            problems.append("no line on the standard error names it")
        if problems:
            return "%s was kept, but %s" % (self.name, ", ".join(problems))
        return "passed over"


def prepare(box, control):
    """Writes the control file ("linux"; "default" leaves the program to write its built-in one)
    and returns a directory out of the trees for the absolute link to name."""
    if control == "linux":
        box.control_file(linux_control_file())
    outside = os.path.join(box.root, "outside")
    os.makedirs(outside)
    with open(os.path.join(outside, "NOT-IN-THE-TREE"), "wb") as f:
        f.write(b"a link points here\n")
    return outside


def rearchive(box, mask, target_type):
    """(report of the run, its status, its standard error)."""
    out, err, status = run_program(box, (mask, target_type, "-R"), box.env(comspec=DUV2CMD_BIN))
    console = out.decode("latin-1").splitlines()
    report = "exit status %s\nconsole, last lines:\n%s\nstandard error:\n%s" % (
        status, "\n".join(console[-12:]), err.decode("latin-1"))
    return report, status, err


def convert_row(source_type, target_type, control, existing_target=False):
    """Runs one conversion in its own sandbox; returns None when it ended in one of the two
    allowed ways, else what went wrong. existing_target: an archive of the target type already
    has the new archive's name; it must be left as it was and the conversion passed over."""
    with Sandbox() as box:
        outside = prepare(box, control)
        entries = source_tree(source_type, awkward_tree(outside))
        if control == "default":
            entries = without_top_dot_names(entries)
        old = OldArchive(box, "DATA", source_type, entries)
        kept_new = None
        if existing_target:
            other = os.path.join(box.root, "other")
            write_entries(other, [(b"OTHER.TXT", "file", b"another archive's file\n")])
            pack(target_type, old.new_path(target_type), other)
            with open(old.new_path(target_type), "rb") as f:
                kept_new = f.read()

        report, status, errors = rearchive(box, old.name, target_type)
        if status is None:
            return "no end after %d s\n%s" % (ROW_TIMEOUT, report)
        outcome = old.outcome(target_type, errors, kept_new)
        wanted = {"converted": 0, "passed over": 1}.get(outcome)
        if wanted is None:
            return outcome + "\n" + report
        if existing_target and outcome != "passed over":
            return "an existing new name did not pass the archive over\n" + report
        if status != wanted:
            return "%s, but the exit status is %s\n%s" % (outcome, status, report)
        return None


# Wildcard batches of the same awkward trees: each source type in one directory, to one target.
BATCHES = [("linux", t, [a for a in CORE + VARIANTS + ("ARJ",) if a != t]) for t in CORE]
BATCHES.append(("default", "ARJ", ["ZIP"]))


def batch_run(control, target_type, sources, jobs):
    """(what became of each archive, pass-over lines, summary, status, what was left on C:) of one
    wildcard run over an archive of each source type (three of one alone), with DUV2_JOBS=jobs
    (None: unset)."""
    with Sandbox() as box:
        outside = prepare(box, control)
        sources = sources * 3 if len(sources) == 1 else sources
        olds = []
        for i, source_type in enumerate(sources):
            entries = source_tree(source_type, awkward_tree(outside))
            if control == "default":
                entries = without_top_dot_names(entries)
            olds.append(OldArchive(box, "S%d" % i, source_type, entries))
        env = box.env(comspec=DUV2CMD_BIN, extra={} if jobs is None else {"DUV2_JOBS": jobs})
        out, err, status = run_program(box, ("*.*", target_type, "-R"), env)
        lines = err.decode("latin-1").splitlines()
        # Lock files stay, and the logs that the run names.
        logs = [name for name in os.listdir(box.c) if re.match(r"(DUV2)?SWP\.LOG-", name)]
        left = sorted(name for name in os.listdir(box.c)
                      if name not in ["WORK", "TOOLS"] + logs and not name.endswith(".LCK"))
        for name in logs:
            where = re.escape(os.path.join(box.c, name))
            kept = set(re.findall(r"its log is kept: %s/(\S+)" % where, err.decode("latin-1")))
            inside = set(os.listdir(os.path.join(box.c, name)))
            left += sorted(inside - kept) if inside else [name]
        return ([old.outcome(target_type, err) for old in olds],
                sorted(line for line in lines if "was not converted" in line),
                [line for line in lines if re.match(r"duv2: \d+ converted", line)], status, left)


# Permissions. The ordinary modes must come through between every pair of writable types; the
# exotic ones either come through or pass the archive over. Each directory holds a file, so that
# a read-only or sticky directory is one with something in it.
ORDINARY_MODES = [
    (b"readme.txt", "file", 0o644), (b"run.sh", "file", 0o755), (b"bin", "dir", 0o755),
    (b"bin/tool", "file", 0o755), (b"private", "dir", 0o700), (b"private/key", "file", 0o600),
    (b"shared.txt", "file", 0o664),
]
EXOTIC_MODES = [
    (b"setuid", "file", 0o4755), (b"setgid", "file", 0o2755), (b"sticky", "file", 0o1644),
    (b"world.txt", "file", 0o666), (b"read-only.txt", "file", 0o444), (b"tmp", "dir", 0o1777),
    (b"group", "dir", 0o2775), (b"world", "dir", 0o777), (b"read-only", "dir", 0o555),
]
# 7z stores every bit but gives back none of setuid, setgid and sticky, and makes a read-only
# directory its owner's to write. As a target that passes the archive over; as a source the loss
# happens in the extract run itself, where no comparison after it can see it, so no 7Z archive
# here holds such an entry.
LOST_BY_7Z = {b"setuid", b"setgid", b"sticky", b"tmp", b"group", b"read-only"}
WRITABLE = CORE + VARIANTS
MODE_PAIRS = [(a, b) for a in WRITABLE for b in WRITABLE if a != b]
NOBODY = 65534


def with_files_in_dirs(entries):
    """entries, with a file in every directory that holds none."""
    return entries + [(name + b"/in.txt", "file", 0o644) for name, kind, _ in entries
                      if kind == "dir" and not any(e[0].startswith(name + b"/") for e in entries)]


def write_modes(top, entries):
    """Makes entries ([(name, kind, mode)]) below top, each file holding its own name; the modes
    are set deepest first, so that a read-only directory is filled before it is closed."""
    os.makedirs(top)
    top = os.fsencode(top)
    for name, kind, _ in entries:
        path = os.path.join(top, name)
        os.makedirs(path if kind == "dir" else os.path.dirname(path), exist_ok=True)
        if kind == "file":
            with open(path, "wb") as f:
                f.write(name + b"\n")
            os.utime(path, (1_000_000_000, 1_000_000_000))
    for name, _, mode in sorted(entries, key=lambda e: -e[0].count(b"/")):
        os.chmod(os.path.join(top, name), mode)


def modes_below(top):
    """{name: (kind, mode, content)} of every entry below top."""
    top = os.fsencode(top)
    found = {}
    for folder, dirs, files in os.walk(top):
        for name in dirs + files:
            path = os.path.join(folder, name)
            info = os.lstat(path)
            content = None
            if stat.S_ISREG(info.st_mode):
                with open(path, "rb") as f:
                    content = f.read()
            found[os.path.relpath(path, top)] = (
                "dir" if stat.S_ISDIR(info.st_mode) else "file", stat.S_IMODE(info.st_mode), content)
    return found


def exact_unpack(archive_type, archive, target):
    """What the archive holds, every permission bit as stored: tar -p and unzip -K ignore the
    umask, 7z applies it, so all run with none."""
    os.makedirs(target)
    command = {"ZIP": ["unzip", "-q", "-K", archive],
               "7Z": ["7z", "x", "-bd", "-y", archive]}.get(archive_type, ["tar", "-xpf", archive])
    subprocess.run(command, cwd=target, stdin=subprocess.DEVNULL, capture_output=True, umask=0,
                   check=True)
    return modes_below(target)


def as_ordinary_user(box):
    """(argv prefix, PATH) for a run as an ordinary user: as is when not root, else as user 65534,
    who then owns the whole sandbox. The program's command processor is copied into it, so that
    the user need not reach the build tree."""
    comspec = box.host("C:\\TOOLS\\duv2cmd")
    copy_program(DUV2CMD_BIN, comspec)
    if os.geteuid() != 0:
        return [], comspec
    for folder, dirs, files in os.walk(box.root):
        for name in dirs + files:
            os.chown(os.path.join(folder, name), NOBODY, NOBODY, follow_symlinks=False)
    os.chown(box.root, NOBODY, NOBODY)
    return ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"], comspec


def mode_row(source_type, target_type, entries, umask):
    """Converts an archive of entries as an ordinary user under umask; returns None when it ended
    as it must, else what went wrong: converted with every mode as written, or, when the target
    type loses a bit the tree holds, passed over with the old archive as it was and only the
    entries whose bits are lost named."""
    lost = {e[0] for e in entries if e[0] in LOST_BY_7Z} if target_type == "7Z" else set()
    with Sandbox() as box:
        box.control_file(linux_control_file())
        tree = os.path.join(box.root, "tree")
        write_modes(tree, entries)
        written = modes_below(tree)
        old = box.host("C:\\WORK\\DATA." + source_type)
        pack(source_type, old, tree)
        with open(old, "rb") as f:
            old_data = f.read()
        prefix, comspec = as_ordinary_user(box)
        env = box.env(comspec=comspec, extra={"PATH": "/usr/bin:/bin"})
        proc = subprocess.run(prefix + [box.program, "DATA." + source_type, target_type, "-R"],
                              cwd=box.host("C:\\WORK"), env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=ROW_TIMEOUT, umask=umask)
        report = "exit status %d\n%s%s" % (proc.returncode, proc.stdout.decode("latin-1"),
                                           proc.stderr.decode("latin-1"))
        # The old name without its whole type: DATA.TAR.GZ to ZIP is DATA.ZIP.
        new = box.host("C:\\WORK\\DATA." + target_type)
        if source_type == "7Z":
            # 7z applies the umask to the modes it unpacks, in the conversion's extract run as in
            # the user's own: the new archive holds what the user's 7z gives.
            written = {n: (k, m & ~umask, c) for n, (k, m, c) in written.items()}
        if not lost:
            if proc.returncode != 0 or os.path.exists(old):
                return "not converted\n" + report
            got = exact_unpack(target_type, new, os.path.join(box.root, "new"))
            differing = sorted(n for n in set(got) | set(written) if got.get(n) != written.get(n))
            if differing:
                def show(entry):
                    return "missing" if entry is None else "%s %04o" % entry[:2]
                return "converted, but these differ: %s\n%s" % (
                    ", ".join("%r %s became %s" % (n, show(written.get(n)), show(got.get(n)))
                              for n in differing), report)
            return None
        with open(old, "rb") as f:
            kept = f.read() == old_data
        named = set(re.findall(rb"permissions differ \(\d+ became \d+\): ([^;/]+)/?[;\n]",
                               proc.stderr))
        if proc.returncode != 1 or not kept or os.path.exists(new) or not named or not named <= lost:
            return "not passed over for %s alone\n%s" % (sorted(lost), report)
        return None


class VerifiedRearchiveTest(unittest.TestCase):
    def setUp(self):
        if not DUV2_BIN or not DUV2CMD_BIN:
            self.skipTest("DUV2_BIN or DUV2CMD_BIN is not set: run through ctest")

    def run_rows(self, rows, control, existing_target=False):
        needed = {p for row in rows for t in row for p in PACKER_PROGRAMS[t]} | {"unzip"}
        missing = sorted(p for p in needed if not have(p))
        if missing:
            self.skipTest("needs " + ", ".join(missing))
        workers = max(2, min(len(rows), os.cpu_count() or 2))
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            results = list(pool.map(lambda row: convert_row(row[0], row[1], control, existing_target),
                                    rows))
        for (source_type, target_type), problem in zip(rows, results):
            with self.subTest("%s to %s" % (source_type, target_type)):
                if problem:
                    self.fail(problem)

    def test_batches_with_four_jobs_end_as_sequential_batches(self):
        needed = {p for _, t, sources in BATCHES for k in sources + [t] for p in PACKER_PROGRAMS[k]}
        missing = sorted(p for p in needed | {"unzip"} if not have(p))
        if missing:
            self.skipTest("needs " + ", ".join(missing))
        runs = [(batch, jobs) for batch in BATCHES for jobs in (None, "4")]
        with concurrent.futures.ThreadPoolExecutor(len(runs)) as pool:
            results = list(pool.map(lambda run: batch_run(*run[0], run[1]), runs))
        for i, (control, target_type, _) in enumerate(BATCHES):
            sequential, parallel = results[2 * i], results[2 * i + 1]
            with self.subTest("%s, to %s" % (control, target_type)):
                for outcome in sequential[0] + parallel[0]:
                    self.assertIn(outcome, ("converted", "passed over"))
                self.assertEqual(parallel[:4], sequential[:4])
                self.assertEqual(parallel[4], [])

    def test_linux_control_file_pairs(self):
        self.run_rows(LINUX_ROWS, "linux")

    def test_permissions_come_through_or_pass_the_archive_over(self):
        missing = sorted({p for t in WRITABLE for p in PACKER_PROGRAMS[t] if not have(p)})
        if missing:
            self.skipTest("needs " + ", ".join(missing))
        if os.geteuid() == 0 and not have("setpriv"):
            self.skipTest("needs setpriv to run as an ordinary user")
        ordinary = ORDINARY_MODES
        rows = []
        for source_type, target_type in MODE_PAIRS:
            # With a umask of 077 an extractor that applies it would take every group and other
            # bit; with 022 the group's write.
            rows.append((source_type, target_type, with_files_in_dirs(ordinary), 0o077))
            exotic = [e for e in EXOTIC_MODES if source_type != "7Z" or e[0] not in LOST_BY_7Z]
            kept = [e for e in exotic if target_type != "7Z" or e[0] not in LOST_BY_7Z]
            rows.append((source_type, target_type, with_files_in_dirs(ordinary + kept), 0o022))
            if len(kept) < len(exotic):
                rows.append((source_type, target_type, with_files_in_dirs(ordinary + exotic),
                             0o022))
        workers = max(2, min(8, os.cpu_count() or 2))
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            results = list(pool.map(lambda row: mode_row(*row), rows))
        for (source_type, target_type, entries, umask), problem in zip(rows, results):
            with self.subTest("%s to %s, umask %03o, %d entries" % (
                    source_type, target_type, umask, len(entries))):
                if problem:
                    self.fail(problem)

    def test_an_absolute_link_that_7z_rewrites_passes_the_archive_over(self):
        # 7z unpacks an absolute link as one that points into the directory it unpacks to; packed
        # again, the new archive would point into the temporary directory.
        if not have("7z"):
            self.skipTest("needs 7z")
        with Sandbox() as box:
            outside = prepare(box, "linux")
            entries = [(b"abs", "link", outside.encode()), (b"f.txt", "file", b"f\n")]
            old = OldArchive(box, "DATA", "7Z", entries)
            _, status, errors = rearchive(box, old.name, "ZIP")
            self.assertEqual(old.outcome("ZIP", errors), "passed over")
            self.assertEqual(status, 1)
            # The archive's own inventory holds the target as stored, so the extract run is caught.
            self.assertIn(b"its extract run does not give all it holds: link target differs: abs",
                          errors)

    def test_a_debian_package_tree_goes_to_7z_and_back(self):
        # A package's relative links climb inside the tree (usr/lib/man-db/man -> ../../bin/man);
        # a link that climbs out of it is still refused, and its archive passed over.
        for program in ("7z", "tar", "dpkg-deb"):
            if not have(program):
                self.skipTest("needs " + program)
        package = [
            (b"DEBIAN/control", "file", b"Package: sample\nVersion: 1\nArchitecture: all\n"
             b"Maintainer: nobody <nobody@localhost>\nDescription: a sample\n"),
            (b"usr/bin/man", "file", b"the program\n"),
            (b"usr/lib/man-db/man", "link", b"../../bin/man"),
            (b"usr/share/doc/sample/changelog", "link", b"../../../bin/man"),
            (b"usr/share/man/man1/apropos.1", "link", b"whatis.1"),
            (b"usr/share/man/man1/whatis.1", "file", b"a page\n"),
        ]
        for outside in (False, True):
            with self.subTest(outside=outside), Sandbox() as box:
                prepare(box, "linux")
                entries = package + ([(b"usr/escape", "link", b"../../outside")] if outside else [])
                source = os.path.join(box.root, "package")
                write_entries(source, entries)
                deb = os.path.join(box.root, "sample.deb")
                subprocess.run(["dpkg-deb", "--root-owner-group", "-b", source, deb], check=True,
                               capture_output=True)
                tree = os.path.join(box.root, "tree")
                subprocess.run(["dpkg-deb", "-x", deb, tree], check=True, capture_output=True)
                old = os.path.join(box.host("C:\\WORK"), "B.TAR")
                pack("TAR", old, tree)
                report, status, errors = rearchive(box, "B.TAR", "7Z")
                if outside:
                    self.assertEqual(status, 1, report)
                    self.assertIn(b"its check extract run ended with status 2", errors)
                    continue
                self.assertEqual(status, 0, report)
                out, err, status = run_program(box, ("B.7Z", "C:\\OUT"), box.env(comspec=DUV2CMD_BIN))
                self.assertEqual(status, 0, (out + err).decode("latin-1"))
                self.assertEqual(snapshot(box.host("C:\\OUT")), snapshot(tree))
                report, status, _ = rearchive(box, "B.7Z", "TAR")
                self.assertEqual(status, 0, report)
                self.assertEqual(unpack("TAR", box.host("C:\\WORK\\B.TAR"), os.path.join(box.root, "back")),
                                 snapshot(tree))

    def test_default_control_file_zip_and_arj(self):
        self.run_rows(DEFAULT_ROWS, "default")

    def test_an_archive_that_has_the_new_name_is_left_alone(self):
        # zip and 7z would add to it, tar would replace it.
        self.run_rows([("TAR", "ZIP"), ("ZIP", "7Z"), ("ZIP", "TAR")], "linux", existing_target=True)

    def test_a_wildcard_run_goes_on_past_an_archive_it_passes_over(self):
        # The built-in ZIP to ARJ conversion keeps plain files, but follows links: of two plain
        # archives and one with links, the plain ones are converted whatever the order, and the
        # run ends with exit status 1 once it has seen them all.
        for program in ("zip", "unzip", "arj"):
            if not have(program):
                self.skipTest("needs " + program)
        plain = [(b"README.TXT", "file", b"plain\n"), (b"DOCS/LIST.TXT", "file", b"line\n" * 500)]
        with Sandbox() as box:
            outside = prepare(box, "default")
            olds = [OldArchive(box, "A", "ZIP", plain),
                    OldArchive(box, "B", "ZIP", without_names_os2_cannot_hold(
                        without_top_dot_names(awkward_tree(outside)))),
                    OldArchive(box, "C", "ZIP", plain)]
            report, status, errors = rearchive(box, "*.ZIP", "ARJ")
            outcomes = [old.outcome("ARJ", errors) for old in olds]
            self.assertEqual(outcomes, ["converted", "passed over", "converted"],
                             "\n".join(outcomes) + "\n" + report)
            self.assertEqual(status, 1, report)

    def test_a_disk_that_cannot_flush_keeps_every_old_archive(self):
        # Whether the new archive reached the disk only the flush can tell: when it fails, the old
        # archive stays, one at a time and with jobs alike.
        for program in ("zip", "unzip", "tar"):
            if not have(program):
                self.skipTest("needs " + program)
        failing_flush = os.path.join(PROGRAMS_DIR, "failing_flush")
        plain = [(b"README.TXT", "file", b"plain\n"), (b"DOCS/LIST.TXT", "file", b"line\n" * 500)]
        for jobs in (None, "2"):
            with self.subTest(jobs=jobs), Sandbox() as box:
                prepare(box, "linux")
                olds = [OldArchive(box, name, "ZIP", plain) for name in ("A", "B", "C")]
                env = box.env(comspec=DUV2CMD_BIN, extra={} if jobs is None else {"DUV2_JOBS": jobs})
                proc = subprocess.run([failing_flush, box.program, "*.ZIP", "TAR", "-R"],
                                      cwd=box.host("C:\\WORK"), env=env, stdin=subprocess.DEVNULL,
                                      capture_output=True, timeout=ROW_TIMEOUT)
                if proc.returncode == 77:
                    self.skipTest("no seccomp filter: " + proc.stderr.decode("latin-1"))
                self.assertEqual([old.outcome("TAR", proc.stderr) for old in olds],
                                 ["passed over"] * 3, proc.stderr)
                self.assertEqual(proc.returncode, 1, proc.stderr)
                self.assertEqual(len(re.findall(rb"\.TAR could not be flushed to the disk \(error \d+\)",
                                                proc.stderr)), 3, proc.stderr)

    def test_the_temporary_directory_is_gone_for_the_next_run(self):
        # What the clean-up after a conversion leaves in the temporary directory, such as a name
        # that OS/2 could not hold, makes every later run pass its archives over.
        with Sandbox() as box:
            outside = prepare(box, "linux")
            # libarchive reads a backslash in a ZIP member's name as a separator, unzip as a byte
            # of the name: such an archive is passed over, and would test nothing here.
            tree = [e for e in awkward_tree(outside) if b"\\" not in e[0]]
            first = OldArchive(box, "FIRST", "ZIP", tree)
            report, status, errors = rearchive(box, first.name, "TAR")
            self.assertEqual((first.outcome("TAR", errors), status), ("converted", 0), report)
            left = []
            for folder, dirs, files in os.walk(os.fsencode(box.host(TEMP_DIR))):
                left += [os.path.join(folder, name) for name in dirs + files]
            self.assertFalse(os.path.lexists(box.host(TEMP_DIR)), "left behind: %r" % left)

            second = OldArchive(box, "SECOND", "ZIP", [(b"README.TXT", "file", b"plain\n")])
            report, status, errors = rearchive(box, second.name, "TAR")
            self.assertEqual((second.outcome("TAR", errors), status), ("converted", 0), report)


    def test_a_directory_reached_through_a_link_converts(self):
        # Its flush must reach the directory the link leads to, which holds the new name: a home's
        # Downloads is often such a link. One archive named through the link, and a wildcard
        # run of two on two jobs.
        missing = sorted(p for p in ("zip", "unzip", "tar") if not have(p))
        if missing:
            self.skipTest("needs " + ", ".join(missing))
        with Sandbox() as box:
            prepare(box, "linux")
            real = os.path.join(box.root, "elsewhere")
            os.makedirs(real)
            os.symlink(real, box.host("C:\\WORK\\LINKED"))
            for name in ("ONE.ZIP", "TWO.ZIP", "THREE.ZIP"):
                with zipfile.ZipFile(os.path.join(real, name), "w") as archive:
                    archive.writestr("README.TXT", name)
            for args, jobs, converted in ((("LINKED\\ONE.ZIP", "TAR", "-R"), None, ["ONE"]),
                                          (("LINKED\\T*.ZIP", "TAR", "-R"), "2", ["THREE", "TWO"])):
                with self.subTest(args[0]):
                    env = box.env(comspec=DUV2CMD_BIN, extra={"DUV2_JOBS": jobs} if jobs else {})
                    _, err, status = run_program(box, args, env)
                    self.assertEqual(status, 0, err)
                    for stem in converted:
                        self.assertFalse(os.path.lexists(os.path.join(real, stem + ".ZIP")), err)
                        self.assertEqual(tar_members(os.path.join(real, stem + ".TAR")),
                                         {"README.TXT": stem.encode() + b".ZIP"}, err)

    def test_what_the_add_run_leaves_in_the_temporary_directory_goes_too(self):
        # The clean-up removes the names the proof listed; a packer that leaves files of its own in
        # its directory once it has packed (after that listing) must not leave them behind.
        missing = sorted(p for p in ("zip", "unzip", "tar") if not have(p))
        if missing:
            self.skipTest("needs " + ", ".join(missing))
        with Sandbox() as box:
            outside = prepare(box, "linux")
            tree = [e for e in awkward_tree(outside) if b"\\" not in e[0]]
            old = OldArchive(box, "DATA", "ZIP", tree)
            wrappers = os.path.join(box.root, "wrappers")
            os.makedirs(wrappers)
            with open(os.path.join(wrappers, "tar"), "w") as f:
                f.write('#!/bin/sh\n%s "$@" || exit $?\n'
                        'case " $* " in *" -cf "*) echo left > left.tmp; mkdir -p sub/left.d/in;'
                        ' echo left > sub/left.d/in/file; echo left > sub/deeper/left.tmp;; esac\n'
                        % subprocess.run(["sh", "-c", "command -v tar"], check=True,
                                         capture_output=True, text=True).stdout.strip())
            os.chmod(os.path.join(wrappers, "tar"), 0o755)
            env = box.env(comspec=DUV2CMD_BIN,
                          extra={"PATH": wrappers + ":" + os.environ.get("PATH", "/usr/bin:/bin")})
            out, err, status = run_program(box, ("DATA.ZIP", "TAR", "-R"), env)
            self.assertEqual((old.outcome("TAR", err), status), ("converted", 0), err)
            for work_dir in (TEMP_DIR, TEMP_DIR + ".CHK"):
                left = []
                for folder, dirs, files in os.walk(os.fsencode(box.host(work_dir))):
                    left += [os.path.join(folder, name) for name in dirs + files]
                self.assertFalse(os.path.lexists(box.host(work_dir)), "left behind: %r" % left)
            self.assertTrue(os.path.exists(os.path.join(outside, "NOT-IN-THE-TREE")))


if __name__ == "__main__":
    unittest.main()
