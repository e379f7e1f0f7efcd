ARC_E "ZIP"
ARC_X "UNZIP.EXE $D$N$E"
HlpMsg "after the end"
