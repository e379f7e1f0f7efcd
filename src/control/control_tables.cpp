#include "control/control_tables.h"
#include "control/control_tables_testing.h"

#include <string_view>

namespace {

constexpr std::string_view kBuiltInMsg01 = "Napaka : ";
constexpr std::string_view kBuiltInMsg02 = "OS Napaka: ";
constexpr std::string_view kBuiltInMsg03 = "Napaka: arhiver $A ni definiran v CTL datoteki!";
constexpr std::string_view kBuiltInMsg04 = "Ni datotek!";
constexpr std::string_view kBuiltInTempDir = "C:\\DUV2SWP";

}  // namespace

std::vector<ArchiverEntry*> ArchiverTable;
int ArchiverCount = 0;
std::vector<ShortString*> HelpLines;
int HelpCount = 0;

ShortString Msg01 = kBuiltInMsg01;
ShortString Msg02 = kBuiltInMsg02;
ShortString Msg03 = kBuiltInMsg03;
ShortString Msg04 = kBuiltInMsg04;
ShortString TempDir = kBuiltInTempDir;
ShortString Verify;

ShortString ControlFileName;

void ResetControlTablesForTest() {
  for (ArchiverEntry* entry : ArchiverTable)
    delete entry;
  ArchiverTable.clear();
  ArchiverCount = 0;
  for (ShortString* line : HelpLines)
    delete line;
  HelpLines.clear();
  HelpCount = 0;
  Msg01 = kBuiltInMsg01;
  Msg02 = kBuiltInMsg02;
  Msg03 = kBuiltInMsg03;
  Msg04 = kBuiltInMsg04;
  TempDir = kBuiltInTempDir;
  Verify = ShortString();
}
