// Zip packages made by the tests themselves: entries written with minizip's
// writer, and the header and data corruptions that no writer would produce.
// Free of the test framework, so that benchmarks can use it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct ZipEntry {
    ZipEntry(std::string entryName, std::string entryData, int entryMethod = 8, std::string entryPassword = {})
        : name(std::move(entryName)),
          data(std::move(entryData)),
          method(entryMethod),
          password(std::move(entryPassword)) {}

    std::string name;  // stored bytes, which the installer takes as UTF-8
    std::string data;
    int method;            // 0 stored, 8 deflate
    std::string password;  // not empty: an encrypted entry
};

// Writes the entries, in order, as a new archive at path (any Unicode path);
// false when the archive cannot be written.
bool writeZip(const std::wstring& path, const std::vector<ZipEntry>& entries);

// A manifest element with the given attribute text, e.g. R"(name="Blue")".
std::string manifestXml(const std::string& attributes);

// Header fields of an entry, changed in its local and central header alike
// so that the reader's consistency check between the two still passes.
enum class ZipField {
    Flags,   // general purpose bits; bit 0 is encryption, bit 11 UTF-8 names
    Method,  // 0 stored, 8 deflate, 12 bzip2 ...
    Crc,
    UncompressedSize,   // more than the data holds: an entry that ends early
    LocalHeaderOffset,  // central header only: where the reader finds the entry
};
bool patchZipField(const std::wstring& path, std::size_t entryIndex, ZipField field, std::uint32_t value);

// Overwrites the first bytes of an entry's stored data.
bool patchZipData(const std::wstring& path, std::size_t entryIndex, const std::string& bytes);

// Where an entry lies in an archive's bytes.
struct ZipEntryLayout {
    std::size_t centralHeader = 0;
    std::size_t localHeader = 0;
    std::size_t data = 0;
    std::uint32_t compressedSize = 0;
};
// Empty when the bytes hold no readable central directory.
std::vector<ZipEntryLayout> zipLayout(const std::string& archive);

}  // namespace testing_support
