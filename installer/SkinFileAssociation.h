// The current user's shell association of .sks files with this program.
#pragma once

// Writes the seven keys in order; 0, or the error code of the first key that
// cannot be created or whose value cannot be set. A text that would not fit 259 characters writes nothing
// and gives ERROR_FILENAME_EXCED_RANGE.
int registerSkinFileAssociation();

// Deletes the eight keys, deepest first, ignoring every failure; always 0.
int removeSkinFileAssociation();

// Creates or opens HKCU\subkey and sets its default value; RegCreateKeyExW's
// code, or RegSetValueExW's when the key opened but the value was refused.
int setKeyDefaultValue(const wchar_t* subkey, const wchar_t* text);

// Opens HKCU\subkey and deletes it if it has no subkeys; the result of the open.
int deleteUserKey(const wchar_t* subkey);
