// The current user's shell association of .sks files with this program.
#pragma once

// Writes the seven keys in order, then adds Vontara.SkinFile to
// .sks\OpenWithProgids; 0, or the error code of the first key that cannot be
// created or whose value cannot be set, after which the keys written before it
// stay. A text that would not fit 259 characters writes nothing and gives
// ERROR_FILENAME_EXCED_RANGE; no memory for the texts gives
// ERROR_NOT_ENOUGH_MEMORY. Tells the shell that associations changed,
// whatever the result.
int registerSkinFileAssociation();

// Removes what registration wrote and nothing of another program's: our
// OpenWithProgids value (and that key once it is empty), the .sks default
// value only when it names Vontara.SkinFile (and .sks once it is empty), and
// the ProgID's keys, deepest first, each while it has no subkeys. Every step
// is tried; 0, or the error code of the first that failed. What is missing
// already, or kept because another program's value or subkey is in it, is no
// failure. Tells the shell that associations changed, whatever the result.
int removeSkinFileAssociation();

// Creates or opens HKCU\subkey and sets its default value (REG_SZ with its
// terminator): 0, or the code of the first of the two calls that failed.
int setKeyDefaultValue(const wchar_t* subkey, const wchar_t* text);

// Deletes HKCU\subkey with its values unless it has subkeys, which keep it:
// the code of opening the key (ERROR_FILE_NOT_FOUND for a missing one), else
// 0 or the code of the deletion that failed.
int deleteUserKey(const wchar_t* subkey);
