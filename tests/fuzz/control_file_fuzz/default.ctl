%
% DUV2 v1.02 Copyright (C) 2026 the DUV2 developers
%
TMPDIR "C:\DUV2SWP"
%
%
%
ARC_E "ZIP"
ARC_A "ZIP.EXE -r9o $D$N$E *.*"
ARC_X "UNZIP.EXE $D$N$E"
ARC_T "UNZIP.EXE -t $D$N$E"
ARC_L "UNZIP.EXE -v $D$N$E"
%
%
%
ARC_E "ARJ"
ARC_A "ARJ.EXE a -r $D$N$E"
ARC_X "ARJ.EXE x -v -c -y $D$N$E"
ARC_T "ARJ.EXE t $D$N$E"
ARC_L "ARJ.EXE l $D$N$E"
%
%
%
ARC_E "LZH"
ARC_A "LHA.EXE a -r -d $D$N$E"
ARC_X "LHA.EXE x /cm /m1 $D$N$E"
ARC_T "LHA.EXE t $D$N$E"
ARC_L "LHA.EXE l $D$N$E"
%
%
%
ARC_E "SQZ"
ARC_A ""
ARC_X "SQZ.EXE e /o1 $D$N$E"
ARC_T "SQZ.EXE t $D$N$E"
ARC_L "SQZ.EXE l $D$N$E"
%
%
%
ARC_E "HPK"
ARC_A ""
ARC_X "HPACK.EXE x -on $D$N$E"
ARC_T "HPACK.EXE t $D$N$E"
ARC_L "HPACK.EXE v $D$N$E"
%
%
%
ARC_E "HAP"
ARC_A ""
ARC_X "PAH3.EXE e $D$N$E"
ARC_T ""
ARC_L "PAH3.EXE l $D$N$E"
%
%
%
ARC_E "ARC"
ARC_A ""
ARC_X "PKXARC.EXE $D$N$E"
ARC_T "PKXARC.EXE -t $D$N$E"
ARC_L "PKXARC.EXE -v $D$N$E"
%
%
%
ARC_E "MD"
ARC_A ""
ARC_X "MDCD.EXE r $D$N$E"
ARC_T ""
ARC_L "MDCD.EXE f $D$N$E"
%
%
%
ARC_E "PAK"
ARC_A ""
ARC_X "PAK.EXE e /wo $D$N$E"
ARC_T "PAK.EXE t $D$N$E"
ARC_L "PAK.EXE v $D$N$E"
%
%
%
ARC_E "ZOO"
ARC_A ""
ARC_X "ZOO.EXE e $D$N$E"
ARC_T "ZOO.EXE -test $D$N$E"
ARC_L "ZOO.EXE l $D$N$E"
%
%
%
ARC_E "UC2"
ARC_A ""
ARC_X "UC.EXE es $D$N$E"
ARC_T "UC.EXE t $D$N$E"
ARC_L "UC.EXE vs $D$N$E"
%
%
%
ARC_E "DWC"
ARC_A ""
ARC_X "DWC.EXE x $D$N$E"
ARC_T "DWC.EXE t $D$N$E"
ARC_L "DWC.EXE l $D$N$E"
%
%
%
ARC_E "HYP"
ARC_A ""
ARC_X "HYPER.EXE -x $D$N$E"
ARC_T ""
ARC_L "HYPER.EXE -v $D$N$E"
%
%
%
ARC_E "LIM"
ARC_A ""
ARC_X "LIMIT.EXE e -n $D$N$E"
ARC_T "LIMIT.EXE t $D$N$E"
ARC_L "LIMIT.EXE l $D$N$E"
%
%
%
ARC_E "AIN"
ARC_A ""
ARC_X "AIN.EXE x $D$N$E"
ARC_T "AIN.EXE t $D$N$E"
ARC_L "AIN.EXE l $D$N$E"
%
%
%
ARC_E "GFB"
ARC_A ""
ARC_X "GIFBLAST.EXE -d $D$N$E"
ARC_T ""
ARC_L ""
%
%
%
ARC_E "RAR"
ARC_A "RAR2.EXE a -r $D$N$E"
ARC_X "RAR2.EXE x $D$N$E"
ARC_T "RAR2.EXE t $D$N$E"
ARC_L "RAR2.EXE l $D$N$E"
%
%
%
ARC_E "PUT"
ARC_A ""
ARC_X "GET.EXE $D$N$E"
ARC_T ""
ARC_L ""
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
