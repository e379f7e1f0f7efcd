%
% DUV2 v1.02 Copyright (C) 2026 the DUV2 developers
%
TMPDIR "H:\.cache\duv2"
%
%
%
% For Debian's archivers through duv2cmd; without COMSPEC the installed one runs.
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
HlpMsg "Usage: duv2 file.ext dir/arc [switches]"
HlpMsg ""
HlpMsg "         duv2 file.ext dir             = extract"
HlpMsg "         duv2 file.ext dir -X          = extract"
HlpMsg "         duv2 file.ext arc -R          = rearchive"
HlpMsg "         duv2 file.ext -T              = test archive"
HlpMsg "         duv2 file.ext -L              = list archive"
HlpMsg ""
HlpMsg "Switches:"
HlpMsg ""
HlpMsg "         -R  = rearchive                ษอออออออออออออออออออออออออออออออออป"
HlpMsg "         -T  = test archive             บ   DUV2 by the DUV2 developers   บ"
HlpMsg "         -L  = list files in archive    วฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤถ"
HlpMsg "         -X  = extract (default)        บ Written by the DUV2 developers  บ"
HlpMsg "                                        วฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤถ"
HlpMsg "Examples:                               บ þ rearchives  þ up to 65535     บ"
HlpMsg "                                        บ þ extracts      archivers can   บ"
HlpMsg "        duv2 DATA.ZIP UNPACK            บ þ lists         be added        บ"
HlpMsg "        duv2 DATA.ZIP UNPACK -X         บ þ tests       þ fast            บ"
HlpMsg "        duv2 DATA.ARJ ZIP -R            บฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤฤถ"
HlpMsg "        duv2 DATA.ZIP -T                บ  (C) 2026 the DUV2 developers   บ"
HlpMsg "        duv2 DATA.ZIP -L                ศอออออออออออออออออออออออออออออออออผ"
%
%
Msg01 "Error: "
Msg02 "OS error: "
Msg03 "Error: archiver $A is not defined in the CTL file!"
Msg04 "No files!"
%
%
% The End
