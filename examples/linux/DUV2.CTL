%
% DUV2 v1.02 Copyright (C) 2026 the DUV2 developers
%
TMPDIR "C:\DUV2SWP"
%
%
%
% For the archivers of Debian, run through duv2cmd: set COMSPEC to its path.
% duv2cmd looks each program up in PATH ignoring case (.EXE may be absent), maps
% drive paths to host paths and expands *.* itself; no shell is involved.
% Each template begins with the two double quotes that the reader removes, so
% that the quotes around $D$N$E stay and keep a name with blanks one word.
% The -- before *.* ends the options, so an extracted file named like an
% option is packed as a file. LZH and LHA are tested and extracted with lsar
% and unar, which notice a cut-off archive that lha reports as sound.
%
ARC_E "ZIP"
ARC_A ""ZIP.EXE -r9o "$D$N$E" -- *.*
ARC_X ""UNZIP.EXE -o "$D$N$E"
ARC_T ""UNZIP.EXE -t "$D$N$E"
ARC_L ""UNZIP.EXE -v "$D$N$E"
%
%
%
ARC_E "ARJ"
ARC_A ""ARJ.EXE a -r -y "$D$N$E"
ARC_X ""ARJ.EXE x -v -c -y "$D$N$E"
ARC_T ""ARJ.EXE t "$D$N$E"
ARC_L ""ARJ.EXE l "$D$N$E"
%
%
%
ARC_E "7Z"
ARC_A ""7Z.EXE a -y "$D$N$E" -- *.*
ARC_X ""7Z.EXE x -y "$D$N$E"
ARC_T ""7Z.EXE t "$D$N$E"
ARC_L ""7Z.EXE l "$D$N$E"
%
%
%
ARC_E "TAR"
ARC_A ""TAR.EXE -cf "$D$N$E" -- *.*
ARC_X ""TAR.EXE -xf "$D$N$E"
ARC_T ""TAR.EXE -tf "$D$N$E"
ARC_L ""TAR.EXE -tvf "$D$N$E"
%
%
%
ARC_E "TAR.GZ"
ARC_A ""TAR.EXE -czf "$D$N$E" -- *.*
ARC_X ""TAR.EXE -xzf "$D$N$E"
ARC_T ""TAR.EXE -tzf "$D$N$E"
ARC_L ""TAR.EXE -tvzf "$D$N$E"
%
%
%
ARC_E "TGZ"
ARC_A ""TAR.EXE -czf "$D$N$E" -- *.*
ARC_X ""TAR.EXE -xzf "$D$N$E"
ARC_T ""TAR.EXE -tzf "$D$N$E"
ARC_L ""TAR.EXE -tvzf "$D$N$E"
%
%
%
ARC_E "TAR.BZ2"
ARC_A ""TAR.EXE -cjf "$D$N$E" -- *.*
ARC_X ""TAR.EXE -xjf "$D$N$E"
ARC_T ""TAR.EXE -tjf "$D$N$E"
ARC_L ""TAR.EXE -tvjf "$D$N$E"
%
%
%
ARC_E "TAR.XZ"
ARC_A ""TAR.EXE -cJf "$D$N$E" -- *.*
ARC_X ""TAR.EXE -xJf "$D$N$E"
ARC_T ""TAR.EXE -tJf "$D$N$E"
ARC_L ""TAR.EXE -tvJf "$D$N$E"
%
%
%
ARC_E "LZH"
ARC_A ""
ARC_X ""UNAR.EXE -f -D "$D$N$E"
ARC_T ""LSAR.EXE -t "$D$N$E"
ARC_L ""LHA.EXE v "$D$N$E"
%
%
%
ARC_E "LHA"
ARC_A ""
ARC_X ""UNAR.EXE -f -D "$D$N$E"
ARC_T ""LSAR.EXE -t "$D$N$E"
ARC_L ""LHA.EXE v "$D$N$E"
%
%
%
ARC_E "RAR"
ARC_A ""
ARC_X ""UNAR.EXE -f -D "$D$N$E"
ARC_T ""LSAR.EXE -t "$D$N$E"
ARC_L ""LSAR.EXE -l "$D$N$E"
%
%
%
ARC_E "ZOO"
ARC_A ""
ARC_X ""UNAR.EXE -f -D "$D$N$E"
ARC_T ""LSAR.EXE -t "$D$N$E"
ARC_L ""LSAR.EXE -l "$D$N$E"
%
%
%
ARC_E "ARC"
ARC_A ""
ARC_X ""UNAR.EXE -f -D "$D$N$E"
ARC_T ""LSAR.EXE -t "$D$N$E"
ARC_L ""LSAR.EXE -l "$D$N$E"
%
%
%
HlpMsg "Uporaba: DUV file.ext dir/arc [stikala]"
HlpMsg ""
HlpMsg "         DUV file.ext dir             = dearhiviraj"
HlpMsg "         DUV file.ext dir -X          = dearhiviraj"
HlpMsg "         DUV file.ext arc -R          = rearhiviraj"
HlpMsg "         DUV file.ext -T              = testiraj arhiv"
HlpMsg "         DUV file.ext -L              = preglej arhiv"
HlpMsg ""
HlpMsg "Stikala:"
HlpMsg ""
HlpMsg "         -R  = rearhiviraj              ษอออออออออออออออออออออออออออออออออป"
HlpMsg "         -T  = test arhiva              บ   DUV2 by the DUV2 developers   บ"
HlpMsg "         -L  = izpis datotek iz arhiva  วฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤถ"
HlpMsg "         -X  = dearhiviraj (default)    บ Written by the DUV2 developers  บ"
HlpMsg "                                        วฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤถ"
HlpMsg "Primer:                                 บ þ rearhivira  þ dodajamo lahko  บ"
HlpMsg "                                        บ þ dearhivira    podoro do 65535 บ"
HlpMsg "        DUV MELKIVAR.ZIP C:\UNPACK      บ þ pregleduje    arhivov         บ"
HlpMsg "        DUV MELKIVAR.ZIP C:\UNPACK -X   บ þ testira     þ hiter           บ"
HlpMsg "        DUV MELKIVAR.ZIP RAR -R         บฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤถ"
HlpMsg "        DUV MELKIVAR.ZIP -T             บ  (C) 2026 the DUV2 developers   บ"
HlpMsg "        DUV MELKIVAR.ZIP -L             ศอออออออออออออออออออออออออออออออออผ"
%
%
Msg01 "Napaka : "
Msg02 "OS Napaka: "
Msg03 "Napaka: arhiver $A ni definiran v CTL datoteki!"
Msg04 "Ni datotek!"
%
%
% The End
