// The permissions that new files and directories get (the umask), of this process and of the
// programs it starts from then on.
#pragma once

// On: the process creates files and directories, and so do the programs it starts from then on,
// for its user alone (umask 077). Off: with the permissions it started with.
void SetPrivateFileCreation(bool on);
// The process creates files and directories, and so do the programs it starts from then on, with
// every permission bit asked for (umask 0): an archiver that masks the modes it restores then gives
// each entry the mode its archive holds. SetPrivateFileCreation ends it.
void SetUnmaskedFileCreation();
// The permission bits that the program's files were created without when it started (its umask
// then), which SetPrivateFileCreation(false) gives back.
unsigned StartFileCreationMask();
