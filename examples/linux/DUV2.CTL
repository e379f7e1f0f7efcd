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
% The add templates give the packer the directory . to read by itself: every
% name goes in, also one that *.* would leave out because OS/2 cannot hold it
% (with ? * : | " \ or a line end), and no name reaches the packer as one of
% its options. zip -y and 7z -snl store a symbolic link as a link, as tar does,
% so that no link is followed out of the tree.
% The extract templates never replace a file that is already there (unzip -n,
% 7z -aos, arj -n, tar --skip-old-files, unar -s) and unpack all the others;
% unzip -^ keeps a control byte, such as a line end, in a name.
% tar -p and unzip -K give every entry all the permission bits its archive holds,
% setuid, setgid and sticky bits too, whatever the umask; 7z, unar and arj have
% no such switch (7z and unar mask the modes with the umask, which the program
% sets to 0 while it unpacks an archive it converts).
% ARJ is read-only here: Debian's arj 3.10.22 loops for ever on a name at the
% top of the archive that begins with a dot (.profile, .config/...), both when
% it adds one and when it unpacks one, so no add template packs such a tree.
% 7z unpacks an absolute link as a link below the target directory.
% LZH and LHA are tested and extracted with lsar and unar, which notice a
% cut-off archive that lha reports as sound.
%
ARC_E "ZIP"
ARC_A ""ZIP.EXE -r9oy "$D$N$E" .
ARC_X ""UNZIP.EXE -n -K -^ "$D$N$E"
ARC_T ""UNZIP.EXE -t "$D$N$E"
ARC_L ""UNZIP.EXE -v "$D$N$E"
%
%
%
ARC_E "ARJ"
ARC_A ""
ARC_X ""ARJ.EXE x -v -c -n -y "$D$N$E"
ARC_T ""ARJ.EXE t "$D$N$E"
ARC_L ""ARJ.EXE l "$D$N$E"
%
%
%
ARC_E "7Z"
ARC_A ""7Z.EXE a -y -snl "$D$N$E" .
ARC_X ""7Z.EXE x -aos -y "$D$N$E"
ARC_T ""7Z.EXE t "$D$N$E"
ARC_L ""7Z.EXE l "$D$N$E"
%
%
%
ARC_E "TAR"
ARC_A ""TAR.EXE -cf "$D$N$E" .
ARC_X ""TAR.EXE --skip-old-files -pxf "$D$N$E"
ARC_T ""TAR.EXE -tf "$D$N$E"
ARC_L ""TAR.EXE -tvf "$D$N$E"
%
%
%
ARC_E "TAR.GZ"
ARC_A ""TAR.EXE -czf "$D$N$E" .
ARC_X ""TAR.EXE --skip-old-files -pxzf "$D$N$E"
ARC_T ""TAR.EXE -tzf "$D$N$E"
ARC_L ""TAR.EXE -tvzf "$D$N$E"
%
%
%
ARC_E "TGZ"
ARC_A ""TAR.EXE -czf "$D$N$E" .
ARC_X ""TAR.EXE --skip-old-files -pxzf "$D$N$E"
ARC_T ""TAR.EXE -tzf "$D$N$E"
ARC_L ""TAR.EXE -tvzf "$D$N$E"
%
%
%
ARC_E "TAR.BZ2"
ARC_A ""TAR.EXE -cjf "$D$N$E" .
ARC_X ""TAR.EXE --skip-old-files -pxjf "$D$N$E"
ARC_T ""TAR.EXE -tjf "$D$N$E"
ARC_L ""TAR.EXE -tvjf "$D$N$E"
%
%
%
ARC_E "TAR.XZ"
ARC_A ""TAR.EXE -cJf "$D$N$E" .
ARC_X ""TAR.EXE --skip-old-files -pxJf "$D$N$E"
ARC_T ""TAR.EXE -tJf "$D$N$E"
ARC_L ""TAR.EXE -tvJf "$D$N$E"
%
%
%
ARC_E "LZH"
ARC_A ""
ARC_X ""UNAR.EXE -s -D "$D$N$E"
ARC_T ""LSAR.EXE -t "$D$N$E"
ARC_L ""LHA.EXE v "$D$N$E"
%
%
%
ARC_E "LHA"
ARC_A ""
ARC_X ""UNAR.EXE -s -D "$D$N$E"
ARC_T ""LSAR.EXE -t "$D$N$E"
ARC_L ""LHA.EXE v "$D$N$E"
%
%
%
ARC_E "RAR"
ARC_A ""
ARC_X ""UNAR.EXE -s -D "$D$N$E"
ARC_T ""LSAR.EXE -t "$D$N$E"
ARC_L ""LSAR.EXE -l "$D$N$E"
%
%
%
ARC_E "ZOO"
ARC_A ""
ARC_X ""UNAR.EXE -s -D "$D$N$E"
ARC_T ""LSAR.EXE -t "$D$N$E"
ARC_L ""LSAR.EXE -l "$D$N$E"
%
%
%
ARC_E "ARC"
ARC_A ""
ARC_X ""UNAR.EXE -s -D "$D$N$E"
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
HlpMsg "         -R  = rearchive                ÉÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍ»"
HlpMsg "         -T  = test archive             º   DUV2 by the DUV2 developers   º"
HlpMsg "         -L  = list files in archive    ÇÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ¶"
HlpMsg "         -X  = extract (default)        º Written by the DUV2 developers  º"
HlpMsg "                                        ÇÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ¶"
HlpMsg "Examples:                               º ş rearchives  ş up to 65535     º"
HlpMsg "                                        º ş extracts      archivers can   º"
HlpMsg "        duv2 DATA.ZIP UNPACK            º ş lists         be added        º"
HlpMsg "        duv2 DATA.ZIP UNPACK -X         º ş tests       ş fast            º"
HlpMsg "        duv2 DATA.ARJ ZIP -R            ºÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ¶"
HlpMsg "        duv2 DATA.ZIP -T                º  (C) 2026 the DUV2 developers   º"
HlpMsg "        duv2 DATA.ZIP -L                ÈÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍÍ¼"
%
%
Msg01 "Error: "
Msg02 "OS error: "
Msg03 "Error: archiver $A is not defined in the CTL file!"
Msg04 "No files!"
%
%
% The End
