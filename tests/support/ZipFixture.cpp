#include "tests/support/ZipFixture.h"

#include <windows.h>

#include <zip.h>

#include <optional>
#include <utility>

#include "tests/support/FileContents.h"
#include "common/ScopedWin.h"
#include "installer/WideFileFunctions.h"

namespace testing_support {

namespace {

// An archive being written; closing it writes the central directory, so the
// one close whose result matters is done by hand.
struct ZipFileTraits {
    using Value = zipFile;
    static Value none() { return nullptr; }
    static bool isNone(Value file) { return file == nullptr; }
    static void close(Value file) { zipClose(file, nullptr); }
};
using ScopedZipFile = vontara::Scoped<ZipFileTraits>;

bool addEntry(zipFile zip, const ZipEntry& entry) {
    zip_fileinfo info = {};
    info.tmz_date = {0, 0, 12, 1, 0, 2020};  // fixed, so that equal entries give equal bytes
    const bool encrypted = !entry.password.empty();
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size()));
    if (zipOpenNewFileInZip3(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, entry.method,
                             entry.method == 0 ? 0 : Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                             Z_DEFAULT_STRATEGY, encrypted ? entry.password.c_str() : nullptr, crc) != ZIP_OK) {
        return false;
    }
    const bool written = entry.data.empty() || zipWriteInFileInZip(zip, entry.data.data(),
                                                                   static_cast<unsigned>(entry.data.size())) == ZIP_OK;
    return zipCloseFileInZip(zip) == ZIP_OK && written;
}

std::uint32_t readU16(const std::string& bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

std::uint32_t readU32(const std::string& bytes, std::size_t at) {
    return readU16(bytes, at) | readU16(bytes, at + 2) << 16;
}

void writeLittleEndian(std::string& bytes, std::size_t at, std::uint32_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndRecordSize = 22;

}  // namespace

bool writeZip(const std::wstring& path, const std::vector<ZipEntry>& entries) {
    zlib_filefunc64_def functions;
    fillWideFileFunctions(functions);
    ScopedZipFile zip(zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &functions));
    if (zip.get() == nullptr) return false;
    for (const ZipEntry& entry : entries) {
        if (!addEntry(zip.get(), entry)) return false;
    }
    return zipClose(zip.release(), nullptr) == ZIP_OK;
}

std::string manifestXml(const std::string& attributes) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<manifest " + attributes + "/>\r\n";
}

std::vector<ZipEntryLayout> zipLayout(const std::string& archive) {
    std::vector<ZipEntryLayout> layout;
    if (archive.size() < kEndRecordSize) return layout;
    std::size_t end = archive.size() - kEndRecordSize + 1;
    do {
        --end;
    } while (end > 0 && readU32(archive, end) != kEndSignature);
    if (readU32(archive, end) != kEndSignature) return layout;

    const std::uint32_t count = readU16(archive, end + 10);
    std::size_t at = readU32(archive, end + 16);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (at + kCentralHeaderSize > archive.size() || readU32(archive, at) != kCentralSignature) return {};
        ZipEntryLayout entry;
        entry.centralHeader = at;
        entry.compressedSize = readU32(archive, at + 20);
        entry.localHeader = readU32(archive, at + 42);
        if (entry.localHeader + kLocalHeaderSize > archive.size() ||
            readU32(archive, entry.localHeader) != kLocalSignature) {
            return {};
        }
        entry.data = entry.localHeader + kLocalHeaderSize + readU16(archive, entry.localHeader + 26) +
                     readU16(archive, entry.localHeader + 28);
        layout.push_back(entry);
        at += kCentralHeaderSize + readU16(archive, at + 28) + readU16(archive, at + 30) + readU16(archive, at + 32);
    }
    return layout;
}

bool patchZipField(const std::wstring& path, std::size_t entryIndex, ZipField field, std::uint32_t value) {
    std::optional<std::string> read = readWholeFile(path);
    if (!read) return false;
    std::string& archive = *read;
    const std::vector<ZipEntryLayout> layout = zipLayout(archive);
    if (entryIndex >= layout.size()) return false;

    // Offsets of the field in the local header (none: 0), in the central header, and its size.
    std::size_t local = 0, central = 0, size = 0;
    switch (field) {
    case ZipField::Flags: local = 6, central = 8, size = 2; break;
    case ZipField::Method: local = 8, central = 10, size = 2; break;
    case ZipField::Crc: local = 14, central = 16, size = 4; break;
    case ZipField::UncompressedSize: local = 22, central = 24, size = 4; break;
    case ZipField::LocalHeaderOffset: local = 0, central = 42, size = 4; break;
    }
    if (local != 0) writeLittleEndian(archive, layout[entryIndex].localHeader + local, value, size);
    writeLittleEndian(archive, layout[entryIndex].centralHeader + central, value, size);
    return writeWholeFile(path, archive);
}

bool patchZipData(const std::wstring& path, std::size_t entryIndex, const std::string& bytes) {
    std::optional<std::string> read = readWholeFile(path);
    if (!read) return false;
    std::string& archive = *read;
    const std::vector<ZipEntryLayout> layout = zipLayout(archive);
    if (entryIndex >= layout.size() || layout[entryIndex].data + bytes.size() > archive.size()) return false;
    archive.replace(layout[entryIndex].data, bytes.size(), bytes);
    return writeWholeFile(path, archive);
}

}  // namespace testing_support
