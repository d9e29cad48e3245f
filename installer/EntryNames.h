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
// Deliberate: a "/" does not end the search, so theme.old/readme has the
// extension .old/readme and is no manifest entry, exactly as the shell finds it.
// Bytes are taken one at a time, as in single-byte code pages.
std::string_view entryExtension(std::string_view name);

// The manifest is the first entry whose extension is ".xml", A-Z folded.
bool isManifestEntryName(std::string_view name);

// CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9, COM and LPT with a superscript
// 1, 2 or 3, CONIN$ or CONOUT$, any case of A-Z, tested on the stem before the
// first "." with trailing dots, blanks and colons removed: opening such a name
// reaches a device, not a file.
bool isReservedDeviceName(std::wstring_view baseName);

// The entry's name as the zip format reads it: UTF-8 when the entry's UTF-8
// flag (general-purpose bit 11) is set or the bytes are valid UTF-8, code
// page 437 otherwise. Invalid UTF-8 under the flag becomes U+FFFD, one for
// each maximal invalid subpart. The result holds UTF-16 units only, also
// where wchar_t is wider.
std::wstring decodeEntryName(std::string_view stored, bool utf8Flag);

// The rule both inspection and extraction apply: stored is the entry's
// stored bytes, name the same name decoded by decodeEntryName. The stored
// name holds no "../" or "..\" and does not begin with "."; the base name of
// name is empty (a folder entry) or one that the platform stores as an
// ordinary file: none of < > : " / \ | ? * or U+0000-U+001F, no trailing "."
// or blank, and no device name.
bool isAcceptableEntryName(std::string_view stored, std::wstring_view name);

// A skin name must denote a folder of its own inside the skins folder: every
// component between "\" and "/" is non-empty, holds none of the characters
// that a file name may not hold, does not end in a dot or blank (so it is not
// only dots or blanks) and is no device name. "", "a/" and "/a" have an empty
// component and are refused.
bool isSafeSkinName(std::wstring_view name);
