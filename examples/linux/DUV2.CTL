%
% DUV2 v1.02 Copyright (C) 2026 the DUV2 developers
%
TMPDIR "H:\.cache\duv2\SWP"
%
%
% For Debian's archivers through duv2cmd; without COMSPEC the installed one runs.
% duv2cmd looks each program up in PATH ignoring case (.EXE may be absent), maps
% drive paths to host paths and expands *.* itself; no shell is involved.
% Each template begins with the two double quotes that the reader removes, so
% that the quotes around $D$N$E stay and keep a name with blanks one word.
% $D, $N and $E are filled in one pass: a directory or a name that holds $N
% or $E itself (~/d$n/a.zip) reaches the archiver as it is named.
% The add templates give the packer the directory . to read by itself: every
% name goes in, also one that *.* would leave out because OS/2 cannot hold it
% (with ? * : | " \ or a line end), and no name reaches the packer as one of
% its options. zip -y and 7z -snl store a symbolic link as a link, as tar, cpio
% and bsdtar do, so that no link is followed out of the tree.
% The extract templates never replace a file that is already there (unzip -n,
% 7z -aos, arj -n, tar --skip-old-files, bsdtar -k, unar -s, lz4 and zstd by
% themselves) and unpack all the others; unzip -^ keeps a control byte, such
% as a line end, in a name. bsdtar writes nothing through a link and nothing
% outside the directory; it would take a name such as c:x for one with a drive
% letter and unpack it as x, so -s puts ./ in front of every name (not of the
% targets of symbolic links).
% ARJ is read-only here: Debian's arj 3.10.22 loops for ever on a name at the
% top of the archive that begins with a dot (.profile, .config/...), both when
% it adds one and when it unpacks one, so no add template packs such a tree.
% 7z unpacks an absolute link as a link below the target directory, and with
% -snld a relative link whose target stays inside the tree (usr/lib/x ->
% ../../bin/x); a link that climbs out of the tree it still refuses.
% LZH and LHA are tested and extracted with lsar and unar, which notice a
% cut-off archive that lha reports as sound.
% The slow packers run on every core: tar packs with pbzip2 and xz -T0,
% streams that bzip2 and xz read as their own, and xz -T0 also unpacks the
% blocks it wrote on every core. gzip and zstd are fast on one core: pigz and
% zstd -T0 would spend more on starting their threads than a small archive
% takes. zip packs at its default level: -9 takes three times as long for
% under one percent.
%
ARC_E "ZIP"
ARC_A ""ZIP.EXE -roy "$D$N$E" .
ARC_X ""UNZIP.EXE -n -K -^ "$D$N$E"
ARC_T ""UNZIP.EXE -t "$D$N$E"
ARC_L ""UNZIP.EXE -v "$D$N$E"
%
% A JAR is a ZIP.
ARC_E "JAR"
ARC_A ""ZIP.EXE -roy "$D$N$E" .
ARC_X ""UNZIP.EXE -n -K -^ "$D$N$E"
ARC_T ""UNZIP.EXE -t "$D$N$E"
ARC_L ""UNZIP.EXE -v "$D$N$E"
%
ARC_E "ARJ"
ARC_A ""
ARC_X ""ARJ.EXE x -v -c -n -y "$D$N$E"
ARC_T ""ARJ.EXE t "$D$N$E"
ARC_L ""ARJ.EXE l "$D$N$E"
%
ARC_E "7Z"
ARC_A ""7Z.EXE a -y -snl "$D$N$E" .
ARC_X ""7Z.EXE x -aos -snld -y "$D$N$E"
ARC_T ""7Z.EXE t "$D$N$E"
ARC_L ""7Z.EXE l "$D$N$E"
%
ARC_E "TAR"
ARC_A ""TAR.EXE -cf "$D$N$E" .
ARC_X ""TAR.EXE --skip-old-files -pxf "$D$N$E"
ARC_T ""TAR.EXE -tf "$D$N$E"
ARC_L ""TAR.EXE -tvf "$D$N$E"
%
ARC_E "TAR.GZ"
ARC_A ""TAR.EXE -czf "$D$N$E" .
ARC_X ""TAR.EXE --skip-old-files -pxzf "$D$N$E"
ARC_T ""TAR.EXE -tzf "$D$N$E"
ARC_L ""TAR.EXE -tvzf "$D$N$E"
%
ARC_E "TGZ"
ARC_A ""TAR.EXE -czf "$D$N$E" .
ARC_X ""TAR.EXE --skip-old-files -pxzf "$D$N$E"
ARC_T ""TAR.EXE -tzf "$D$N$E"
ARC_L ""TAR.EXE -tvzf "$D$N$E"
%
ARC_E "TAR.BZ2"
ARC_A ""TAR.EXE -I pbzip2 -cf "$D$N$E" .
ARC_X ""TAR.EXE --skip-old-files -pxjf "$D$N$E"
ARC_T ""TAR.EXE -tjf "$D$N$E"
ARC_L ""TAR.EXE -tvjf "$D$N$E"
%
ARC_E "TBZ2"
ARC_A ""TAR.EXE -I pbzip2 -cf "$D$N$E" .
ARC_X ""TAR.EXE --skip-old-files -pxjf "$D$N$E"
ARC_T ""TAR.EXE -tjf "$D$N$E"
ARC_L ""TAR.EXE -tvjf "$D$N$E"
%
ARC_E "TBZ"
ARC_A ""TAR.EXE -I pbzip2 -cf "$D$N$E" .
ARC_X ""TAR.EXE --skip-old-files -pxjf "$D$N$E"
ARC_T ""TAR.EXE -tjf "$D$N$E"
ARC_L ""TAR.EXE -tvjf "$D$N$E"
%
ARC_E "TAR.XZ"
ARC_A ""TAR.EXE -I "xz -T0" -cf "$D$N$E" .
ARC_X ""TAR.EXE --skip-old-files -I "xz -T0" -pxf "$D$N$E"
ARC_T ""TAR.EXE -I "xz -T0" -tf "$D$N$E"
ARC_L ""TAR.EXE -I "xz -T0" -tvf "$D$N$E"
%
ARC_E "TXZ"
ARC_A ""TAR.EXE -I "xz -T0" -cf "$D$N$E" .
ARC_X ""TAR.EXE --skip-old-files -I "xz -T0" -pxf "$D$N$E"
ARC_T ""TAR.EXE -I "xz -T0" -tf "$D$N$E"
ARC_L ""TAR.EXE -I "xz -T0" -tvf "$D$N$E"
%
% GNU tar runs zstd, lz4, lzip and xz's lzma itself; TLZ is a tar.lzma.
ARC_E "TAR.ZST"
ARC_A ""TAR.EXE --zstd -cf "$D$N$E" .
ARC_X ""TAR.EXE --zstd --skip-old-files -pxf "$D$N$E"
ARC_T ""TAR.EXE --zstd -tf "$D$N$E"
ARC_L ""TAR.EXE --zstd -tvf "$D$N$E"
%
ARC_E "TZST"
ARC_A ""TAR.EXE --zstd -cf "$D$N$E" .
ARC_X ""TAR.EXE --zstd --skip-old-files -pxf "$D$N$E"
ARC_T ""TAR.EXE --zstd -tf "$D$N$E"
ARC_L ""TAR.EXE --zstd -tvf "$D$N$E"
%
ARC_E "TAR.LZ4"
ARC_A ""TAR.EXE --use-compress-program=lz4 -cf "$D$N$E" .
ARC_X ""TAR.EXE --use-compress-program=lz4 --skip-old-files -pxf "$D$N$E"
ARC_T ""TAR.EXE --use-compress-program=lz4 -tf "$D$N$E"
ARC_L ""TAR.EXE --use-compress-program=lz4 -tvf "$D$N$E"
%
% Debian's tar --lzma packs with xz, which writes the XZ format; -I lzma writes
% the LZMA format that the name says. xz unpacks both.
ARC_E "TAR.LZMA"
ARC_A ""TAR.EXE -I lzma -cf "$D$N$E" .
ARC_X ""TAR.EXE --lzma --skip-old-files -pxf "$D$N$E"
ARC_T ""TAR.EXE --lzma -tf "$D$N$E"
ARC_L ""TAR.EXE --lzma -tvf "$D$N$E"
%
ARC_E "TLZ"
ARC_A ""TAR.EXE -I lzma -cf "$D$N$E" .
ARC_X ""TAR.EXE --lzma --skip-old-files -pxf "$D$N$E"
ARC_T ""TAR.EXE --lzma -tf "$D$N$E"
ARC_L ""TAR.EXE --lzma -tvf "$D$N$E"
%
ARC_E "TAR.LZ"
ARC_A ""TAR.EXE --lzip -cf "$D$N$E" .
ARC_X ""TAR.EXE --lzip --skip-old-files -pxf "$D$N$E"
ARC_T ""TAR.EXE --lzip -tf "$D$N$E"
ARC_L ""TAR.EXE --lzip -tvf "$D$N$E"
%
% compress (ncompress) ends with 2 when its output is not smaller, as with
% packed data, so TAR.Z and TAZ are only read.
ARC_E "TAR.Z"
ARC_A ""
ARC_X ""TAR.EXE -Z --skip-old-files -pxf "$D$N$E"
ARC_T ""TAR.EXE -Z -tf "$D$N$E"
ARC_L ""TAR.EXE -Z -tvf "$D$N$E"
%
ARC_E "TAZ"
ARC_A ""
ARC_X ""TAR.EXE -Z --skip-old-files -pxf "$D$N$E"
ARC_T ""TAR.EXE -Z -tf "$D$N$E"
ARC_L ""TAR.EXE -Z -tvf "$D$N$E"
%
% bsdtar (libarchive-tools) writes the SVR4 cpio format that Debian's initramfs
% and rpm use, and reads ISO images, cabinets, xar, rpm and deb archives.
ARC_E "CPIO"
ARC_A ""BSDTAR.EXE -c --format newc -f "$D$N$E" .
ARC_X ""BSDTAR.EXE -xkp -s ",^,./,S" -f "$D$N$E"
ARC_T ""BSDTAR.EXE -tf "$D$N$E"
ARC_L ""BSDTAR.EXE -tvf "$D$N$E"
%
% An ISO image or a xar archive is read whole to be tested, since the listing
% alone never reaches the file data.
ARC_E "ISO"
ARC_A ""
ARC_X ""BSDTAR.EXE -xkp -s ",^,./,S" -f "$D$N$E"
ARC_T ""BSDTAR.EXE -xOf "$D$N$E" > NUL
ARC_L ""BSDTAR.EXE -tvf "$D$N$E"
%
ARC_E "XAR"
ARC_A ""
ARC_X ""BSDTAR.EXE -xkp -s ",^,./,S" -f "$D$N$E"
ARC_T ""BSDTAR.EXE -xOf "$D$N$E" > NUL
ARC_L ""BSDTAR.EXE -tvf "$D$N$E"
%
% cabextract checks each file's checksum; it would replace files, so bsdtar
% unpacks.
ARC_E "CAB"
ARC_A ""
ARC_X ""BSDTAR.EXE -xkp -s ",^,./,S" -f "$D$N$E"
ARC_T ""CABEXTRACT.EXE -t "$D$N$E"
ARC_L ""CABEXTRACT.EXE -l "$D$N$E"
%
% A deb unpacks into its members debian-binary, control.tar.* and data.tar.*,
% each an archive again; dpkg-deb tests it by unpacking the files' archive.
ARC_E "DEB"
ARC_A ""
ARC_X ""BSDTAR.EXE -xkp -s ",^,./,S" -f "$D$N$E"
ARC_T ""DPKG-DEB.EXE --fsys-tarfile "$D$N$E" > NUL
ARC_L ""BSDTAR.EXE -tvf "$D$N$E"
%
% An rpm unpacks into its files; rpm -K checks the digests of header and data.
ARC_E "RPM"
ARC_A ""
ARC_X ""BSDTAR.EXE -xkp -s ",^,./,S" -f "$D$N$E"
ARC_T ""RPM.EXE -K --nosignature "$D$N$E"
ARC_L ""BSDTAR.EXE -tvf "$D$N$E"
%
% A WIM image is read by 7z, which checks every file's hash; -sns- leaves out
% the empty alternate data stream that it would make of a link.
ARC_E "WIM"
ARC_A ""
ARC_X ""7Z.EXE x -aos -snld -sns- -y "$D$N$E"
ARC_T ""7Z.EXE t "$D$N$E"
ARC_L ""7Z.EXE l "$D$N$E"
%
ARC_E "LZH"
ARC_A ""
ARC_X ""UNAR.EXE -s -D "$D$N$E"
ARC_T ""LSAR.EXE -t "$D$N$E"
ARC_L ""LHA.EXE v "$D$N$E"
%
ARC_E "LHA"
ARC_A ""
ARC_X ""UNAR.EXE -s -D "$D$N$E"
ARC_T ""LSAR.EXE -t "$D$N$E"
ARC_L ""LHA.EXE v "$D$N$E"
%
ARC_E "RAR"
ARC_A ""
ARC_X ""UNAR.EXE -s -D "$D$N$E"
ARC_T ""LSAR.EXE -t "$D$N$E"
ARC_L ""LSAR.EXE -l "$D$N$E"
%
ARC_E "ZOO"
ARC_A ""
ARC_X ""UNAR.EXE -s -D "$D$N$E"
ARC_T ""LSAR.EXE -t "$D$N$E"
ARC_L ""LSAR.EXE -l "$D$N$E"
%
ARC_E "ARC"
ARC_A ""
ARC_X ""UNAR.EXE -s -D "$D$N$E"
ARC_T ""LSAR.EXE -t "$D$N$E"
ARC_L ""LSAR.EXE -l "$D$N$E"
%
% A single compressed file holds one file, named as the archive without its
% type: log.gz holds log. Its add template names no file: the add run finds one
% file in the temporary directory, and *.* gives that one to bsdtar's raw format
% or to zstd -o, which refuse a second name, a directory and a link, so nothing
% is ever left out. 7z names what it unpacks from the archive's own name (a gz
% may name its file itself); lz4 writes the file that $N names. A gz is written
% without a time of its own (gzip:!timestamp), so that 7z gives its file the
% archive's time, which the conversion carries, as it does for bz2, xz and zst.
ARC_E "GZ"
ARC_A ""BSDTAR.EXE -c --format raw --gzip --options gzip:!timestamp -f "$D$N$E" *.*
ARC_X ""7Z.EXE x -aos -y "$D$N$E"
ARC_T ""7Z.EXE t "$D$N$E"
ARC_L ""7Z.EXE l "$D$N$E"
%
ARC_E "BZ2"
ARC_A ""BSDTAR.EXE -c --format raw --bzip2 -f "$D$N$E" *.*
ARC_X ""7Z.EXE x -aos -y "$D$N$E"
ARC_T ""7Z.EXE t "$D$N$E"
ARC_L ""7Z.EXE l "$D$N$E"
%
ARC_E "XZ"
ARC_A ""BSDTAR.EXE -c --format raw --xz -f "$D$N$E" *.*
ARC_X ""7Z.EXE x -aos -y "$D$N$E"
ARC_T ""7Z.EXE t "$D$N$E"
ARC_L ""7Z.EXE l "$D$N$E"
%
ARC_E "ZST"
ARC_A ""ZSTD.EXE -q -o "$D$N$E" *.*
ARC_X ""7Z.EXE x -aos -y "$D$N$E"
ARC_T ""7Z.EXE t "$D$N$E"
ARC_L ""7Z.EXE l "$D$N$E"
%
ARC_E "LZ4"
ARC_A ""BSDTAR.EXE -c --format raw --lz4 -f "$D$N$E" *.*
ARC_X ""LZ4.EXE -d -q "$D$N$E" "$N"
ARC_T ""LZ4.EXE -t -q "$D$N$E"
ARC_L ""LZ4.EXE --list "$D$N$E"
%
%
HlpMsg ""[E0Usage:[70 duv2 file.ext dir/arc [switches]
HlpMsg ""
HlpMsg ""         duv2 file.ext dir             = extract
HlpMsg ""         duv2 file.ext dir -X          = extract
HlpMsg ""         duv2 file.ext arc -R          = rearchive
HlpMsg ""         duv2 file.ext -T              = test archive
HlpMsg ""         duv2 file.ext -L              = list archive
HlpMsg ""
HlpMsg ""[E0Switches:[70                               [E0Examples:
HlpMsg ""         -R  = rearchive                        duv2 DATA.ZIP UNPACK
HlpMsg ""         -T  = test archive                     duv2 DATA.ARJ ZIP -R
HlpMsg ""         -L  = list files in archive            duv2 "*.RAR" 7Z -R
HlpMsg ""         -X  = extract (default)                duv2 log.gz ZST -R
HlpMsg ""
HlpMsg ""[E0Types:[70   ZIP JAR 7Z TAR TAR.GZ TGZ TAR.BZ2 TBZ2 TBZ TAR.XZ TXZ TAR.ZST TZST
HlpMsg ""         TAR.LZ4 TAR.LZMA TLZ TAR.LZ CPIO GZ BZ2 XZ ZST LZ4
HlpMsg ""         only read: ARJ RAR LZH LHA ZOO ARC ISO CAB DEB RPM XAR TAR.Z TAZ WIM
HlpMsg ""
HlpMsg ""[E0Also:[70    DUV2_JOBS=auto       converts a batch on every core
HlpMsg ""         VERIFY "OFF"         in the control file: no check of new archives
HlpMsg ""         H:                   is your home directory
HlpMsg ""         MY_FILE.ZIP          an underscore stands for a blank: "MY FILE.ZIP"
%
%
Msg01 "Error: "
Msg02 "OS error: "
Msg03 "Error: archiver $A is not defined in the CTL file!"
Msg04 "No files!"
%
%
% The End
