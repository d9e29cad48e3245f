// The client's skin selection list: one DWORD per installed manifest under
// HKCU\Software\Vontara\Vontara\Skins, 1 for the selected skin, 0 for the others.
#pragma once

#include <string>
#include <string_view>

// Marks the new skin (manifest name, a backslash, manifestFileName) 1 and every
// other entry that is a skin 0; other entries keep their data. True when the
// key could be opened; false when the name or manifest file name is absent,
// the name fails the skin-name rule (isSafeSkinName), the new value name would
// exceed the 255 units that the walk reads back, or the key cannot be opened
// (nothing is written then, and the key is never created).
bool updateSkinSelection();

// Whether the list entry valueName (a manifest path relative to the skins
// folder, installerState.targetFolder) counts as a skin: not when its file
// cannot be read or its manifest declares a type other than "skin".
bool isSkinManifest(const std::wstring& valueName);

// The decision on text already read: a skin unless a "<manifest" element in
// it declares a type other than "skin".
bool manifestTextIsSkin(std::wstring_view text);
