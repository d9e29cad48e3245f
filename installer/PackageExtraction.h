// Installing an inspected package into the client's skins folder.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "installer/InstallProgress.h"

// Data is copied through a chunk of this size, one write per chunk.
inline constexpr std::size_t kCopyChunkBytes = 256;

// A caller's buffer to copy through in its place; none when bytes is null.
struct CopyChunk {
    char* bytes = nullptr;
    std::size_t size = 0;
};

// Creates the folder and its missing parents; whether it exists afterwards.
// A creation the system refused leaves its error code in *error, when given.
bool makeDirectoryPath(const std::wstring& path, DWORD* error = nullptr);

// Why extraction failed, where the user can do something about it.
enum class ExtractionProblem {
    None,               // installed, or failed for a reason none of these names
    NoRoom,             // the volume has too little room for the files and its reserve
    NoLanguagesFolder,  // a language package, and the client's Languages folder is missing
    WriteRefused,       // a folder refused a write: error and folder say which
};

struct ExtractionFailure {
    ExtractionProblem problem = ExtractionProblem::None;
    // The error code of the creation or write that failed (ERROR_ACCESS_DENIED,
    // ERROR_WRITE_PROTECT, ERROR_DISK_FULL ...); ERROR_SUCCESS when none did.
    DWORD writeError = ERROR_SUCCESS;
    // WriteRefused: the folder whose write was refused, as extraction named
    // it: the folder the file or folder was to be made in, or the item itself
    // when it is a folder standing where a file must go.
    std::wstring folder;
};

// Writes every entry, flattened to its base name, into the skin's folder or
// the Languages folder, reporting each entry to progress. False on the first
// failure. Writes nothing unless the package passes every entry rule of
// inspection, the skin folder is a folder of its own strictly inside the
// skins folder (by the folders themselves, whatever aliases name them), and
// the stated sizes fit the volume with its reserve left free. Each file is
// checked, once opened, to lie in the folder that was checked: one reached
// through a link or a swapped folder fails the extraction, and is deleted
// when extraction created it. No entry replaces the manifest's file once
// that is written.
//
// Why it failed goes to *failure, when given, reset first. The copy goes
// through chunk when given, to measure what the chunk's size costs; through
// one of kCopyChunkBytes otherwise.
bool extractPackage(InstallProgress& progress, ExtractionFailure* failure = nullptr, CopyChunk chunk = {});

// For tests: called with a file's path just before a file that failed is
// deleted, to stand for another process that moves folders meanwhile;
// nullptr for none.
void setBeforeDiscard(void (*hook)(const std::wstring& path));
