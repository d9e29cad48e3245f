// Whether extraction may write where it is about to, asked of the file
// system: the folders that exist on the way and what they are (by identity,
// links included), the room on the volume with its clusters, and the
// destination folder held open while its files are written, each file
// checked through its handle to lie in it. DestinationRules decides on the
// plain values read here.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/ScopedWin.h"
#include "installer/DestinationRules.h"
#include "installer/FileIdentity.h"

// Whether folder, made absolute as the platform will resolve it, lies
// strictly inside the skins folder and is not its Languages folder: the
// spelling's check, before anything is asked of the folders themselves.
bool isInsideSkinsFolder(const std::wstring& skins, const std::wstring& folder);

// Where the skin folder, skins followed by name, lies as the file system
// sees it (an 8.3 alias of Languages is the Languages folder); nothing when
// that cannot be told. Asks the folders that exist so far; whether the skin
// folder itself exists yet is part of the answer.
std::optional<SkinFolderPlace> skinFolderPlace(const std::wstring& skins, const std::wstring& name);

// skinFolderPlace is Inside.
bool liesInsideSkinsFolder(const std::wstring& skins, const std::wstring& name);

// Whether files of these sizes fit the volume of folder and leave its reserve
// free. The folder need not exist yet: its nearest existing ancestor is asked.
bool fitsFreeSpace(const std::wstring& folder, const std::vector<std::uint64_t>& fileSizes);

// The folder the entries go to, held open from its last check until the
// last file is written, and the identity it had then. Held without
// FILE_SHARE_DELETE: renaming or deleting a folder asks for DELETE access,
// which Windows then refuses to everyone else (Wine does not).
struct HeldFolder {
    vontara::ScopedHandle handle;
    std::optional<FileIdentity> identity;  // absent when it could not be opened
};

HeldFolder holdFolder(const std::wstring& folder);

// The skin folder, held, once more judged where it lies: what is held is
// what the check saw at the folder's path (skins followed by name), so that
// a link put there before the hold is not taken for the folder that was made.
bool holdsCheckedSkinFolder(const HeldFolder& held, const std::wstring& skins, const std::wstring& name);

// Whether the open file lies in the held folder now, by the folder its final
// path names: a junction or symbolic link that another process put in place
// of the folder, or of the file, since the folder was checked leads elsewhere.
bool liesInHeldFolder(HANDLE file, const HeldFolder& folder);

// Whether path names an existing folder.
bool isFolder(const std::wstring& path);

// The folder whose write was refused when path could not be made or written:
// path itself when it is a folder (standing where a file must go), else the
// nearest folder above it that exists, the one the item was to be made in.
std::wstring refusingFolder(std::wstring path);
