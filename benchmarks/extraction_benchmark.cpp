// What extracting a large package costs: extractPackage with its 256-byte
// chunk and one write per chunk, the same loop with a 64 KiB chunk, and a
// pass that only decompresses into memory, the limit for any copy loop.
// Then what the dialog's status and progress cost: Install in the dialog on
// a package of many tiny files, against the same extraction with no updates.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/InProcessDialog.h"
#include "installer/InstallerDialog.h"
#include "installer/InstallerState.h"
#include "installer/PackageArchive.h"
#include "installer/PackageExtraction.h"
#include "installer/SkinsFolderLocation.h"
#include "common/ScopedWin.h"
#include "common/VontaraClient.h"
#include "tests/support/ZipFixture.h"
#include "installer/res/resource.h"

namespace {

constexpr int kEntries = 2000;
// Entry sizes spread evenly below this: 64 MiB in all.
constexpr std::size_t kMaxEntryBytes = 2 * (64u << 20) / kEntries;
constexpr int kRuns = 5;
// The dialog's package: so small that the updates of each entry weigh.
constexpr int kTinyEntries = 1500;

class NoProgress : public InstallProgress {
public:
    void advance() override { ++entries; }
    void showStatus(const std::wstring&) override {}
    int entries = 0;
};

// Deterministic, so that every run measures the same package.
class Random {
public:
    std::uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_;
    }

private:
    std::uint32_t state_ = 12345;
};

// Every other entry is text-like and compresses well; the rest is noise
// that deflate cannot shrink (as in the pictures of real skins).
std::vector<testing_support::ZipEntry> makeEntries(std::uint64_t& totalBytes) {
    static const char* const words[] = {"skin ", "button ", "background ", "colour=#336699 ", "<frame/>\r\n"};
    Random random;
    std::vector<testing_support::ZipEntry> entries;
    entries.emplace_back("manifest.xml", testing_support::manifestXml("name=\"Benchmark\""));
    totalBytes = entries.back().data.size();
    for (int i = 1; i < kEntries; ++i) {
        const std::size_t size = random.next() % kMaxEntryBytes;
        std::string data;
        data.reserve(size + 16);
        if (i % 2 == 0) {
            while (data.size() < size) data += words[random.next() % 5];
            data.resize(size);
        } else {
            while (data.size() < size) data.push_back(static_cast<char>(random.next() >> 24));
        }
        char name[32];
        std::snprintf(name, sizeof name, "%s/e%04d.%s", i % 2 == 0 ? "layout" : "images", i,
                      i % 2 == 0 ? "txt" : "png");
        totalBytes += data.size();
        entries.emplace_back(name, std::move(data));
    }
    return entries;
}

double seconds(LARGE_INTEGER start, LARGE_INTEGER end) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The extracted skin folder is flat, as extraction flattens every entry.
void removeFlatFolder(const std::wstring& folder) {
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                DeleteFileW((folder + L"\\" + data.cFileName).c_str());
            }
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

// Median of kRuns timed runs after one untimed warm-up; prepare() runs
// before each, outside the timing. False when a run fails.
bool medianSeconds(const std::function<void()>& prepare, const std::function<bool()>& run, double& median) {
    std::vector<double> times;
    for (int i = 0; i <= kRuns; ++i) {
        prepare();
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        const bool ok = run();
        QueryPerformanceCounter(&end);
        if (!ok) return false;
        if (i > 0) times.push_back(seconds(start, end));
    }
    std::sort(times.begin(), times.end());
    median = times[times.size() / 2];
    return true;
}

// Reads every entry into memory and drops it; what any extraction must do at least.
bool decompressOnly(std::uint64_t& bytes) {
    const ScopedUnzFile package = openPackage();
    if (!package) return false;
    unz_global_info global;
    if (unzGetGlobalInfo(package.get(), &global) != UNZ_OK) return false;
    static char buffer[64 * 1024];
    bytes = 0;
    for (uLong index = 0; index < global.number_entry; ++index) {
        ScopedCurrentEntry entry(package.get());
        if (!entry) return false;
        int read;
        while ((read = unzReadCurrentFile(package.get(), buffer, sizeof buffer)) > 0) bytes += read;
        if (read < 0 || entry.close() != UNZ_OK) return false;
        if (index + 1 < global.number_entry && unzGoToNextFile(package.get()) != UNZ_OK) return false;
    }
    return true;
}

// Creates and closes the files that extraction writes, with no data: what
// the platform's file creation alone costs.
bool createFilesOnly(const std::wstring& folder, const std::vector<std::wstring>& baseNames) {
    if (!CreateDirectoryW(folder.c_str(), nullptr)) return false;
    for (const std::wstring& name : baseNames) {
        const HANDLE file = CreateFileW((folder + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_ARCHIVE, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        CloseHandle(file);
    }
    return true;
}

// The client's key, naming `installation` as its folder, below a scratch key
// that stands in for HKEY_CURRENT_USER in this process: Install reads the
// skins folder from there, and the prefix's own client key stays untouched.
class ClientKeyStandIn {
public:
    explicit ClientKeyStandIn(const std::wstring& installation)
        : path_(L"Software\\VontaraBenchmark-" + std::to_wstring(GetCurrentProcessId())) {
        vontara::ScopedRegKey client;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, (path_ + L"\\" + vontara::kClientKey).c_str(), 0, nullptr, 0,
                            KEY_SET_VALUE, nullptr, client.receive(), nullptr) != ERROR_SUCCESS ||
            RegSetValueExW(client.get(), vontara::kInstallPathValue, 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(installation.c_str()),
                           static_cast<DWORD>((installation.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS ||
            RegOpenKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_ALL_ACCESS, root_.receive()) != ERROR_SUCCESS) {
            return;
        }
        active_ = RegOverridePredefKey(HKEY_CURRENT_USER, root_.get()) == ERROR_SUCCESS;
    }
    ~ClientKeyStandIn() {
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        root_.reset();
        RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    }
    ClientKeyStandIn(const ClientKeyStandIn&) = delete;
    ClientKeyStandIn& operator=(const ClientKeyStandIn&) = delete;

    bool active() const { return active_; }

private:
    std::wstring path_;
    vontara::ScopedRegKey root_;
    bool active_ = false;
};

// Install pressed in a shown dialog; whether it reports the skin installed.
bool installs(const testing_support::InProcessDialog& dialog) {
    dialog.install();
    return dialog.status() == L"Skin successfully installed.";
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct DialogTimes {
    double dialog = 0;  // median seconds of Install in the dialog
    double plain = 0;   // median seconds without updates
    double ratio = 0;   // median of the ratios of each pair of runs
};

// Install in the dialog against locating the folder and extracting with no
// updates, as Install does. The two run in pairs, so that a machine that
// slows down for a while weighs on both of a pair. False when a run fails.
bool timeDialogInstall(const std::wstring& package, const std::wstring& folder, DialogTimes& result) {
    std::vector<double> dialogTimes, plainTimes, ratios;
    NoProgress progress;
    for (int i = 0; i <= kRuns; ++i) {
        removeFlatFolder(folder);
        double dialogTime = 0, plainTime = 0;
        {
            const testing_support::InProcessDialog dialog(package);
            dialog.show();
            LARGE_INTEGER start, end;
            QueryPerformanceCounter(&start);
            const bool installed = installs(dialog);
            QueryPerformanceCounter(&end);
            if (!installed) return false;
            dialogTime = seconds(start, end);
        }
        removeFlatFolder(folder);
        {
            const testing_support::InProcessDialog dialog(
                package);  // the same inspection, with no dialog in the timing
            dialog.show();
            LARGE_INTEGER start, end;
            QueryPerformanceCounter(&start);
            locateSkinsFolder();
            const bool extracted = extractPackage(progress);
            QueryPerformanceCounter(&end);
            if (!extracted) return false;
            plainTime = seconds(start, end);
        }
        if (i > 0) {
            dialogTimes.push_back(dialogTime);
            plainTimes.push_back(plainTime);
            ratios.push_back(dialogTime / plainTime);
        }
    }
    result = {median(dialogTimes), median(plainTimes), median(ratios)};
    removeFlatFolder(folder);
    return true;
}

}  // namespace

int main() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring work = std::wstring(temp) + L"vontara-benchmark-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring skins = work + L"\\Skins\\";
    const std::wstring skinFolder = skins + L"Benchmark";
    CreateDirectoryW(work.c_str(), nullptr);
    CreateDirectoryW(skins.c_str(), nullptr);

    std::uint64_t totalBytes = 0;
    const std::wstring package = work + L"\\benchmark.sks";
    std::vector<std::wstring> baseNames;
    {
        const std::vector<testing_support::ZipEntry> entries = makeEntries(totalBytes);
        if (!testing_support::writeZip(package, entries)) {
            std::fprintf(stderr, "cannot write the package\n");
            return 1;
        }
        for (const testing_support::ZipEntry& entry : entries) {
            const std::string base(entryBaseName(entry.name));
            baseNames.emplace_back(base.begin(), base.end());
        }
    }
    WIN32_FILE_ATTRIBUTE_DATA attributes = {};
    GetFileAttributesExW(package.c_str(), GetFileExInfoStandard, &attributes);

    resetInstallerState();
    installerState.packagePath = package;
    installerState.kind = PackageKind::Skin;
    installerState.manifest.name = L"Benchmark";
    installerState.targetFolder = skins;

    const double mebibytes = static_cast<double>(totalBytes) / (1024.0 * 1024.0);
    std::printf("package: %d entries, %.1f MiB of data, %.1f MiB compressed; median of %d runs each\n", kEntries,
                mebibytes, attributes.nFileSizeLow / (1024.0 * 1024.0), kRuns);

    double limit = 0, specified = 0, large = 0;
    std::uint64_t decompressed = 0;
    const auto nothing = [] {};
    const auto clean = [&] { removeFlatFolder(skinFolder); };
    if (!medianSeconds(
            nothing, [&] { return decompressOnly(decompressed); }, limit) ||
        decompressed != totalBytes) {
        std::fprintf(stderr, "the decompress-only pass failed\n");
        return 1;
    }
    NoProgress progress;
    if (!medianSeconds(
            clean, [&] { return extractPackage(progress); }, specified)) {
        std::fprintf(stderr, "extractPackage failed\n");
        return 1;
    }
    static char chunk[64 * 1024];
    if (!medianSeconds(
            clean,
            [&] {
                return extractPackage(progress, nullptr, {chunk, sizeof chunk});
            },
            large)) {
        std::fprintf(stderr, "extraction with a 64 KiB chunk failed\n");
        return 1;
    }
    double files = 0;
    if (!medianSeconds(
            clean, [&] { return createFilesOnly(skinFolder, baseNames); }, files)) {
        std::fprintf(stderr, "creating the files failed\n");
        return 1;
    }
    clean();
    releasePackage();  // the installer holds the package from its first opening
    DeleteFileW(package.c_str());

    const auto row = [&](const char* what, double time) {
        std::printf("%-40s %8.0f ms %8.1f MiB/s %6.2fx the limit\n", what, time * 1000, mebibytes / time, time / limit);
    };
    row("extractPackage (256-byte chunk)", specified);
    row("same loop, 64 KiB chunk", large);
    row("decompress only, into memory (limit)", limit);
    std::printf("for comparison: creating and closing the %d files alone takes %.0f ms\n", kEntries, files * 1000);

    // The dialog: a package of tiny entries, installed into a client
    // installation below the work folder.
    const std::wstring tinyPackage = work + L"\\tiny.sks";
    {
        std::vector<testing_support::ZipEntry> entries;
        entries.emplace_back("manifest.xml", testing_support::manifestXml("name=\"Tiny\""));
        for (int i = 1; i < kTinyEntries; ++i) entries.emplace_back("t" + std::to_string(i) + ".txt", "tiny");
        if (!testing_support::writeZip(tinyPackage, entries)) {
            std::fprintf(stderr, "cannot write the package of tiny entries\n");
            return 1;
        }
    }
    DialogTimes dialogTimes;
    bool timed = false;
    {
        const ClientKeyStandIn client(work);
        timed = client.active() && timeDialogInstall(tinyPackage, skins + L"Tiny", dialogTimes);
    }
    releasePackage();
    DeleteFileW(tinyPackage.c_str());
    SetCurrentDirectoryW(temp);  // Install made the skins folder the current one
    RemoveDirectoryW(skins.c_str());
    RemoveDirectoryW(work.c_str());
    if (!timed) {
        std::fprintf(stderr, "Install in the dialog failed (it needs a display)\n");
        return 1;
    }
    std::printf("\nInstall of %d tiny entries, median of %d pairs of runs:\n", kTinyEntries, kRuns);
    std::printf("%-40s %8.0f ms %6.2fx without updates (median of the pairs)\n", "in the dialog",
                dialogTimes.dialog * 1000, dialogTimes.ratio);
    std::printf("%-40s %8.0f ms\n", "without status and progress updates", dialogTimes.plain * 1000);
    return 0;
}
