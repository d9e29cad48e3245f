// The current user's shell association of .sks files with this program.
#pragma once

// Writes the seven keys in order, then adds Vontara.SkinFile to
// .sks\OpenWithProgids; 0, or the error code of the first key that cannot be
// created or whose value cannot be set. A text that would not fit 259
// characters writes nothing and gives ERROR_FILENAME_EXCED_RANGE; no memory
// for the texts gives ERROR_NOT_ENOUGH_MEMORY. Tells the shell that
// associations changed, whatever the result.
int registerSkinFileAssociation();

// Removes what registration wrote and nothing of another program's, ignoring
// every failure: our OpenWithProgids value (and that key once it is empty),
// the .sks default value only when it names Vontara.SkinFile (and .sks once
// it is empty), and the ProgID's keys, deepest first, each while it has no
// subkeys. Tells the shell that associations changed; always 0.
int removeSkinFileAssociation();

// Creates or opens HKCU\subkey and sets its default value; RegCreateKeyExW's
// code, or RegSetValueExW's when the key opened but the value was refused.
int setKeyDefaultValue(const wchar_t* subkey, const wchar_t* text);

// Opens HKCU\subkey and deletes it if it has no subkeys; the result of the open.
int deleteUserKey(const wchar_t* subkey);
