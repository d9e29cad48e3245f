#include "ManifestReader.h"

#include <windows.h>

#include <cstring>

#include "AsciiText.h"
#include "InstallerState.h"
#include "ManifestScanner.h"

std::optional<std::wstring> utf8ToWide(const char* text) {
    const int length = static_cast<int>(std::strlen(text));
    const int wideLength = MultiByteToWideChar(CP_UTF8, 0, text, length, nullptr, 0);
    if (wideLength == 0) return std::nullopt;
    std::wstring wide(static_cast<size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, length, wide.data(), wideLength);
    return wide;
}

void readManifest(const char* text) {
    // The terminating zero is converted too; the scanner stops at the element's end anyway.
    const int wideLength = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (wideLength == 0) return;
    std::wstring wide(static_cast<size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), wideLength);

    const std::optional<std::wstring> type = getManifestAttribute(wide, L"type");
    std::optional<std::wstring> name = getManifestAttribute(wide, L"name");
    std::optional<std::wstring> version = getManifestAttribute(wide, L"version");
    std::optional<std::wstring> author = getManifestAttribute(wide, L"author");
    std::optional<std::wstring> updatedby = getManifestAttribute(wide, L"updatedby");

    if (type && vontara::equalsIgnoringAsciiCase(*type, L"language")) installerState.kind = PackageKind::Language;

    ManifestInfo& manifest = installerState.manifest;
    if (name) manifest.name = std::move(name);
    if (version) manifest.version = std::move(version);
    if (author) manifest.author = std::move(author);
    if (updatedby) manifest.updatedby = std::move(updatedby);
}
