"""A conversion in a directory that another user may write to: user A converts a.zip to TAR in a
shared directory while user B plants a directory or a link at the unproven name beside it, before
the run or over and over during it (also against a run as root). Two real users are made for the
test. In every row B's files are untouched, and A's data is either converted and A's own, or byte
for byte as it was; nothing of the runner's elsewhere (~/docs/a.TAR, the only copy) is written."""

import os
import pwd
import shutil
import subprocess
import time
import unittest
import zipfile

from duv2test import DUV2_BIN, DUV2CMD_BIN, Sandbox, have, tar_members
from test_verified_rearchive import linux_control_file

USERS = ("duv2t27a", "duv2t27b")
GROUP = "duv2t27g"
FILES = {"a.txt": b"alpha\n", "sub/b.txt": b"beta\n"}
DOCS_ARCHIVE = b"the only copy of A's own a.TAR"


def as_user(name):
    user = pwd.getpwnam(name)
    return ["setpriv", "--reuid=%d" % user.pw_uid, "--regid=%d" % user.pw_gid, "--init-groups"]


def snapshot(top):
    """{relative path: (kind, owner, bytes or link target)} of everything below top."""
    found = {}
    for dirpath, dirs, files in os.walk(top):
        for name in dirs + files:
            path = os.path.join(dirpath, name)
            info = os.lstat(path)
            if os.path.islink(path):
                what = ("link", info.st_uid, os.readlink(path))
            elif os.path.isdir(path):
                what = ("dir", info.st_uid, oct(info.st_mode))
            else:
                with open(path, "rb") as f:
                    what = ("file", info.st_uid, f.read())
            found[os.path.relpath(path, top)] = what
    return found


class SharedDirectoryTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not DUV2_BIN or not DUV2CMD_BIN:
            raise unittest.SkipTest("DUV2_BIN or DUV2CMD_BIN is not set: run through ctest")
        if os.geteuid() != 0:
            raise unittest.SkipTest("making two users needs root")
        for program in ("useradd", "userdel", "groupadd", "groupdel", "setpriv", "tar", "zip",
                        "unzip"):
            if not have(program):
                raise unittest.SkipTest("needs " + program)
        cls.made = []
        # What a run of this test that was killed left.
        for user in USERS:
            subprocess.run(["userdel", user], capture_output=True)
        subprocess.run(["groupdel", GROUP], capture_output=True)
        try:
            subprocess.run(["groupadd", GROUP], check=True, capture_output=True)
            cls.made.append(("groupdel", GROUP))
            for user in USERS:
                subprocess.run(["useradd", "-M", "-N", "-g", GROUP, "-s", "/bin/sh", user],
                               check=True, capture_output=True)
                cls.made.insert(0, ("userdel", user))
        except subprocess.CalledProcessError as error:
            cls.tearDownClass()
            raise unittest.SkipTest("the test users cannot be made: %s" % error.stderr.decode())

    @classmethod
    def tearDownClass(cls):
        for command, name in getattr(cls, "made", []):
            subprocess.run([command, name], capture_output=True)

    def setUp(self):
        box = self.box = Sandbox()
        self.addCleanup(box.close)
        self.a, self.b = (pwd.getpwnam(user) for user in USERS)
        control = linux_control_file().replace(b'TMPDIR "C:\\SWP"', b'TMPDIR "H:\\SWP"')
        box.control_file(control)
        shutil.copy2(DUV2CMD_BIN, box.host("C:\\TOOLS"))
        self.comspec = os.path.join(box.host("C:\\TOOLS"), os.path.basename(DUV2CMD_BIN))
        self.home = os.path.join(box.root, "home-a")
        self.docs = os.path.join(self.home, "docs")
        os.makedirs(self.docs)
        with open(os.path.join(self.docs, "a.TAR"), "wb") as f:
            f.write(DOCS_ARCHIVE)
        for path in (self.home, self.docs, os.path.join(self.docs, "a.TAR")):
            os.chown(path, self.a.pw_uid, self.a.pw_gid)
        os.chmod(self.home, 0o755)
        os.chmod(self.docs, 0o775)
        # A directory of root's, for the runs as root.
        self.root_home = os.path.join(box.root, "home-root")
        self.root_docs = os.path.join(self.root_home, "docs")
        os.makedirs(self.root_docs)
        with open(os.path.join(self.root_docs, "a.TAR"), "wb") as f:
            f.write(DOCS_ARCHIVE)
        self.shared = box.host("C:\\WORK")

    def share(self, mode):
        os.chown(self.shared, 0, self.a.pw_gid)
        os.chmod(self.shared, mode)

    def make_archive(self):
        path = os.path.join(self.shared, "a.zip")
        with zipfile.ZipFile(path, "w") as archive:
            for name, data in FILES.items():
                archive.writestr(name, data)
        os.chown(path, self.a.pw_uid, self.a.pw_gid)
        with open(path, "rb") as f:
            return f.read()

    def as_b(self, script):
        return subprocess.Popen(as_user(USERS[1]) + ["sh", "-c", script], cwd=self.shared,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)

    def run_a(self, as_root=False):
        """A's run, or with as_root the same run by root, with a home of its own."""
        box = self.box
        home = self.root_home if as_root else self.home
        env = box.env(comspec=self.comspec, drives="C=%s;H=%s;Z=/" % (box.c, home))
        user = [] if as_root else as_user(USERS[0])
        proc = subprocess.run(user + [self.box.program, "a.zip", "TAR", "-R"],
                              cwd=self.shared, env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=300, start_new_session=True)
        return proc.stderr, proc.returncode

    def assertAsOwnOrAsItWas(self, data, err, status, as_root=False):
        archive = os.path.join(self.shared, "a.zip")
        converted = os.path.join(self.shared, "a.TAR")
        if status == 0:
            self.assertFalse(os.path.exists(archive), err)
            self.assertEqual(os.lstat(converted).st_uid, 0 if as_root else self.a.pw_uid)
            self.assertEqual(tar_members(converted), FILES)
        else:
            with open(archive, "rb") as f:
                self.assertEqual(f.read(), data, err)
            self.assertFalse(os.path.lexists(converted), err)
        for docs in (self.docs, self.root_docs):
            with open(os.path.join(docs, "a.TAR"), "rb") as f:
                self.assertEqual(f.read(), DOCS_ARCHIVE, err)
            self.assertEqual(sorted(os.listdir(docs)), ["a.TAR"], err)

    def test_what_another_user_plants_is_never_used(self):
        unproven = ".a.zip.duv2"
        rows = [
            # (what B does first, mode of the shared directory, what the pass-over says)
            ("mkdir -m 0777 %s && echo mine > %s/b.txt" % (unproven, unproven), 0o1777,
             b"duv2: a.zip was not converted: .a.zip.duv2 beside it is not this program's"),
            ("ln -s %s %s" % (self.docs, unproven), 0o2775,
             b"duv2: a.zip was not converted: .a.zip.duv2 beside it is not this program's"),
        ]
        for plant, mode, reason in rows:
            with self.subTest(plant=plant):
                self.empty_shared()
                self.share(mode)
                data = self.make_archive()
                self.assertEqual(self.as_b(plant).wait(timeout=30), 0)
                planted = snapshot(self.shared)
                del planted["a.zip"]
                err, status = self.run_a()
                self.assertEqual(status, 1, err)
                self.assertIn(reason, err)
                self.assertAsOwnOrAsItWas(data, err, status)
                after = snapshot(self.shared)
                del after["a.zip"]
                self.assertEqual(after, planted)

    def test_a_link_planted_over_and_over_during_the_run_leads_nowhere(self):
        # In a directory that B may write to and that is not sticky, B can rename the runner's
        # unproven directory away at any moment and put a link to the runner's docs in its place:
        # A's ~/docs, or for a run as root a directory of root's.
        self.share(0o2775)
        for as_root in (False, True):
            docs = self.root_docs if as_root else self.docs
            loop = ("while :; do mv -T .a.zip.duv2 .moved.$$.$(date +%%N) 2>/dev/null; "
                    "ln -s %s .a.zip.duv2 2>/dev/null; done" % docs)
            for attempt in range(5):
                with self.subTest(as_root=as_root, attempt=attempt):
                    self.empty_shared()
                    data = self.make_archive()
                    b = self.as_b(loop)
                    try:
                        time.sleep(0.05)
                        err, status = self.run_a(as_root)
                    finally:
                        os.killpg(b.pid, 9)
                        b.wait()
                    self.assertIn(status, (0, 1), err)
                    self.assertAsOwnOrAsItWas(data, err, status, as_root)

    def test_a_leftover_of_the_users_own_is_removed_only_when_it_holds_nothing_else(self):
        self.share(0o1777)
        unproven = os.path.join(self.shared, ".a.zip.duv2")
        for keep in (False, True):
            with self.subTest(keep=keep):
                self.empty_shared()
                data = self.make_archive()
                info = os.stat(os.path.join(self.shared, "a.zip"))
                # What a run that was killed in its add run leaves.
                os.mkdir(unproven, 0o700)
                with open(os.path.join(unproven, ".duv2-unproven"), "w") as f:
                    f.write("duv2 unproven directory of user %d for archive %d:%d inner -\n"
                            % (self.a.pw_uid, info.st_dev, info.st_ino))
                with open(os.path.join(unproven, "a.TAR"), "wb") as f:
                    f.write(b"half an archive")
                if keep:
                    os.makedirs(os.path.join(unproven, "keep"))
                    with open(os.path.join(unproven, "keep", "mine.txt"), "wb") as f:
                        f.write(b"mine")
                subprocess.run(["chown", "-R", "%d:%d" % (self.a.pw_uid, self.a.pw_gid), unproven],
                               check=True)
                err, status = self.run_a()
                self.assertAsOwnOrAsItWas(data, err, status)
                if keep:
                    self.assertEqual(status, 1, err)
                    self.assertIn(b".a.zip.duv2 beside it holds keep, which this program did not "
                                  b"write there; nothing in it was deleted", err)
                    with open(os.path.join(unproven, "keep", "mine.txt"), "rb") as f:
                        self.assertEqual(f.read(), b"mine")
                else:
                    self.assertEqual(status, 0, err)
                    self.assertFalse(os.path.lexists(unproven))

    def test_another_users_archive_in_a_sticky_directory_reached_through_a_link(self):
        # The sticky bit is the directory's, not the link's: B's archive, which A may read and
        # write but not delete, is passed over before any work, and nothing is written beside it.
        self.share(0o1777)
        data = self.make_archive()
        archive = os.path.join(self.shared, "a.zip")
        os.chown(archive, self.b.pw_uid, self.b.pw_gid)
        os.chmod(archive, 0o666)
        os.symlink(self.shared, os.path.join(self.home, "shared"))
        env = self.box.env(comspec=self.comspec,
                           drives="C=%s;H=%s;Z=/" % (self.box.c, self.home))
        proc = subprocess.run(as_user(USERS[0]) + [self.box.program, "shared/a.zip", "TAR", "-R"],
                              cwd=self.home, env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=300, start_new_session=True)
        self.assertEqual(proc.returncode, 1, proc.stderr)
        self.assertIn(b"duv2: shared/a.zip was not converted: it could not be deleted afterwards: "
                      b"its directory is sticky and the file is another user's", proc.stderr)
        self.assertEqual(sorted(os.listdir(self.shared)), ["a.zip"])
        with open(archive, "rb") as f:
            self.assertEqual(f.read(), data)

    def empty_shared(self):
        """Empties the shared directory for the next row."""
        for name in os.listdir(self.shared):
            path = os.path.join(self.shared, name)
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path)
            else:
                os.unlink(path)


if __name__ == "__main__":
    unittest.main()
