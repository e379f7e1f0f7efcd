"""Extract, test and list one archive, end to end with the built program and a fake command
processor that records each command text and its current directory: the archiver lookup, the
filled templates, where the archiver runs, and the failure reports with their exit statuses."""

import os
import shutil
import unittest

from duv2test import SandboxTest

MSG03_DEFAULT = b"Napaka: arhiver %s ni definiran v CTL datoteki!"


def control_lines(entries, extra=()):
    """A control file with the given (type, {key: template}) entries and extra lines."""
    lines = list(extra)
    for archive_type, templates in entries:
        lines.append('ARC_E "%s"' % archive_type)
        lines.extend('%s "%s"' % (key, text) for key, text in templates.items())
    return lines


# The archives the rows name: a name that names no file runs nothing.
ARCHIVES = ("C:\\WORK\\DATA.ZIP", "C:\\WORK\\DATA.ARJ", "C:\\WORK\\DATA.HAP", "D:\\ARC\\OLD.ARJ",
            "C:\\WORK\\ARCHIVE", "C:\\WORK\\DATA. ZIP", "C:\\WORK\\DATA.", "C:\\DATA.ZIP",
            "C:\\$D\\DATA.ZIP", "C:\\$NEW\\DATA.ZIP", "C:\\D$N\\X$E.ZIP", "C:\\MY.DIR\\DATA.ZIP",
            "C:\\WORK\\A.ZIP", "C:\\WORK\\BACKUP.TAR.GZ", "C:\\WORK\\LODASH-4.17.21.ZIP")


class SingleArchiveTest(SandboxTest):
    def setUp(self):
        super().setUp()
        for path in ARCHIVES:
            self.box.write(path, b"archive")

    def after_banner(self, console):
        """What the program wrote after its banner line and the empty line that follows it."""
        banner, empty, rest = console.split(b"\n", 2)
        self.assertTrue(banner.startswith(b"DUV2 v1.02"), console)
        self.assertEqual(empty, b"")
        return rest

    def run_fake(self, *args, statuses=(), env=None):
        comspec = self.box.fake_comspec(statuses)
        if os.path.exists(self.box.comspec_log):
            os.remove(self.box.comspec_log)
        console, err, status = self.box.run(*args, env=env or self.box.env(comspec=comspec))
        return self.after_banner(console), err, status


def report(out, err):
    """The report lines: nothing on the console after the banner, the last line of the standard
    error."""
    return (out, err.splitlines()[-1:])


class WorkedExamples(SingleArchiveTest):
    def test_zip_extract_into_a_new_directory(self):
        out, _, status = self.run_fake("data.zip", "c:\\unpack")
        self.assertEqual((out, status), (b"", 0))
        self.assertEqual(self.box.commands(),
                         [("/C UNZIP.EXE C:\\WORK\\DATA.ZIP", self.box.host("C:\\unpack"))])

    def test_arj_test_ending_with_3(self):
        out, err, status = self.run_fake("d:\\arc\\old.arj", "-t", statuses=[3])
        self.assertEqual((report(out, err), status), ((b"", [b"OS Napaka: 3"]), 1))
        self.assertEqual(self.box.commands(),
                         [("/C ARJ.EXE t D:\\ARC\\OLD.ARJ", self.box.host("C:\\WORK"))])

    def test_undefined_type(self):
        # No text after a dot is a defined type: the report shows the text after the first one.
        self.box.write("C:\\MY.DIR\\DATA.XYZ", b"archive")
        for switch in ("-L", "-T", "C:\\OUT"):
            with self.subTest(switch):
                out, err, status = self.run_fake("C:\\MY.DIR\\DATA.XYZ", switch)
                self.assertEqual((report(out, err), status), ((b"", [MSG03_DEFAULT % b"DIR\DATA.XYZ"]), 1))
                self.assertEqual(self.box.commands(), [])
                self.assertFalse(os.path.exists(self.box.host("C:\\OUT")))

    def test_filled_commands_of_the_default_control_file(self):
        work = self.box.host("C:\\WORK")
        cases = [
            (["DATA.ZIP", "OUT"], "/C UNZIP.EXE C:\\WORK\\DATA.ZIP", os.path.join(work, "OUT")),
            (["DATA.ZIP", "-T"], "/C UNZIP.EXE -t C:\\WORK\\DATA.ZIP", work),
            (["DATA.ZIP", "-L"], "/C UNZIP.EXE -v C:\\WORK\\DATA.ZIP", work),
            (["DATA.ARJ", "OUT"], "/C ARJ.EXE x -v -c -y C:\\WORK\\DATA.ARJ",
             os.path.join(work, "OUT")),
            (["DATA.ARJ", "-T"], "/C ARJ.EXE t C:\\WORK\\DATA.ARJ", work),
            (["DATA.ARJ", "-L"], "/C ARJ.EXE l C:\\WORK\\DATA.ARJ", work),
        ]
        for args, text, cwd in cases:
            with self.subTest(args=args):
                out, _, status = self.run_fake(*args)
                self.assertEqual((out, status), (b"", 0))
                self.assertEqual(self.box.commands(), [(text, cwd)])

    def test_an_empty_template_is_refused_before_anything_runs(self):
        # HAP has no test template: the command processor would be given "/C " alone and end
        # in success.
        out, err, status = self.run_fake("DATA.HAP", "-T")
        self.assertEqual((out, status), (b"", 1))
        self.assertEqual(err.decode(), "duv2: HAP has no test command (ARC_T) in %s\n"
                         % self.box.host("C:\\TOOLS\\DUV2.CTL"))
        self.assertEqual(self.box.commands(), [])


class NamesAndTemplates(SingleArchiveTest):
    def test_command_texts(self):
        parts = "[$D] [$N] [$E]"
        cases = [
            # name, archive argument, entry type, list template, command text
            ("no dot", "ARCHIVE", "ARCHIVE", parts, "/C [C:\\WORK\\] [ARCHIVE] []"),
            ("lower-case name", "data.zip", "ZIP", parts, "/C [C:\\WORK\\] [DATA] [.ZIP]"),
            ("lower-case entry type", "DATA.ZIP", "zip", parts, "/C [C:\\WORK\\] [DATA] [.ZIP]"),
            ("two-part type", "BACKUP.TAR.GZ", "TAR.GZ", parts,
             "/C [C:\\WORK\\] [BACKUP.TAR] [.GZ]"),
            ("blank after the dot", "DATA._ZIP", "ZIP", parts, "/C [C:\\WORK\\] [DATA] [. ZIP]"),
            ("empty type", "DATA.", "", parts, "/C [C:\\WORK\\] [DATA] [.]"),
            ("placeholders in lower case", "DATA.ZIP", "ZIP", "unzip.exe $d$n$e",
             "/C unzip.exe C:\\WORK\\DATA.ZIP"),
            ("other dollar texts stay", "DATA.ZIP", "ZIP", "$ $X $$D", "/C $ $X $C:\\WORK\\"),
            ("no placeholders", "DATA.ZIP", "ZIP", "LIST ALL", "/C LIST ALL"),
            ("relative name", "..\\DATA.ZIP", ".\\DATA.ZIP", parts, "/C [C:\\] [DATA] [.ZIP]"),
            ("directory holding $D", "C:\\$D\\DATA.ZIP", "ZIP", "X $D $D",
             "/C X C:\\$D\\ C:\\$D\\"),
            # Filled in one pass: a value put in is never searched again.
            ("directory holding $N", "C:\\$NEW\\DATA.ZIP", "ZIP", "UNZIP.EXE $D$N$E",
             "/C UNZIP.EXE C:\\$NEW\\DATA.ZIP"),
            ("directory and name holding $N and $E", "C:\\D$N\\X$E.ZIP", "ZIP", parts,
             "/C [C:\\D$N\\] [X$E] [.ZIP]"),
            # The type is the longest defined text after a dot.
            ("dot in a directory", "C:\\MY.DIR\\DATA.ZIP", "ZIP", parts,
             "/C [C:\\MY.DIR\\] [DATA] [.ZIP]"),
            ("dots in a version", "lodash-4.17.21.zip", "ZIP", parts,
             "/C [C:\\WORK\\] [LODASH-4.17.21] [.ZIP]"),
            ("exactly 255 with the prefix", "DATA.ZIP", "ZIP", "X" * 235 + " $D$N$E",
             "/C " + "X" * 235 + " C:\\WORK\\DATA.ZIP"),
        ]
        for name, archive, archive_type, template, text in cases:
            with self.subTest(name):
                self.box.control_file(control_lines([(archive_type, {"ARC_L": template})]))
                out, _, status = self.run_fake(archive, "-L")
                self.assertEqual((out, status), (b"", 0))
                self.assertEqual([seen for seen, _ in self.box.commands()], [text])

    def test_a_command_that_does_not_fit_is_never_run(self):
        # Cut at 255, the command would name another archive (DATA.ZI) or lose its last operand.
        long_template = "X" * 236 + " $D$N$E"
        for args in (["DATA.ZIP", "OUT"], ["DATA.ZIP", "-T"], ["DATA.ZIP", "-L"]):
            with self.subTest(args=args):
                entry = {"ARC_X": long_template, "ARC_T": long_template, "ARC_L": long_template}
                self.box.control_file(control_lines([("ZIP", entry)]))
                out, err, status = self.run_fake(*args)
                self.assertEqual((report(out, err), status), ((b"", [b"Napaka : 206"]), 1))
                self.assertIn(b"more than 255, and was not run", err)
                self.assertEqual(self.box.commands(), [])

    def test_lookup_over_the_table(self):
        cases = [
            # name, entries, archive argument, command text or None for the Msg03 report
            ("first of two equal types", [("ZIP", "FIRST"), ("zip", "SECOND")], "A.ZIP",
             "/C FIRST"),
            ("entry type with a trailing blank", [("ZIP ", "BLANK"), ("ZIP", "PLAIN")], "A.ZIP",
             "/C PLAIN"),
            ("empty type only for an empty entry", [("ZIP", "ZIP")], "DATA.", None),
            ("empty table", [], "A.ZIP", None),
        ]
        for name, entries, archive, text in cases:
            with self.subTest(name):
                self.box.control_file(control_lines([(t, {"ARC_L": c}) for t, c in entries]))
                out, err, status = self.run_fake(archive, "-L")
                self.assertEqual(status, 1 if text is None else 0)
                if text is None:
                    self.assertEqual(report(out, err),
                                     (b"", [MSG03_DEFAULT % archive.split(".", 1)[1].encode()]))
                    self.assertEqual(self.box.commands(), [])
                else:
                    self.assertEqual(out, b"")
                    self.assertEqual([seen for seen, _ in self.box.commands()], [text])

    def test_msg03_as_the_control_file_gives_it(self):
        cases = [
            ("without $A", "Ni arhivatorja.", b"Ni arhivatorja."),
            ("$A in lower case, twice", "[$a] [$A]", b"[TAR.GZ] [TAR.GZ]"),
        ]
        for name, message, shown in cases:
            with self.subTest(name):
                self.box.control_file(control_lines([], ['Msg03 "%s"' % message]))
                out, err, status = self.run_fake("BACKUP.TAR.GZ", "-T")
                self.assertEqual((report(out, err), status), ((b"", [shown]), 1))


class FailureReports(SingleArchiveTest):
    def test_exit_statuses(self):
        cases = [
            # name, control-file lines, statuses, the report
            ("status 1", [], [1], b"OS Napaka: 1"),
            ("status 255 in full", [], [255], b"OS Napaka: 255"),
            ("empty Msg02 gives the number alone", ['Msg02 ""'], [3], b"3"),
            ("Msg02 of the control file", ['MSG02 "status="'], [42], b"status=42"),
        ]
        for name, extra, statuses, shown in cases:
            with self.subTest(name):
                self.box.control_file(control_lines([("ZIP", {"ARC_T": "T $D$N$E"})], extra))
                out, err, status = self.run_fake("DATA.ZIP", "-T", statuses=statuses)
                self.assertEqual((report(out, err), status), ((b"", [shown]), 1))

    def test_a_signal_gives_128_and_its_number(self):
        script = os.path.join(self.box.root, "killed-comspec")
        with open(script, "w") as f:
            f.write("#!/bin/sh\nkill -KILL $$\n")
        os.chmod(script, 0o755)
        console, err, status = self.box.run("DATA.ZIP", "-L", comspec=script)
        self.assertEqual((report(self.after_banner(console), err), status),
                         ((b"", [b"OS Napaka: 137"]), 1))

    def test_comspec_in_lower_case_is_found(self):
        comspec = self.box.fake_comspec([4])
        env = self.box.env(extra={"comspec": comspec})
        out, err, status = self.run_fake("DATA.ZIP", "-L", statuses=[4], env=env)
        self.assertEqual((report(out, err), status), ((b"", [b"OS Napaka: 4"]), 1))
        self.assertEqual(len(self.box.commands()), 1)

    def test_command_processor_that_cannot_be_started(self):
        not_runnable = self.box.write("C:\\TOOLS\\NOTRUN", b"#!/bin/sh\nexit 0\n", mode=0o644)
        no_program = self.box.write("C:\\TOOLS\\GARBAGE", b"\x01\x02 no program\n", mode=0o755)
        cases = [
            # name, COMSPEC (None: unset), code
            ("unset", None, 2),
            ("empty", "", 2),
            ("missing program", os.path.join(self.box.root, "no-such-comspec"), 2),
            ("missing drive path", "C:\\OS2\\CMD.EXE", 2),
            ("not runnable", not_runnable, 5),
            ("no program", no_program, 193),
        ]
        for name, comspec, code in cases:
            with self.subTest(name):
                console, err, status = self.box.run("DATA.ZIP", "-L", comspec=comspec)
                self.assertEqual(report(self.after_banner(console), err),
                                 (b"", [b"Napaka : %d" % code]))
                self.assertEqual(status, 1)
                lines = err.decode("latin-1").splitlines()[:-1]
                self.assertEqual(len(lines), 1, err)
                self.assertIn("COMSPEC", lines[0])
                self.assertIn("duv2cmd", lines[0])


class InstalledCommandProcessor(SingleArchiveTest):
    def test_without_comspec_the_duv2cmd_installed_with_the_program_runs(self):
        env = self.box.env()
        self.assertNotIn("COMSPEC", env)
        cases = [
            # name, the program's OS/2 path, where the recording duv2cmd lies, a failing one
            ("build tree: beside the program", "C:\\TOOLS\\duv2", "C:\\TOOLS\\duv2cmd", None),
            ("installed: bin beside lib/duv2", "C:\\USR\\lib\\duv2\\duv2",
             "C:\\USR\\bin\\duv2cmd", None),
            ("beside comes first", "D:\\lib\\duv2\\duv2", "D:\\lib\\duv2\\duv2cmd",
             "D:\\bin\\duv2cmd"),
        ]
        for name, program, place, loser in cases:
            with self.subTest(name):
                copy = self.box.host(program)
                if copy != self.box.program:
                    os.makedirs(os.path.dirname(copy), exist_ok=True)
                    shutil.copy2(self.box.program, copy)
                os.makedirs(os.path.dirname(self.box.host(place)), exist_ok=True)
                shutil.copy2(self.box.fake_comspec(), self.box.host(place))
                if loser:
                    self.box.write(loser, b"#!/bin/sh\nexit 9\n", mode=0o755)
                if os.path.exists(self.box.comspec_log):
                    os.remove(self.box.comspec_log)
                console, err, status = self.box.run("DATA.ZIP", "-L", env=env, program=copy)
                self.assertEqual((self.after_banner(console), err, status), (b"", b"", 0))
                self.assertEqual([text for text, _ in self.box.commands()],
                                 ["/C UNZIP.EXE -v C:\\WORK\\DATA.ZIP"])


class TargetDirectory(SingleArchiveTest):
    def test_where_the_archiver_runs(self):
        cases = [
            # name, target argument, directories made first, the archiver's directory (OS/2)
            ("existing directory", "C:\\UNPACK", ["C:\\UNPACK"], "C:\\UNPACK"),
            # A directory made for the run gets the name as typed.
            ("relative target below the start", "out", [], "C:\\WORK\\out"),
            ("another drive", "d:\\new", [], "D:\\new"),
            ("blank from an underscore", "c:\\new_dir", [], "C:\\new dir"),
            ("existing directory in another case", "c:\\unpack", ["C:\\UNPACK"], "C:\\UNPACK"),
        ]
        for name, target, made, cwd in cases:
            with self.subTest(name):
                for path in made:
                    os.makedirs(self.box.host(path), exist_ok=True)
                out, _, status = self.run_fake("DATA.ZIP", target)
                self.assertEqual((out, status), (b"", 0))
                self.assertEqual(self.box.commands(),
                                 [("/C UNZIP.EXE C:\\WORK\\DATA.ZIP", self.box.host(cwd))])

    def test_target_that_cannot_be_entered_runs_nothing(self):
        # Running the archiver anyway would unpack into the start directory, over whatever is
        # there, and report success.
        self.box.write("C:\\WORK\\FILE", b"x")
        # Each directory and file by its host path from the start directory, C:\\WORK; what lies on
        # no drive as typed.
        cases = [
            ("C:\\WORK\\FILE\\SUB", "FILE/SUB", "cannot be created: the file FILE is in the way"),
            ("C:\\WORK\\FILE", "FILE", "cannot be created: a file of that name is in the way"),
            ("Q:\\OUT", "Q:\\OUT", "cannot be created: it lies on no drive"),
        ]
        for target, where, why in cases:
            with self.subTest(target):
                out, err, status = self.run_fake("DATA.ZIP", target)
                self.assertEqual(status, 1)
                code = 15 if target.startswith("Q:") else 3
                self.assertEqual(err.decode(), "duv2: the directory %s %s; nothing was extracted\n"
                                 "Napaka : %d\n" % (where, why, code))
                self.assertEqual(self.box.commands(), [])
                self.assertFalse(os.path.exists(self.box.host("C:\\A")))


if __name__ == "__main__":
    unittest.main()
