// A hook for the tests and the fuzz target, which read many control files in one process; no
// program source includes it.
#pragma once

// Empties the tables and puts the built-in messages, TempDir and Verify back, as before the first
// read.
void ResetControlTablesForTest();
