#include "installer/WideFileFunctions.h"

#include <windows.h>

namespace {

// The stream is the file handle itself; a failed call shows as a short read
// or a failed seek, which the archive code checks.
HANDLE handleOf(voidpf stream) { return static_cast<HANDLE>(stream); }

voidpf ZCALLBACK openFile(voidpf, const void* path, int mode) {
    if (path == nullptr) return nullptr;
    DWORD access = GENERIC_READ;
    DWORD share = FILE_SHARE_READ;
    DWORD disposition = OPEN_EXISTING;
    if (mode & ZLIB_FILEFUNC_MODE_CREATE) {
        access = GENERIC_READ | GENERIC_WRITE;
        share = 0;
        disposition = CREATE_ALWAYS;
    } else if (mode & ZLIB_FILEFUNC_MODE_WRITE) {
        access = GENERIC_READ | GENERIC_WRITE;
        share = 0;
    }
    const HANDLE file = CreateFileW(static_cast<const wchar_t*>(path), access, share, nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

uLong ZCALLBACK readFile(voidpf, voidpf stream, void* buffer, uLong size) {
    DWORD read = 0;
    if (!ReadFile(handleOf(stream), buffer, size, &read, nullptr)) return 0;
    return read;
}

uLong ZCALLBACK writeFile(voidpf, voidpf stream, const void* buffer, uLong size) {
    DWORD written = 0;
    if (!WriteFile(handleOf(stream), buffer, size, &written, nullptr)) return 0;
    return written;
}

ZPOS64_T ZCALLBACK tellFile(voidpf, voidpf stream) {
    LARGE_INTEGER position = {};
    LARGE_INTEGER none = {};
    if (!SetFilePointerEx(handleOf(stream), none, &position, FILE_CURRENT)) return static_cast<ZPOS64_T>(-1);
    return static_cast<ZPOS64_T>(position.QuadPart);
}

long ZCALLBACK seekFile(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    DWORD method = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: method = FILE_BEGIN; break;
    case ZLIB_FILEFUNC_SEEK_CUR: method = FILE_CURRENT; break;
    case ZLIB_FILEFUNC_SEEK_END: method = FILE_END; break;
    default: return -1;
    }
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(handleOf(stream), distance, nullptr, method) ? 0 : -1;
}

int ZCALLBACK closeFile(voidpf, voidpf stream) { return CloseHandle(handleOf(stream)) ? 0 : -1; }

int ZCALLBACK testError(voidpf, voidpf) { return 0; }

// Only reading: a held package is never written through the archive code.
voidpf ZCALLBACK openHeldFile(voidpf heldFile, const void*, int mode) {
    if ((mode & (ZLIB_FILEFUNC_MODE_WRITE | ZLIB_FILEFUNC_MODE_CREATE)) != 0) return nullptr;
    return heldFile;
}

int ZCALLBACK keepHeldFile(voidpf, voidpf) { return 0; }

}  // namespace

void fillWideFileFunctions(zlib_filefunc64_def& functions) {
    functions.zopen64_file = openFile;
    functions.zread_file = readFile;
    functions.zwrite_file = writeFile;
    functions.ztell64_file = tellFile;
    functions.zseek64_file = seekFile;
    functions.zclose_file = closeFile;
    functions.zerror_file = testError;
    functions.opaque = nullptr;
}

void fillHeldFileFunctions(zlib_filefunc64_def& functions, void* heldFile) {
    fillWideFileFunctions(functions);
    functions.zopen64_file = openHeldFile;
    functions.zclose_file = keepHeldFile;
    functions.opaque = heldFile;
}
