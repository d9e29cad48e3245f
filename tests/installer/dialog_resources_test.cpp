// The installer's resources as skin.exe carries them: the dialog template
// control by control, the banner bitmap and the icon groups, read from the
// built program loaded as a data file.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ProcessRunner.h"
#include "common/ScopedWin.h"
#include "installer/res/resource.h"

namespace {

using namespace testing_support;

class ResourceReader {
public:
    explicit ResourceReader(const char* data, size_t size) : data_(data), size_(size) {}

    bool ok() const { return ok_; }
    size_t offset() const { return offset_; }
    void alignTo(size_t bytes) { offset_ = (offset_ + bytes - 1) / bytes * bytes; }

    template <typename T>
    T read() {
        T value{};
        if (offset_ + sizeof value > size_) {
            ok_ = false;
            return value;
        }
        memcpy(&value, data_ + offset_, sizeof value);
        offset_ += sizeof value;
        return value;
    }
    std::wstring readString() {
        std::wstring text;
        for (wchar_t c = read<wchar_t>(); ok_ && c != L'\0'; c = read<wchar_t>()) text += c;
        return text;
    }
    // A name or an ordinal: the predefined classes may be written either way.
    std::wstring readNameOrOrdinal() {
        const WORD first = read<WORD>();
        if (first == 0) return L"";
        if (first == 0xFFFF) {
            switch (const WORD ordinal = read<WORD>()) {
            case 0x0080: return L"BUTTON";
            case 0x0082: return L"STATIC";
            default: return L"#" + std::to_wstring(ordinal);
            }
        }
        offset_ -= sizeof first;
        return readString();
    }

private:
    const char* data_;
    size_t size_;
    size_t offset_ = 0;
    bool ok_ = true;
};

std::wstring upper(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(towupper(c));
    return text;
}

class InstallerResources : public ::testing::Test {
protected:
    vontara::ScopedLibrary program{LoadLibraryExW(binPath(L"skin.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)};

    std::string resource(const wchar_t* type, int id) const {
        HRSRC found = FindResourceW(program.get(), MAKEINTRESOURCEW(id), type);
        if (found == nullptr) return {};
        const char* data = static_cast<const char*>(LockResource(LoadResource(program.get(), found)));
        return std::string(data, SizeofResource(program.get(), found));
    }

    // (width, bits per pixel) of each image of an icon group, in its order,
    // as the group lists them and as each image's own header says.
    std::vector<std::pair<int, int>> iconImages(int group) const {
        std::vector<std::pair<int, int>> images;
        const std::string directory = resource(RT_GROUP_ICON, group);
        ResourceReader reader(directory.data(), directory.size());
        reader.read<WORD>();
        EXPECT_EQ(reader.read<WORD>(), 1) << "an icon group";
        const WORD count = reader.read<WORD>();
        for (WORD i = 0; i < count && reader.ok(); ++i) {
            const BYTE width = reader.read<BYTE>();
            reader.read<BYTE>();  // height
            const BYTE colours = reader.read<BYTE>();
            reader.read<BYTE>();
            reader.read<WORD>();  // planes
            const WORD bits = reader.read<WORD>();
            reader.read<DWORD>();
            const WORD id = reader.read<WORD>();
            EXPECT_EQ(colours, bits == 4 ? 16 : 0);

            const std::string image = resource(RT_ICON, id);
            BITMAPINFOHEADER header = {};
            EXPECT_GE(image.size(), sizeof header);
            memcpy(&header, image.data(), std::min(image.size(), sizeof header));
            EXPECT_EQ(header.biWidth, width == 0 ? 256 : width);
            EXPECT_EQ(header.biBitCount, bits);
            images.emplace_back(header.biWidth, header.biBitCount);
        }
        return images;
    }
};

struct TemplateControl {
    DWORD id;
    std::wstring className;
    std::wstring text;
    DWORD style;
    short x, y, cx, cy;

    bool operator==(const TemplateControl& o) const {
        return id == o.id && upper(className) == upper(o.className) && text == o.text && style == o.style && x == o.x &&
               y == o.y && cx == o.cx && cy == o.cy;
    }
};

void PrintTo(const TemplateControl& c, std::ostream* out) {
    *out << c.id << " " << ::testing::PrintToString(c.className) << " " << ::testing::PrintToString(c.text) << " 0x"
         << std::hex << c.style << std::dec << " " << c.x << "," << c.y << " " << c.cx << "x" << c.cy;
}

TEST_F(InstallerResources, DialogTemplate) {
    ASSERT_TRUE(program);
    const std::string dialog = resource(RT_DIALOG, IDD_INSTALLER);
    ASSERT_FALSE(dialog.empty());
    ResourceReader reader(dialog.data(), dialog.size());
    EXPECT_EQ(reader.read<WORD>(), 1);
    EXPECT_EQ(reader.read<WORD>(), 0xFFFF) << "an extended template";
    EXPECT_EQ(reader.read<DWORD>(), 0u) << "help id";
    EXPECT_EQ(reader.read<DWORD>(), 0u) << "extended style";
    EXPECT_EQ(reader.read<DWORD>(), 0x80CA08C0u) << "style";
    const WORD count = reader.read<WORD>();
    EXPECT_EQ(reader.read<short>(), 0);
    EXPECT_EQ(reader.read<short>(), 0);
    EXPECT_EQ(reader.read<short>(), 292);
    EXPECT_EQ(reader.read<short>(), 135);
    EXPECT_EQ(reader.readNameOrOrdinal(), L"") << "menu";
    EXPECT_EQ(reader.readNameOrOrdinal(), L"") << "class";
    EXPECT_EQ(reader.readString(), L"Vontara Skin Installer");
    EXPECT_EQ(reader.read<WORD>(), 8) << "points";
    EXPECT_EQ(reader.read<WORD>(), 0) << "weight";
    EXPECT_EQ(reader.read<BYTE>(), 0) << "italic";
    EXPECT_EQ(reader.read<BYTE>(), 0) << "character set";
    EXPECT_EQ(reader.readString(), L"Tahoma");

    std::vector<TemplateControl> controls;
    for (WORD i = 0; i < count && reader.ok(); ++i) {
        reader.alignTo(4);
        EXPECT_EQ(reader.read<DWORD>(), 0u) << "help id";
        EXPECT_EQ(reader.read<DWORD>(), 0u) << "extended style";
        TemplateControl control;
        control.style = reader.read<DWORD>();
        control.x = reader.read<short>();
        control.y = reader.read<short>();
        control.cx = reader.read<short>();
        control.cy = reader.read<short>();
        control.id = reader.read<DWORD>();
        control.className = reader.readNameOrOrdinal();
        control.text = reader.readNameOrOrdinal();
        const WORD extra = reader.read<WORD>();
        for (WORD b = 0; b < extra; ++b) reader.read<BYTE>();
        controls.push_back(control);
    }
    ASSERT_TRUE(reader.ok());
    const std::vector<TemplateControl> expected = {
        {IDC_PANEL, L"STATIC", L"", 0x50020000, 0, 31, 293, 75},
        {IDC_TITLE, L"STATIC", L"Unknown Skin", 0x50020000, 10, 38, 265, 14},
        {IDC_AUTHORS, L"STATIC", L"Unknown Author", 0x50020000, 10, 52, 265, 19},
        {IDC_PROGRESS, L"msctls_progress32", L"Progress1", 0x50800000, 10, 74, 273, 10},
        {IDC_STATUS, L"STATIC", L"Ready to install", 0x50020000, 10, 91, 273, 8},
        {0xFFFFFFFF, L"STATIC", L"", 0x50000010, 0, 106, 293, 1},
        {IDC_SELECT, L"BUTTON", L"Select &Skin", 0x50010000, 9, 114, 83, 15},
        {IDC_INSTALL, L"BUTTON", L"&Install", 0x50010001, 190, 114, 45, 15},
        {IDOK, L"BUTTON", L"&Close", 0x50010000, 240, 114, 45, 15},
    };
    EXPECT_EQ(controls, expected);
}

TEST_F(InstallerResources, BannerIs8BitsWithAFullColourTable) {
    ASSERT_TRUE(program);
    const std::string banner = resource(RT_BITMAP, IDB_BANNER);
    BITMAPINFOHEADER header = {};
    ASSERT_GE(banner.size(), sizeof header);
    memcpy(&header, banner.data(), sizeof header);
    // Made for 200 %: the dialog draws it down to its own width.
    EXPECT_EQ(header.biWidth, 876);
    EXPECT_EQ(header.biHeight, 100);
    EXPECT_EQ(header.biBitCount, 8);
    EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));
    EXPECT_TRUE(header.biClrUsed == 0 || header.biClrUsed == 256) << header.biClrUsed;
    // Header, 256 table entries, 100 rows of 876 bytes.
    EXPECT_EQ(banner.size(), sizeof header + 256 * 4 + 876 * 100);
}

// What Windows reads from the manifest: the DPI awareness and the versions
// the program was made for. Wine reads the first but not the second.
TEST_F(InstallerResources, ManifestDeclaresDpiAwarenessAndSupportedVersions) {
    ASSERT_TRUE(program);
    const std::string manifest = resource(RT_MANIFEST, 1);
    ASSERT_FALSE(manifest.empty());
    const struct {
        const char* what;
        const char* text;
    } declarations[] = {
        {"system aware before Windows 10 1607",
         "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>"},
        {"per-monitor v2, else system aware",
         "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2, System"
         "</dpiAwareness>"},
        {"Windows 7", "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>"},
        {"Windows 8", "<supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>"},
        {"Windows 8.1", "<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>"},
        {"Windows 10 and 11", "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"},
    };
    for (const auto& d : declarations) {
        SCOPED_TRACE(d.what);
        EXPECT_NE(manifest.find(d.text), std::string::npos);
    }
}

BOOL CALLBACK collectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR names) {
    reinterpret_cast<std::vector<ULONG_PTR>*>(names)->push_back(reinterpret_cast<ULONG_PTR>(name));
    return TRUE;
}

TEST_F(InstallerResources, IconGroups) {
    ASSERT_TRUE(program);
    using Images = std::vector<std::pair<int, int>>;
    EXPECT_EQ(iconImages(IDI_WINDOW), (Images{{48, 4}, {48, 8}, {32, 4}, {32, 8}, {16, 4}, {16, 8}}));
    EXPECT_EQ(iconImages(IDI_MAIN), (Images{{16, 8}, {32, 8}, {16, 32}, {48, 32}}));

    // Index 0, the .sks files' icon, is the first group of the file.
    std::vector<ULONG_PTR> groups;
    EnumResourceNamesW(program.get(), RT_GROUP_ICON, collectName, reinterpret_cast<LONG_PTR>(&groups));
    EXPECT_EQ(groups, (std::vector<ULONG_PTR>{IDI_MAIN, IDI_WINDOW}));

    EXPECT_NE(LoadIconW(program.get(), MAKEINTRESOURCEW(IDI_WINDOW)), nullptr) << GetLastError();
    for (int group : {IDI_MAIN, IDI_WINDOW}) {
        for (int size : {16, 32, 48}) {
            SCOPED_TRACE(::testing::Message() << group << " at " << size);
            HICON icon =
                static_cast<HICON>(LoadImageW(program.get(), MAKEINTRESOURCEW(group), IMAGE_ICON, size, size, 0));
            EXPECT_NE(icon, nullptr) << GetLastError();
            if (icon != nullptr) DestroyIcon(icon);
        }
    }
}

}  // namespace
