"""The installed program: the layout that `cmake --install` gives and the Debian package that CPack
makes, each run from where it was put, the package as an ordinary user."""

import os
import shutil
import subprocess
import tempfile
import unittest

from duv2test import SOURCE_DIR, have, skip_unless

BUILD_DIR = os.environ.get("DUV2_BUILD_DIR", "")
NOBODY = 65534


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


def default_control_file():
    with open(os.path.join(BUILD_DIR, "default-control-file", "DUV2.CTL"), "rb") as f:
        return f.read()


class Scratch:
    """A temporary directory that an ordinary user may read, always removed."""

    def __init__(self, test):
        self.path = tempfile.mkdtemp(prefix="duv2-package-")
        os.chmod(self.path, 0o755)
        test.addCleanup(shutil.rmtree, self.path, True)

    def join(self, *parts):
        return os.path.join(self.path, *parts)


def run(argv, cwd, env, as_nobody=False):
    if as_nobody:
        argv = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups", *argv]
    base = {"PATH": "/usr/bin:/bin", "LC_ALL": "C"}
    for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if key in os.environ:
            base[key] = os.environ[key]
    base.update(env)
    return subprocess.run(argv, cwd=cwd, env=base, stdin=subprocess.DEVNULL, capture_output=True,
                          start_new_session=True, timeout=120)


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
        for page in ("duv2.1", "duv2cmd.1"):
            self.assertTrue(os.path.isfile(os.path.join(prefix, "share", "man", "man1", page)))
        self.assertTrue(os.path.isfile(
            os.path.join(prefix, "share", "doc", "duv2", "examples", "linux", "DUV2.CTL")))
        control = os.path.join(prefix, "lib", "duv2", "DUV2.CTL")
        self.assertFalse(os.path.islink(control))
        with open(control, "rb") as f:
            self.assertEqual(f.read(), default_control_file())

        # Started through the link, the program reads the control file in lib/duv2/ and writes
        # nothing into bin/.
        proc = run([os.path.join(prefix, "bin", "duv2")], prefix, {})
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertIn(b"Uporaba: DUV file.ext dir/arc [stikala]", proc.stdout)
        self.assertEqual(sorted(os.listdir(os.path.join(prefix, "bin"))), ["duv2", "duv2cmd"])


@unittest.skipUnless(BUILD_DIR, "DUV2_BUILD_DIR is not set: run through ctest")
@skip_unless("cpack", "dpkg-deb")
class DebianPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="duv2-cpack-")
        os.chmod(cls.work, 0o755)
        proc = subprocess.run(
            ["cpack", "-G", "DEB", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"),
             "-B", cls.work], cwd=cls.work, capture_output=True)
        if proc.returncode != 0:
            shutil.rmtree(cls.work, True)
            raise AssertionError("cpack failed:\n%s%s" % (proc.stdout.decode(), proc.stderr.decode()))
        cls.deb = os.path.join(cls.work, "duv2.deb")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, True)

    def test_package_holds_programs_pages_and_the_control_file_as_configuration(self):
        self.assertEqual(file_list(self.deb), {
            "./etc/duv2/DUV2.CTL": None,
            "./usr/bin/duv2": "../lib/duv2/duv2",
            "./usr/bin/duv2cmd": None,
            "./usr/lib/duv2/duv2": None,
            "./usr/lib/duv2/DUV2.CTL": "../../../etc/duv2/DUV2.CTL",
            "./usr/share/man/man1/duv2.1": None,
            "./usr/share/man/man1/duv2cmd.1": None,
            "./usr/share/doc/duv2/examples/linux/DUV2.CTL": None,
        })
        conffiles = subprocess.run(["dpkg-deb", "--info", self.deb, "conffiles"],
                                   capture_output=True, check=True).stdout
        self.assertEqual(conffiles.split(), [b"/etc/duv2/DUV2.CTL"])
        fields = subprocess.run(["dpkg-deb", "--field", self.deb, "Package", "Version"],
                                capture_output=True, check=True).stdout.decode()
        self.assertEqual(fields.split(), ["Package:", "duv2", "Version:", "1.02"])

    @unittest.skipUnless(os.geteuid() == 0, "running as an ordinary user needs root to switch to it")
    @skip_unless("setpriv")
    def test_unpacked_package_runs_for_an_ordinary_user(self):
        scratch = Scratch(self)
        root = scratch.join("root")
        subprocess.run(["dpkg", "-x", self.deb, root], check=True)
        with open(os.path.join(root, "etc", "duv2", "DUV2.CTL"), "rb") as f:
            self.assertEqual(f.read(), default_control_file())
        program = os.path.join(root, "usr", "bin", "duv2")
        home = scratch.join("home")
        os.mkdir(home)
        os.chown(home, NOBODY, NOBODY)

        # The user cannot write the program's directory, so the program must find its control file
        # through the link into etc/ (a missing one would end in a run-time error on writing).
        proc = run([program], home, {}, as_nobody=True)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertIn(b"Uporaba: DUV file.ext dir/arc [stikala]", proc.stdout)
        self.assertFalse(proc.stderr)

        if not (have("zip") and have("unzip")):
            self.skipTest("needs zip and unzip for an archive")
        data = os.path.join(home, "data")
        os.mkdir(data)
        with open(os.path.join(data, "NOTE.TXT"), "w") as f:
            f.write("kept\n")
        subprocess.run(["zip", "-qr", "../DATA.ZIP", "."], cwd=data, check=True)
        shutil.rmtree(data)
        subprocess.run(["chown", "-R", "%d:%d" % (NOBODY, NOBODY), home], check=True)
        # What an ordinary user sets: COMSPEC names duv2cmd, and drive C: is a directory of the
        # user's own, so that the temporary directory C:\DUV2SWP can be made; Z: holds the rest
        # of the host, the program included.
        env = {"COMSPEC": os.path.join(root, "usr", "bin", "duv2cmd"),
               "DUV2_DRIVES": "C=%s;Z=/" % home}
        proc = run([program, "DATA.ZIP", "-T"], home, env, as_nobody=True)
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
        self.assertIn(b"No errors detected", proc.stdout)

        proc = run([program, "DATA.ZIP", "ZIP", "-R"], home, env, as_nobody=True)
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
        self.assertFalse(os.path.exists(os.path.join(home, "DUV2SWP")))
        listing = subprocess.run(["unzip", "-Z1", os.path.join(home, "DATA.ZIP")],
                                 capture_output=True, check=True).stdout
        self.assertEqual(listing.split(), [b"NOTE.TXT"])


if __name__ == "__main__":
    unittest.main()
