// Taking turns across the processes of a batch, for a step that must not run in two of them at
// once. Codes are OS/2 return codes.
#pragma once

// Turns: a lock that the workers of a batch hold one at a time. The program makes it before the
// workers start, which inherit it; the programs they start do not. Returns its handle (0 or more),
// or -1 with code set to the OS/2 code.
int MakeTurns(int& code);
// In a worker: waits until no other worker holds the turn, then holds it until GiveTurn or the
// worker's end. 0, or 95 when an interrupt (interrupt.h, mode kDeferred) came before or during the
// wait, or the OS/2 code.
int TakeTurn(int turns);
void GiveTurn(int turns);
