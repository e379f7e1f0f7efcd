"""The built-in control file as the program must write it, composed here from its tables
independently of the program's own source: 182 lines, code page 437, CR LF after each line.

Four lines hold wording of our own (the credit in line 2 and the box rows of help lines 12, 14
and 21); they are given as None and checked by their shape instead."""

ARCHIVERS = [
    ("ZIP", "ZIP.EXE -r9o $D$N$E *.*", "UNZIP.EXE $D$N$E", "UNZIP.EXE -t $D$N$E", "UNZIP.EXE -v $D$N$E"),
    ("ARJ", "ARJ.EXE a -r $D$N$E", "ARJ.EXE x -v -c -y $D$N$E", "ARJ.EXE t $D$N$E", "ARJ.EXE l $D$N$E"),
    ("LZH", "LHA.EXE a -r -d $D$N$E", "LHA.EXE x /cm /m1 $D$N$E", "LHA.EXE t $D$N$E", "LHA.EXE l $D$N$E"),
    ("SQZ", "", "SQZ.EXE e /o1 $D$N$E", "SQZ.EXE t $D$N$E", "SQZ.EXE l $D$N$E"),
    ("HPK", "", "HPACK.EXE x -on $D$N$E", "HPACK.EXE t $D$N$E", "HPACK.EXE v $D$N$E"),
    ("HAP", "", "PAH3.EXE e $D$N$E", "", "PAH3.EXE l $D$N$E"),
    ("ARC", "", "PKXARC.EXE $D$N$E", "PKXARC.EXE -t $D$N$E", "PKXARC.EXE -v $D$N$E"),
    ("MD", "", "MDCD.EXE r $D$N$E", "", "MDCD.EXE f $D$N$E"),
    ("PAK", "", "PAK.EXE e /wo $D$N$E", "PAK.EXE t $D$N$E", "PAK.EXE v $D$N$E"),
    ("ZOO", "", "ZOO.EXE e $D$N$E", "ZOO.EXE -test $D$N$E", "ZOO.EXE l $D$N$E"),
    ("UC2", "", "UC.EXE es $D$N$E", "UC.EXE t $D$N$E", "UC.EXE vs $D$N$E"),
    ("DWC", "", "DWC.EXE x $D$N$E", "DWC.EXE t $D$N$E", "DWC.EXE l $D$N$E"),
    ("HYP", "", "HYPER.EXE -x $D$N$E", "", "HYPER.EXE -v $D$N$E"),
    ("LIM", "", "LIMIT.EXE e -n $D$N$E", "LIMIT.EXE t $D$N$E", "LIMIT.EXE l $D$N$E"),
    ("AIN", "", "AIN.EXE x $D$N$E", "AIN.EXE t $D$N$E", "AIN.EXE l $D$N$E"),
    ("GFB", "", "GIFBLAST.EXE -d $D$N$E", "", ""),
    ("RAR", "RAR2.EXE a -r $D$N$E", "RAR2.EXE x $D$N$E", "RAR2.EXE t $D$N$E", "RAR2.EXE l $D$N$E"),
    ("PUT", "", "GET.EXE $D$N$E", "", ""),
]

# Help lines 11 to 22: 40 columns of text, then the box. None marks a box row of our own wording.
BOX_ROWS = [
    ("         -R  = rearhiviraj              ", "╔" + "═" * 33 + "╗"),
    ("         -T  = test arhiva              ", None),
    ("         -L  = izpis datotek iz arhiva  ", "╟" + "─" * 33 + "╢"),
    ("         -X  = dearhiviraj (default)    ", None),
    (" " * 40, "╟" + "─" * 33 + "╢"),
    ("Primer:" + " " * 33, "║ ■ rearhivira  ■ dodajamo lahko  ║"),
    (" " * 40, "║ ■ dearhivira    podoro do 65535 ║"),
    ("        DUV MELKIVAR.ZIP C:\\UNPACK      ", "║ ■ pregleduje    arhivov         ║"),
    ("        DUV MELKIVAR.ZIP C:\\UNPACK -X   ", "║ ■ testira     ■ hiter           ║"),
    ("        DUV MELKIVAR.ZIP RAR -R         ", "║" + "─" * 33 + "╢"),
    ("        DUV MELKIVAR.ZIP -T             ", None),
    ("        DUV MELKIVAR.ZIP -L             ", "╚" + "═" * 33 + "╝"),
]

HELP = [
    "Uporaba: DUV file.ext dir/arc [stikala]",
    "",
    "         DUV file.ext dir             = dearhiviraj",
    "         DUV file.ext dir -X          = dearhiviraj",
    "         DUV file.ext arc -R          = rearhiviraj",
    "         DUV file.ext -T              = testiraj arhiv",
    "         DUV file.ext -L              = preglej arhiv",
    "",
    "Stikala:",
    "",
] + [None if box is None else text + box for text, box in BOX_ROWS]

# 1-based file lines whose wording is ours.
CREDIT_LINE = 2
OWN_BOX_LINES = (163, 165, 172)


def expected_lines():
    """The 182 file lines as cp437 bytes without their line ends; None where the wording is ours."""
    lines = ["%", None, "%", 'TMPDIR "C:\\DUV2SWP"', "%", "%", "%"]
    for arc in ARCHIVERS:
        lines += ['%s "%s"' % (key, value) for key, value in zip(("ARC_E", "ARC_A", "ARC_X", "ARC_T", "ARC_L"), arc)]
        lines += ["%"] * 3
    lines += [None if text is None else 'HlpMsg "%s"' % text for text in HELP]
    lines += ["%", "%", 'Msg01 "Napaka : "', 'Msg02 "OS Napaka: "',
              'Msg03 "Napaka: arhiver $A ni definiran v CTL datoteki!"', 'Msg04 "Ni datotek!"',
              "%", "%", "% The End"]
    assert len(lines) == 182
    return [None if line is None else line.encode("cp437") for line in lines]


def expected_file(credit, box_rows):
    """The whole file with the given wording filled in: credit after "% DUV2 v1.02 ", and the
    three box rows' 31-character texts."""
    lines = expected_lines()
    lines[CREDIT_LINE - 1] = b"% DUV2 v1.02 " + credit
    for number, text in zip(OWN_BOX_LINES, box_rows):
        left = BOX_ROWS[number - 152 - 10][0].encode("cp437")
        lines[number - 1] = b'HlpMsg "' + left + "║ ".encode("cp437") + text + " ║".encode("cp437") + b'"'
    return b"".join(line + b"\r\n" for line in lines)
