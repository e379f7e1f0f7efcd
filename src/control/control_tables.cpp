#include "control/control_tables.h"

std::vector<ArchiverEntry*> ArchiverTable;
int ArchiverCount = 0;
std::vector<ShortString*> HelpLines;
int HelpCount = 0;

ShortString Msg01 = "Napaka : ";
ShortString Msg02 = "OS Napaka: ";
ShortString Msg03 = "Napaka: arhiver $A ni definiran v CTL datoteki!";
ShortString Msg04 = "Ni datotek!";
ShortString TempDir = "C:\\DUV2SWP";
