/*
 * Defines the shared start state; StartDir must be set before work directories are mapped.
 */
#include "archive/start_state.h"

ShortString StartDir;
ShortString ArchiveWord;
std::vector<ShortString> MaskWords;
