#include "installer/ManifestReader.h"

#include <windows.h>

#include <cstring>
#include <string_view>

#include "common/AsciiText.h"
#include "installer/InstallerState.h"
#include "installer/ManifestScanner.h"
#include "common/TextConversion.h"

void readManifest(const char* text) {
    // The terminating zero is converted too; the scanner stops at the element's end anyway.
    const std::optional<std::wstring> converted =
        vontara::wideFromCodePage(CP_UTF8, std::string_view(text, std::strlen(text) + 1));
    if (!converted) return;
    const std::wstring& wide = *converted;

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
