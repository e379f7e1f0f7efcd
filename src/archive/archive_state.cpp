#include "archive/archive_state.h"

ShortString StartDir;
std::int32_t ArcIndex = 0;
ShortString CmdLine;
ShortString ArchiveWord;
std::int32_t RunResult = 0;
std::int32_t ExitStatus = 0;
std::vector<ShortString> MaskWords;
