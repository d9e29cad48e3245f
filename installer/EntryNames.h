// Rules for the names inside a package and for a skin's folder name.
// Plain text in, plain values out, so that they build without the platform.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Entry names are fetched with room for this many bytes plus a terminator;
// a longer stored name makes the package invalid.
inline constexpr std::size_t kMaxEntryNameBytes = 259;

// The part after the last "/" or "\" (the whole name when it holds neither).
std::string_view entryBaseName(std::string_view name);
std::wstring_view entryBaseName(std::wstring_view name);

// The extension as the shell's PathFindExtensionA finds it: from the last
// "." that no "\" or blank follows, to the end; empty when there is none.
// A "/" does not end the search: theme.old/readme has the extension .old/readme.
// Bytes are taken one at a time, as in single-byte code pages.
std::string_view entryExtension(std::string_view name);

// The manifest is the first entry whose extension is ".xml", A-Z folded.
bool isManifestEntryName(std::string_view name);

// CON, PRN, AUX, NUL, COM1-COM9 or LPT1-LPT9, any case of A-Z, with or
// without an extension: opening such a name reaches a device, not a file.
// Blanks before the extension are ignored, as the platform ignores them.
bool isReservedDeviceName(std::string_view baseName);
bool isReservedDeviceName(std::wstring_view baseName);

// An entry may be installed when its stored name holds no "../" or "..\",
// does not begin with "." and its base name is no device name.
bool isAcceptableEntryName(std::string_view name);

// The entry's name as the zip format reads it: UTF-8 when the entry's UTF-8
// flag (general-purpose bit 11) is set or the bytes are valid UTF-8, code
// page 437 otherwise.
std::wstring decodeEntryName(std::string_view stored, bool utf8Flag);

// The rule both inspection and extraction apply: stored is the entry's
// stored bytes, name the same name decoded by decodeEntryName.
bool isAcceptableEntryName(std::string_view stored, std::wstring_view name);

// A skin name must denote a folder inside the skins folder: it may not begin
// with "\" or "/", hold a ":", or have ".." or a device name as a component.
// The empty name (the skins folder itself) is safe.
bool isSafeSkinName(std::wstring_view name);
