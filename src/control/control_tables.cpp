#include "control/control_tables.h"
#include "control/control_tables_testing.h"

std::vector<ArchiverEntry> ArchiverTable;
std::vector<ShortString> HelpLines;

ShortString Msg01 = kBuiltInMsg01;
ShortString Msg02 = kBuiltInMsg02;
ShortString Msg03 = kBuiltInMsg03;
ShortString Msg04 = kBuiltInMsg04;
ShortString TempDir = kBuiltInTempDir;
bool TempDirMayBeCut = false;
ShortString Verify;

ShortString ControlFileName;

void ResetControlTablesForTest() {
  ArchiverTable.clear();
  HelpLines.clear();
  Msg01 = kBuiltInMsg01;
  Msg02 = kBuiltInMsg02;
  Msg03 = kBuiltInMsg03;
  Msg04 = kBuiltInMsg04;
  TempDir = kBuiltInTempDir;
  TempDirMayBeCut = false;
  Verify = ShortString();
}
