ARC_X "before any type"
   % comment
hlpmsg "[1Fcolour]0Eblink|two"
Msg01	"tab"
Msg02 ""a""
TMPDIR D:\SWAP
HlpMsg
HlpMsg ""
arc_e "zip"
arc_l "L"arc_l "L2"

