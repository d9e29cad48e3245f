// The installer dialog end to end: the real skin.exe on packages written by
// the test, driven as a user would drive it (finding the window, reading its
// texts and states, pressing its buttons), and a fake client in a process of
// its own that records what the dialog posts to it. The client's keys are
// written to the real HKCU of the prefix, which skin.exe reads.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "tests/support/ProcessRunner.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/ScratchFolder.h"
#include "common/VontaraClient.h"
#include "tests/support/WindowDriver.h"
#include "tests/support/ZipFixture.h"
#include "installer/res/resource.h"

namespace {

using namespace testing_support;

const std::wstring kClientKey = vontara::kClientKey;
const std::wstring kSkinsKey = vontara::kSkinsKey;

constexpr wchar_t kReady[] = L"Ready to install";
constexpr wchar_t kInvalid[] = L"Please verify the skin is a valid Vontara Skin and try again.";
constexpr wchar_t kSkinInstalled[] = L"Skin successfully installed.";
constexpr wchar_t kLanguageInstalled[] = L"Language successfully installed.";
constexpr wchar_t kExtractionFailed[] = L"An error occurred extracting the skin.  Please try again.";
constexpr wchar_t kSkinNoRoom[] = L"The disk is too full for the skin. Free some space and try again.";
constexpr wchar_t kLanguageNoRoom[] = L"The disk is too full for the language. Free some space and try again.";
constexpr wchar_t kNoLanguagesFolder[] = L"Vontara has no Languages folder. Start or reinstall it, then try again.";
constexpr wchar_t kAccessDeniedStart[] = L"Access to ";
constexpr wchar_t kAccessDeniedEnd[] = L" was denied. Ask an administrator to let you write there.";
constexpr wchar_t kSkinNotTaken[] = L"Vontara did not accept the request. Restart it to show the new skin.";
constexpr wchar_t kLanguageNotTaken[] = L"Vontara did not accept the request. Restart it to choose the language.";

// What the fake client logs for each message the dialog may post.
const std::string kRestore = "posted WM_SYSCOMMAND 61728 0";
const std::string kShowClient = "posted WM_COMMAND 32879 0";
const std::string kReloadSkins = "posted WM_COMMAND 32959 0";
const std::string kApplySkin = "posted WM_COMMAND 32965 0";
const std::string kLanguageSettings = "posted WM_COMMAND 32974 0";

// The client's installation: a folder with its Skins folder, named by the
// Path value; the keys go again at the end.
class ClientInstallation {
public:
    ClientInstallation() {
        removeKeys();
        writeString(HKEY_CURRENT_USER, kClientKey, vontara::kInstallPathValue, folder_.path());
        CreateDirectoryW(skinsFolder().c_str(), nullptr);
    }
    ~ClientInstallation() { removeKeys(); }
    ClientInstallation(const ClientInstallation&) = delete;
    ClientInstallation& operator=(const ClientInstallation&) = delete;

    std::wstring skinsFolder() const { return folder_ / L"Skins"; }
    void createLanguagesFolder() const {
        ASSERT_TRUE(CreateDirectoryW((skinsFolder() + L"\\Languages").c_str(), nullptr));
    }

private:
    static void removeKeys() {
        deleteTree(HKEY_CURRENT_USER, kClientKey);
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Vontara");  // only when nothing else is left in it
    }

    ScratchFolder folder_{L"client"};
};

// fake_client.exe: the client's main window in its own process.
class FakeClient {
public:
    explicit FakeClient(bool maximized = false)
        : log_(folder_ / L"messages.log"),
          process_(testing_support::quoted(testPath(L"fake_client.exe")) + L" " + testing_support::quoted(log_) +
                   (maximized ? L" maximized" : L"")) {
        window_ = waitForWindow(process_.id(), vontara::kMainWindowClass, nullptr);
        EXPECT_NE(window_, nullptr) << "the fake client did not open its window";
        if (maximized) {
            EXPECT_TRUE(IsZoomed(window_));
        }
    }
    ~FakeClient() { finish(); }
    FakeClient(const FakeClient&) = delete;
    FakeClient& operator=(const FakeClient&) = delete;

    // Closes the client; the lines it logged, in order of arrival. Messages
    // posted before this reach it before the close does.
    std::vector<std::string> finish() {
        if (WaitForSingleObject(process_.handle(), 0) == WAIT_TIMEOUT) {
            PostMessageW(window_, WM_CLOSE, 0, 0);
            if (!process_.wait(15000)) process_.terminate();
        }
        std::vector<std::string> lines;
        const std::string log = readFileBytes(log_);
        for (size_t start = 0; start < log.size();) {
            size_t end = log.find('\n', start);
            if (end == std::string::npos) end = log.size();
            std::string line = log.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            start = end + 1;
        }
        return lines;
    }

private:
    ScratchFolder folder_{L"fake client"};
    std::wstring log_;
    ChildProcess process_;
    HWND window_ = nullptr;
};

// One run of skin.exe (or of a program with its dialog) on a package.
class InstallerRun {
public:
    explicit InstallerRun(const std::wstring& packagePath, const std::wstring& program = binPath(L"skin.exe"))
        : process_(testing_support::quoted(program) + L" " + testing_support::quoted(packagePath)) {
        // The dialog shows once inspection has walked the whole package, which
        // for the largest fixtures takes seconds on a loaded machine.
        dialog_ = waitForWindow(process_.id(), L"#32770", nullptr, 60000);
    }
    ~InstallerRun() {
        if (running()) process_.terminate();
    }
    InstallerRun(const InstallerRun&) = delete;
    InstallerRun& operator=(const InstallerRun&) = delete;

    HWND dialog() const { return dialog_; }
    HWND control(int id) const { return GetDlgItem(dialog_, id); }
    std::wstring caption() const { return windowText(dialog_); }
    std::wstring text(int id) const { return windowText(control(id)); }
    bool enabled(int id) const { return IsWindowEnabled(control(id)) != FALSE; }
    void press(int id) const { pressButton(control(id)); }
    bool running() const { return WaitForSingleObject(process_.handle(), 0) == WAIT_TIMEOUT; }

    // Waits for the program to end; its exit code, or kTimedOut.
    DWORD exitCode() {
        if (!process_.wait(15000)) return kTimedOut;
        return process_.exitCode();
    }
    DWORD closeAndExit() {
        PostMessageW(dialog_, WM_CLOSE, 0, 0);
        return exitCode();
    }

    // Processes everything posted to the dialog's thread so far: a marker
    // position posted after it shows up once all before it was handled.
    void settle() const {
        HWND bar = control(IDC_PROGRESS);
        const int position = progressPosition(bar);
        const int marker = position == progressLow(bar) ? progressHigh(bar) : progressLow(bar);
        PostMessageW(bar, PBM_SETPOS, marker, 0);
        EXPECT_TRUE(waitUntil([&] { return progressPosition(bar) == marker; }, 5000));
        PostMessageW(bar, PBM_SETPOS, position, 0);
        EXPECT_TRUE(waitUntil([&] { return progressPosition(bar) == position; }, 5000));
    }

private:
    ChildProcess process_;
    HWND dialog_ = nullptr;
};

// A row of the dialog's state table.
struct DialogState {
    bool close;
    bool install;
    bool select;
    std::wstring status;
    bool barFull;  // otherwise empty
};

void expectState(const InstallerRun& run, const DialogState& expected) {
    EXPECT_EQ(run.enabled(IDOK), expected.close) << "Close";
    EXPECT_EQ(run.enabled(IDC_INSTALL), expected.install) << "Install";
    EXPECT_EQ(run.enabled(IDC_SELECT), expected.select) << "Select";
    EXPECT_EQ(run.text(IDC_STATUS), expected.status);
    HWND bar = run.control(IDC_PROGRESS);
    EXPECT_EQ(progressPosition(bar), expected.barFull ? progressHigh(bar) : 0) << "progress";
}

// Whether the text, drawn in the dialog's font (Tahoma 8 pt, as its template
// says), fits the width of the control.
bool fitsControl(HWND control, const std::wstring& text) {
    HDC screen = GetDC(nullptr);
    const int height = -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72);
    HFONT font = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
    const HGDIOBJ previous = SelectObject(screen, font);
    RECT drawn = {};
    DrawTextW(screen, text.c_str(), static_cast<int>(text.size()), &drawn, DT_CALCRECT);
    SelectObject(screen, previous);
    DeleteObject(font);
    ReleaseDC(nullptr, screen);
    RECT client = {};
    GetClientRect(control, &client);
    return drawn.right > 0 && drawn.right - drawn.left <= client.right - client.left;
}

const DialogState kOpened{true, true, false, kReady, false};
const DialogState kInspectionFailed{true, false, false, kInvalid, true};
const DialogState kInstalledWithClient{true, false, true, kSkinInstalled, true};
const DialogState kInstalledWithoutClient{true, false, false, kSkinInstalled, true};
const DialogState kExtractionFailedState{true, true, false, kExtractionFailed, true};
const DialogState kNoLanguagesFolderState{true, true, false, kNoLanguagesFolder, true};

class InstallerDialog : public ::testing::Test {
protected:
    ClientInstallation client;
    ScratchFolder packages{L"my packages"};

    std::wstring package(const std::wstring& fileName, const std::vector<ZipEntry>& entries) const {
        const std::wstring path = packages / fileName;
        EXPECT_TRUE(writeZip(path, entries));
        return path;
    }
    // Blue Steel 1.2 by Ann: a manifest and two images, one in a folder.
    std::wstring blueSteel() const {
        return package(L"Blue Steel.sks",
                       {
                           {"Blue Steel/manifest.xml",
                            manifestXml(R"(type="skin" name="Blue Steel" version="1.2" author="Ann")")},
                           {"Blue Steel/images/a.png", "image a"},
                           {"b.png", "image b"},
                       });
    }
    std::wstring deutsch() const {
        return package(L"Deutsch.sks", {
                                           {"de.xml", manifestXml(R"(type="language" name="Deutsch" version="2")")},
                                           {"de.txt", "Hallo"},
                                       });
    }
    std::wstring installed(const std::wstring& relative) const { return client.skinsFolder() + L"\\" + relative; }
    // The client's list with one selected skin, whose manifest is installed.
    void installedSkinsList() const {
        CreateDirectoryW(installed(L"Old").c_str(), nullptr);
        writeFileBytes(installed(L"Old\\skin.xml"), manifestXml(R"(type="skin" name="Old")"));
        writeDword(HKEY_CURRENT_USER, kSkinsKey, L"Old\\skin.xml", 1);
    }
};

TEST_F(InstallerDialog, OpensReadyToInstall) {
    InstallerRun run(blueSteel());
    ASSERT_NE(run.dialog(), nullptr);
    EXPECT_EQ(run.caption(), L"Blue Steel 1.2 - Vontara Skin Installer");
    EXPECT_EQ(run.text(IDC_TITLE), L"Blue Steel 1.2");
    EXPECT_EQ(run.text(IDC_AUTHORS), L"By Ann");
    EXPECT_EQ(run.text(IDC_SELECT), L"Select &Skin");
    EXPECT_EQ(run.text(IDC_INSTALL), L"&Install");
    EXPECT_EQ(run.text(IDOK), L"&Close");
    expectState(run, kOpened);
    HWND bar = run.control(IDC_PROGRESS);
    EXPECT_EQ(progressLow(bar), 0);
    EXPECT_EQ(progressHigh(bar), 3) << "one step per entry";

    // The dialog paints these four itself; the panel, which lies under the
    // others, only where they leave it uncovered.
    const struct {
        int id;
        DWORD style;
    } ownerDrawn[] = {
        {IDC_PANEL, 0x5000000Du | WS_CLIPSIBLINGS},
        {IDC_TITLE, 0x5000000Du},
        {IDC_AUTHORS, 0x5000000Du},
        {IDC_STATUS, 0x5000000Du},
    };
    for (const auto& c : ownerDrawn) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(run.control(c.id), GWL_STYLE)), c.style);
    }
    // The banner: a bitmap static without identifier across the top of the
    // client area, in the band above the panel.
    HWND banner = nullptr;
    for (HWND child = GetWindow(run.dialog(), GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetDlgCtrlID(child) == 0 && (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP) banner = child;
    }
    ASSERT_NE(banner, nullptr);
    RECT rect = {};
    GetWindowRect(banner, &rect);
    MapWindowPoints(nullptr, run.dialog(), reinterpret_cast<POINT*>(&rect), 2);
    RECT client = {};
    GetClientRect(run.dialog(), &client);
    RECT panel = {};
    GetWindowRect(run.control(IDC_PANEL), &panel);
    MapWindowPoints(nullptr, run.dialog(), reinterpret_cast<POINT*>(&panel), 2);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, client.right);
    EXPECT_EQ(rect.bottom, panel.top);
    run.press(IDOK);
    EXPECT_EQ(run.exitCode(), 0u);
    EXPECT_FALSE(folderExists(installed(L"Blue Steel")));
}

TEST_F(InstallerDialog, PackagesThatFailInspectionCannotBeInstalled) {
    writeFileBytes(packages / L"not a zip.sks", "this is not an archive");
    const struct {
        const char* what;
        std::wstring path;
        int range;  // the entry count, or 1 when it cannot be read
        const wchar_t* title;
    } cases[] = {
        {"a missing file", packages / L"missing.sks", 1, L"Unknown Skin"},
        {"not a zip archive", packages / L"not a zip.sks", 1, L"Unknown Skin"},
        {"no entries at all", package(L"empty.sks", {}), 1, L"Unknown Skin"},
        {"no manifest entry", package(L"no manifest.sks", {{"a.png", "a"}, {"b.png", "b"}}), 2, L"Unknown Skin"},
        // What inspection read before the unsafe name stays on show.
        {"unsafe name after the manifest",
         package(L"unsafe.sks", {{"skin.xml", manifestXml(R"(name="Evil" version="6")")}, {"../x.png", "x"}}), 2,
         L"Evil 6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InstallerRun run(c.path);
        ASSERT_NE(run.dialog(), nullptr);
        expectState(run, kInspectionFailed);
        EXPECT_EQ(progressHigh(run.control(IDC_PROGRESS)), c.range);
        EXPECT_EQ(run.text(IDC_TITLE), c.title);
        EXPECT_EQ(run.closeAndExit(), 0u) << "closing right after a failure";
    }
}

// Install sent as a message, not as a click on the disabled button.
TEST_F(InstallerDialog, InstallSentToARefusedPackageWritesNothing) {
    const std::wstring path =
        package(L"refused.sks", {{"skin.xml", manifestXml(R"(name="Evil")")}, {"a.png", "A"}, {"../x.png", "x"}});
    InstallerRun run(path);
    ASSERT_NE(run.dialog(), nullptr);
    expectState(run, kInspectionFailed);
    SendMessageW(run.dialog(), WM_COMMAND, IDC_INSTALL, 0);
    PostMessageW(run.dialog(), WM_COMMAND, MAKEWPARAM(IDC_INSTALL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(run.control(IDC_INSTALL)));
    run.settle();
    expectState(run, kInspectionFailed);
    EXPECT_FALSE(folderExists(installed(L"Evil")));
    EXPECT_TRUE(folderExists(client.skinsFolder()));
    EXPECT_FALSE(fileExists(installed(L"a.png")));
    EXPECT_EQ(run.closeAndExit(), 0u);
}

// Another program may read the package while the dialog is open, never change it.
TEST_F(InstallerDialog, PackageCannotBeSwappedWhileTheDialogIsOpen) {
    const std::wstring path = blueSteel();
    const std::string inspected = readFileBytes(path);
    const std::wstring other =
        package(L"other.sks", {{"manifest.xml", manifestXml(R"(name="Blue Steel")")}, {"evil.png", "evil"}});
    InstallerRun run(path);
    ASSERT_NE(run.dialog(), nullptr);
    expectState(run, kOpened);

    EXPECT_NE(runProcess(L"cmd /c copy /y " + quoted(other) + L" " + quoted(path)), 0u);
    EXPECT_EQ(readFileBytes(path), inspected);
    EXPECT_FALSE(DeleteFileW(path.c_str()));

    run.press(IDC_INSTALL);
    expectState(run, kInstalledWithoutClient);
    EXPECT_EQ(readFileBytes(installed(L"Blue Steel\\a.png")), "image a");
    EXPECT_FALSE(fileExists(installed(L"Blue Steel\\evil.png")));

    // Installed, the package is free again; Install does not run twice.
    EXPECT_EQ(runProcess(L"cmd /c copy /y " + quoted(other) + L" " + quoted(path)), 0u);
    SendMessageW(run.dialog(), WM_COMMAND, IDC_INSTALL, 0);
    EXPECT_FALSE(fileExists(installed(L"Blue Steel\\evil.png")));
    expectState(run, kInstalledWithoutClient);
    EXPECT_EQ(run.closeAndExit(), 0u);
}

std::string narrow(const std::wstring& ascii) { return std::string(ascii.begin(), ascii.end()); }

// The skin folder is judged by the folder its name reaches: the 8.3 alias
// of Languages is the client's Languages folder, which a skin never writes.
TEST_F(InstallerDialog, SkinNamedByAnAliasOfLanguagesWritesNothingThere) {
    client.createLanguagesFolder();
    const std::wstring english = installed(L"Languages\\English.xml");
    writeFileBytes(english, "the client's");
    const std::string alias = narrow(shortNameOf(installed(L"Languages")));
    if (alias == "Languages") GTEST_SKIP() << "no short names here";

    InstallerRun run(
        package(L"alias.sks", {{"skin.xml", manifestXml("name=\"" + alias + "\"")}, {"English.xml", "the package's"}}));
    ASSERT_NE(run.dialog(), nullptr);
    expectState(run, kOpened);
    run.press(IDC_INSTALL);
    expectState(run, kExtractionFailedState);
    EXPECT_EQ(readFileBytes(english), "the client's");
    EXPECT_FALSE(fileExists(installed(L"Languages\\skin.xml")));
    EXPECT_EQ(run.closeAndExit(), 0u);
}

// What the dialog showed is what lies on disk: a later entry named by the
// manifest file's 8.3 alias does not replace it.
TEST_F(InstallerDialog, TheInstalledManifestIsTheOneShown) {
    const std::string alias = narrow(shortNameOfNewFile(L"skinmanifest.xml"));
    if (alias == "skinmanifest.xml") GTEST_SKIP() << "no short names here";
    const std::string shown = manifestXml(R"(name="Shown" author="Good")");

    InstallerRun run(
        package(L"two manifests.sks", {{"skinmanifest.xml", shown},
                                       {"x/" + alias, manifestXml(R"(type="language" name="Hidden" author="Evil")")}}));
    ASSERT_NE(run.dialog(), nullptr);
    EXPECT_EQ(run.text(IDC_AUTHORS), L"By Good");
    expectState(run, kOpened);
    run.press(IDC_INSTALL);
    expectState(run, kExtractionFailedState);
    EXPECT_EQ(readFileBytes(installed(L"Shown\\skinmanifest.xml")), shown);
    EXPECT_EQ(run.closeAndExit(), 0u);
}

// Select sent as a message, before any install and after a failed one:
// nothing reaches the client or its skin list.
TEST_F(InstallerDialog, SelectNeedsThisDialogsOwnSuccessfulInstall) {
    installedSkinsList();
    FakeClient fake;
    InstallerRun run(package(L"unsafe name.sks", {{"m.xml", manifestXml(R"(name="..\..\Refused")")}}));
    ASSERT_NE(run.dialog(), nullptr);
    expectState(run, kOpened);
    SendMessageW(run.dialog(), WM_COMMAND, IDC_SELECT, 0);
    run.settle();
    expectState(run, kOpened);

    run.press(IDC_INSTALL);
    expectState(run, kExtractionFailedState);
    SendMessageW(run.dialog(), WM_COMMAND, IDC_SELECT, 0);
    PostMessageW(run.dialog(), WM_COMMAND, MAKEWPARAM(IDC_SELECT, BN_CLICKED),
                 reinterpret_cast<LPARAM>(run.control(IDC_SELECT)));
    run.settle();
    EXPECT_TRUE(run.running()) << "Select did not end the dialog";
    expectState(run, kExtractionFailedState);

    EXPECT_EQ(run.closeAndExit(), 0u);
    EXPECT_TRUE(fake.finish().empty());
    EXPECT_EQ(valueNames(HKEY_CURRENT_USER, kSkinsKey), std::vector<std::wstring>{L"Old\\skin.xml"});
    EXPECT_EQ(readDword(HKEY_CURRENT_USER, kSkinsKey, L"Old\\skin.xml"), 1u);
}

TEST_F(InstallerDialog, ManifestTexts) {
    const std::string longAuthor(300, 'a');
    const std::string longUpdater(300, 'u');
    const struct {
        const char* what;
        std::string attributes;
        std::wstring title;
        std::wstring caption;
        std::wstring authors;
        std::wstring selectText;
        // clang-format off
    } cases[] = {
        {"name without version", R"(name="Blue")", L"Blue ", L"Blue  - Vontara Skin Installer", L"Unknown Author",
         L"Select &Skin"},
        {"no name", R"(version="1.2" author="Ann")", L"Unknown Skin", L"Vontara Skin Installer", L"By Ann",
         L"Select &Skin"},
        {"updater equal to the author", R"(name="Blue" author="Ann" updatedby="Ann")", L"Blue ",
         L"Blue  - Vontara Skin Installer", L"By Ann", L"Select &Skin"},
        {"updater differing in letter case only", R"(author="Ann" updatedby="ann")", L"Unknown Skin",
         L"Vontara Skin Installer", L"By Ann; Updated by ann", L"Select &Skin"},
        {"updater alone", R"(updatedby="Bo")", L"Unknown Skin", L"Vontara Skin Installer", L"Updated by Bo",
         L"Select &Skin"},
        {"ampersands stay in the texts", R"(name="Salt & Pepper" author="A && B")", L"Salt & Pepper ",
         L"Salt & Pepper  - Vontara Skin Installer", L"By A && B", L"Select &Skin"},
        {"an over-long author is cut to 259", "author=\"" + longAuthor + "\"", L"Unknown Skin",
         L"Vontara Skin Installer", L"By " + std::wstring(256, L'a'), L"Select &Skin"},
        {"an over-long updater is cut to 259", "author=\"Ann\" updatedby=\"" + longUpdater + "\"", L"Unknown Skin",
         L"Vontara Skin Installer", (L"By Ann; Updated by " + std::wstring(300, L'u')).substr(0, 259),
         L"Select &Skin"},
        {"a language package", R"(type="language" name="Deutsch" version="2" author="Jo")", L"Deutsch 2",
         L"Deutsch 2 - Vontara Language Installer", L"By Jo", L"Configure &Language..."},
        {"a language package without name", R"(type="LANGUAGE")", L"Unknown Skin", L"Vontara Language Installer",
         L"Unknown Author", L"Configure &Language..."},
        // A right-to-left override (U+202E) would reverse all that follows
        // it: each manifest text that holds one stands isolated (U+2068 ...
        // U+2069), and the rest of its line stays outside.
        {"an override in the name", "name=\"Ev\xE2\x80\xAEil\" version=\"1.2\"", L"\u2068Ev\u202Eil\u2069 1.2",
         L"\u2068Ev\u202Eil\u2069 1.2 - Vontara Skin Installer", L"Unknown Author", L"Select &Skin"},
        {"an override in the version", "name=\"Blue\" version=\"1.\xE2\x80\xAE" "2\"",
         L"Blue \u20681.\u202E" L"2\u2069", L"Blue \u20681.\u202E" L"2\u2069 - Vontara Skin Installer",
         L"Unknown Author", L"Select &Skin"},
        {"an override in the author and the updater",
         "author=\"A\xE2\x80\xAEnn\" updatedby=\"B\xE2\x80\xAEo\"", L"Unknown Skin", L"Vontara Skin Installer",
         L"By \u2068A\u202Enn\u2069; Updated by \u2068B\u202Eo\u2069", L"Select &Skin"},
        {"an override in the updater alone", "updatedby=\"B\xE2\x80\xAEo\"", L"Unknown Skin",
         L"Vontara Skin Installer", L"Updated by \u2068B\u202Eo\u2069", L"Select &Skin"},
    };
    // clang-format on
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InstallerRun run(
            package(L"texts" + std::to_wstring(++index) + L".sks", {{"manifest.xml", manifestXml(c.attributes)}}));
        ASSERT_NE(run.dialog(), nullptr);
        EXPECT_EQ(run.text(IDC_TITLE), c.title);
        EXPECT_EQ(run.caption(), c.caption);
        EXPECT_EQ(run.text(IDC_AUTHORS), c.authors);
        EXPECT_EQ(run.text(IDC_SELECT), c.selectText);
        expectState(run, kOpened);
        EXPECT_EQ(run.closeAndExit(), 0u);
    }
}

TEST_F(InstallerDialog, InstallWithoutClientWindow) {
    InstallerRun run(blueSteel());
    ASSERT_NE(run.dialog(), nullptr);
    run.press(IDC_INSTALL);
    expectState(run, kInstalledWithoutClient);
    EXPECT_EQ(readFileBytes(installed(L"Blue Steel\\a.png")), "image a");
    EXPECT_EQ(readFileBytes(installed(L"Blue Steel\\b.png")), "image b");
    EXPECT_TRUE(fileExists(installed(L"Blue Steel\\manifest.xml")));

    // Select is disabled: pressing it anyway changes nothing.
    SendMessageW(run.dialog(), WM_COMMAND, IDC_SELECT, 0);
    EXPECT_TRUE(run.running());
    run.press(IDOK);
    EXPECT_EQ(run.exitCode(), 0u);
}

// The packages the build packs from samples/, which scripts/run installs, in
// a client installation with its Languages folder, as scripts/run prepares it.
TEST_F(InstallerDialog, TheSamplePackagesInstall) {
    client.createLanguagesFolder();
    const DialogState languageInstalled{true, false, false, kLanguageInstalled, true};
    const struct {
        const wchar_t* package;
        std::wstring caption;
        const DialogState& installed;
        std::wstring folder;  // in the skins folder
        std::vector<std::wstring> files;
    } cases[] = {
        {L"Sample.sks",
         L"Sample Blue 1.0 - Vontara Skin Installer",
         kInstalledWithoutClient,
         L"Sample Blue",
         {L"manifest.xml", L"preview.png", L"buttons.png", L"toolbar.png"}},
        {L"SampleLanguage.sks",
         L"Sample English 1.0 - Vontara Language Installer",
         languageInstalled,
         L"Languages",
         {L"SampleEnglish.xml", L"SampleEnglish.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.package)));
        InstallerRun run(binPath(L"..\\samples\\" + std::wstring(c.package)));
        ASSERT_NE(run.dialog(), nullptr);
        EXPECT_EQ(run.caption(), c.caption);
        run.press(IDC_INSTALL);
        expectState(run, c.installed);
        for (const std::wstring& file : c.files) {
            EXPECT_TRUE(fileExists(installed(c.folder + L"\\" + file))) << ::testing::PrintToString(file);
        }
        run.press(IDOK);
        EXPECT_EQ(run.exitCode(), 0u);
    }
    // A language package's name names no folder.
    EXPECT_FALSE(folderExists(installed(L"Sample English")));
}

TEST_F(InstallerDialog, SelectSkinHandsTheSkinToTheClient) {
    installedSkinsList();
    FakeClient fake;
    InstallerRun run(blueSteel());
    ASSERT_NE(run.dialog(), nullptr);
    run.press(IDC_INSTALL);
    expectState(run, kInstalledWithClient);

    run.press(IDC_SELECT);
    EXPECT_EQ(run.exitCode(), 0u) << "Select ends the dialog";
    EXPECT_EQ(fake.finish(), (std::vector<std::string>{kRestore, kShowClient, kReloadSkins, kApplySkin}));
    EXPECT_EQ(readDword(HKEY_CURRENT_USER, kSkinsKey, L"Blue Steel\\manifest.xml"), 1u);
    EXPECT_EQ(readDword(HKEY_CURRENT_USER, kSkinsKey, L"Old\\skin.xml"), 0u);
}

TEST_F(InstallerDialog, MaximisedClientIsNotRestored) {
    installedSkinsList();
    FakeClient fake(true);
    InstallerRun run(blueSteel());
    ASSERT_NE(run.dialog(), nullptr);
    run.press(IDC_INSTALL);
    run.press(IDC_SELECT);
    EXPECT_EQ(run.exitCode(), 0u);
    EXPECT_EQ(fake.finish(), (std::vector<std::string>{kShowClient, kReloadSkins, kApplySkin}));
}

TEST_F(InstallerDialog, WithoutSkinsListOnlyTheClientIsShown) {
    FakeClient fake;
    InstallerRun run(blueSteel());
    ASSERT_NE(run.dialog(), nullptr);
    run.press(IDC_INSTALL);
    run.press(IDC_SELECT);
    EXPECT_EQ(run.exitCode(), 0u) << "the dialog ends all the same";
    EXPECT_EQ(fake.finish(), (std::vector<std::string>{kRestore, kShowClient}));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kSkinsKey));
}

// A client started elevated refuses the posts of a dialog at the user's level
// (user interface privilege isolation); skin_refused_posts.exe is the dialog
// with a post function that fails as PostMessageW then does.
TEST_F(InstallerDialog, ClientThatRefusesMessagesMustBeRestarted) {
    client.createLanguagesFolder();
    installedSkinsList();
    const struct {
        const char* what;
        std::wstring package;
        const wchar_t* installed;
        const wchar_t* notTaken;
    } cases[] = {
        {"a skin", blueSteel(), kSkinInstalled, kSkinNotTaken},
        {"a language", deutsch(), kLanguageInstalled, kLanguageNotTaken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeClient fake;
        InstallerRun run(c.package, testPath(L"skin_refused_posts.exe"));
        ASSERT_NE(run.dialog(), nullptr);
        run.press(IDC_INSTALL);
        expectState(run, {true, false, true, c.installed, true});

        run.press(IDC_SELECT);
        run.settle();
        EXPECT_TRUE(run.running()) << "the dialog stays to say so";
        expectState(run, {true, false, true, c.notTaken, true});
        EXPECT_TRUE(fitsControl(run.control(IDC_STATUS), c.notTaken));
        EXPECT_EQ(run.closeAndExit(), 0u);
        EXPECT_TRUE(fake.finish().empty());
    }
    // The list marks the new skin all the same, so that a restarted client shows it.
    EXPECT_EQ(readDword(HKEY_CURRENT_USER, kSkinsKey, L"Blue Steel\\manifest.xml"), 1u);
    EXPECT_EQ(readDword(HKEY_CURRENT_USER, kSkinsKey, L"Old\\skin.xml"), 0u);
}

TEST_F(InstallerDialog, ClientGoneBeforeSelectIsPressed) {
    FakeClient fake;
    InstallerRun run(blueSteel());
    ASSERT_NE(run.dialog(), nullptr);
    run.press(IDC_INSTALL);
    ASSERT_TRUE(run.enabled(IDC_SELECT));
    EXPECT_TRUE(fake.finish().empty());

    run.press(IDC_SELECT);
    run.settle();
    EXPECT_TRUE(run.running()) << "nothing happens without the client";
    EXPECT_EQ(run.closeAndExit(), 0u);
}

TEST_F(InstallerDialog, LanguagePackage) {
    client.createLanguagesFolder();
    installedSkinsList();
    FakeClient fake;
    InstallerRun run(deutsch());
    ASSERT_NE(run.dialog(), nullptr);
    EXPECT_EQ(run.caption(), L"Deutsch 2 - Vontara Language Installer");
    EXPECT_EQ(run.text(IDC_SELECT), L"Configure &Language...");
    run.press(IDC_INSTALL);
    expectState(run, {true, false, true, kLanguageInstalled, true});
    EXPECT_EQ(readFileBytes(installed(L"Languages\\de.txt")), "Hallo");

    run.press(IDC_SELECT);
    EXPECT_EQ(run.exitCode(), 0u);
    EXPECT_EQ(fake.finish(), (std::vector<std::string>{kRestore, kShowClient, kLanguageSettings}));
    EXPECT_EQ(readDword(HKEY_CURRENT_USER, kSkinsKey, L"Old\\skin.xml"), 1u) << "the skin list is left alone";
    EXPECT_EQ(valueNames(HKEY_CURRENT_USER, kSkinsKey).size(), 1u);
}

TEST_F(InstallerDialog, FailedExtractionCanBeRetried) {
    // A language package needs the client's Languages folder, which is missing
    // at first: the client makes it when it starts.
    FakeClient fake;
    InstallerRun run(deutsch());
    ASSERT_NE(run.dialog(), nullptr);
    run.press(IDC_INSTALL);
    expectState(run, kNoLanguagesFolderState);
    EXPECT_TRUE(fitsControl(run.control(IDC_STATUS), kNoLanguagesFolder));

    client.createLanguagesFolder();
    run.press(IDC_INSTALL);
    expectState(run, {true, false, true, kLanguageInstalled, true});
    EXPECT_TRUE(fileExists(installed(L"Languages\\de.txt")));
    EXPECT_EQ(run.closeAndExit(), 0u);
    EXPECT_TRUE(fake.finish().empty());
}

// A folder where an entry's file goes: CreateFileW fails with
// ERROR_ACCESS_DENIED, as it does in a folder this user may not write (under
// C:\Program Files for a standard user), which Wine does not enforce. The
// text names the folder that refused the write, not the skins folder.
TEST_F(InstallerDialog, FolderThatRefusesWritesIsNamed) {
    wchar_t full[MAX_PATH] = {};
    ASSERT_NE(GetFullPathNameW((client.skinsFolder() + L"\\..").c_str(), MAX_PATH, full, nullptr), 0u);
    const std::wstring clientFolder = full;
    // Its skins folder has 230 units: the whole sentence would pass the text
    // limit, while the entries' paths stay within the path limit.
    const std::wstring longClient = clientFolder + L"\\" + std::wstring(230 - clientFolder.size() - 7, L'c');
    for (const std::wstring& folder : {clientFolder, longClient}) {
        SCOPED_TRACE(folder.size());
        const std::wstring skins = folder + L"\\Skins";
        const std::wstring refused = skins + L"\\Blue Steel\\b.png";
        ASSERT_EQ(GetFileAttributesW(refused.c_str()), INVALID_FILE_ATTRIBUTES);
        for (const std::wstring& made : {folder, skins, skins + L"\\Blue Steel", refused}) {
            CreateDirectoryW(made.c_str(), nullptr);
        }
        writeString(HKEY_CURRENT_USER, kClientKey, vontara::kInstallPathValue, folder);

        InstallerRun run(blueSteel());
        ASSERT_NE(run.dialog(), nullptr);
        run.press(IDC_INSTALL);
        const std::wstring status = run.text(IDC_STATUS);
        expectState(run, {true, true, false, status, true});  // Install stays for another attempt
        EXPECT_LE(status.size(), 259u);
        EXPECT_TRUE(fitsControl(run.control(IDC_STATUS), status)) << ::testing::PrintToString(status);

        // The sentence whole, naming the folder or its drive, "..." and its last components.
        const std::wstring start = kAccessDeniedStart;
        const std::wstring end = kAccessDeniedEnd;
        ASSERT_GT(status.size(), start.size() + end.size());
        ASSERT_EQ(status.substr(0, start.size()), start) << ::testing::PrintToString(status);
        ASSERT_EQ(status.substr(status.size() - end.size()), end) << ::testing::PrintToString(status);
        const std::wstring named = status.substr(start.size(), status.size() - start.size() - end.size());
        if (named != refused) {
            const size_t dots = named.find(L"\\...\\");
            ASSERT_NE(dots, std::wstring::npos) << ::testing::PrintToString(named);
            EXPECT_EQ(named.substr(0, dots), refused.substr(0, 2));
            const std::wstring tail = named.substr(dots + 4);  // from the backslash after "..."
            ASSERT_LT(tail.size(), refused.size());
            EXPECT_EQ(refused.substr(refused.size() - tail.size()), tail);
        }
        EXPECT_EQ(run.closeAndExit(), 0u);
    }
}

// A right-to-left override (U+202E) in the refused folder's name would
// reverse the rest of the sentence: the name stands isolated (U+2068 ...
// U+2069), and the sentence after it outside.
TEST_F(InstallerDialog, RefusedFolderWithAnOverrideIsIsolated) {
    const std::wstring refused = installed(L"Blue\\\u202Eb.png");
    ASSERT_TRUE(CreateDirectoryW(installed(L"Blue").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(refused.c_str(), nullptr));
    InstallerRun run(package(L"override.sks", {{"skin.xml", manifestXml(R"(name="Blue")")},
                                               {"\xE2\x80\xAE"
                                                "b.png",
                                                "B"}}));
    ASSERT_NE(run.dialog(), nullptr);
    run.press(IDC_INSTALL);
    const std::wstring status = run.text(IDC_STATUS);
    const std::wstring start = std::wstring(kAccessDeniedStart) + L"\u2068";
    const std::wstring end = L"\u2069" + std::wstring(kAccessDeniedEnd);
    ASSERT_GT(status.size(), start.size() + end.size());
    EXPECT_EQ(status.substr(0, start.size()), start) << ::testing::PrintToString(status);
    EXPECT_EQ(status.substr(status.size() - end.size()), end) << ::testing::PrintToString(status);
    const std::wstring named = status.substr(start.size(), status.size() - start.size() - end.size());
    EXPECT_EQ(named.find_first_of(L"\u2066\u2067\u2068\u2069"), std::wstring::npos) << "no other isolate marks";
    const std::wstring last = L"\\\u202Eb.png";
    ASSERT_GE(named.size(), last.size());
    EXPECT_EQ(named.substr(named.size() - last.size()), last) << ::testing::PrintToString(named);
    // Whether it fits is not asked: Wine's Tahoma has no glyphs for the three
    // marks and draws each as an 11-pixel box, which leaves even the shortest
    // form a few pixels too wide here.
    EXPECT_EQ(run.closeAndExit(), 0u);
}

// Too little room for the files and the volume's reserve: nothing is
// written, and no attempt can succeed before space is freed. The entries
// state 4 GiB each, one more than the volume has room for.
TEST_F(InstallerDialog, TooLittleRoomSaysSo) {
    client.createLanguagesFolder();
    ULARGE_INTEGER available = {};
    ASSERT_TRUE(GetDiskFreeSpaceExW(client.skinsFolder().c_str(), &available, nullptr, nullptr));
    const std::size_t bigEntries = static_cast<std::size_t>(available.QuadPart / 0xFFFFFFFFull) + 1;
    const struct {
        const char* what;
        std::string manifest;
        const wchar_t* status;
    } cases[] = {
        {"a skin", R"(name="Huge")", kSkinNoRoom},
        {"a language", R"(type="language" name="Huge")", kLanguageNoRoom},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ZipEntry> entries{{"manifest.xml", manifestXml(c.manifest)}};
        for (std::size_t i = 0; i < bigEntries; ++i) entries.emplace_back("big" + std::to_string(i) + ".png", "", 0);
        const std::wstring path = package(L"huge" + std::to_wstring(++index) + L".sks", entries);
        for (std::size_t i = 1; i <= bigEntries; ++i) {
            ASSERT_TRUE(patchZipField(path, i, ZipField::UncompressedSize, 0xFFFFFFFFu));
        }
        InstallerRun run(path);
        ASSERT_NE(run.dialog(), nullptr);
        expectState(run, kOpened);
        run.press(IDC_INSTALL);
        expectState(run, {true, true, false, c.status, true});
        EXPECT_TRUE(fitsControl(run.control(IDC_STATUS), c.status));
        EXPECT_FALSE(folderExists(installed(L"Huge")));
        EXPECT_FALSE(fileExists(installed(L"Languages\\manifest.xml")));
        EXPECT_EQ(run.closeAndExit(), 0u);
    }
}

TEST_F(InstallerDialog, ClosingAfterFailedExtraction) {
    InstallerRun run(deutsch());
    ASSERT_NE(run.dialog(), nullptr);
    run.press(IDC_INSTALL);
    expectState(run, kNoLanguagesFolderState);
    // The window's close command, as the title bar's button gives it.
    PostMessageW(run.dialog(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(run.exitCode(), 0u);
}

TEST_F(InstallerDialog, WhileExtracting) {
    // Enough entries for the extraction to last while the test looks on.
    std::vector<ZipEntry> entries{{"busy.xml", manifestXml(R"(name="Busy")")}};
    for (int i = 0; i < 1500; ++i) entries.emplace_back("file" + std::to_string(i) + ".txt", "data");
    InstallerRun run(package(L"busy.sks", entries));
    ASSERT_NE(run.dialog(), nullptr);
    ASSERT_EQ(progressHigh(run.control(IDC_PROGRESS)), 1501);

    // The dialog's thread answers no messages now: only what the window
    // system holds is read.
    pressButtonLater(run.control(IDC_INSTALL));
    ASSERT_TRUE(waitUntil([&] { return !run.enabled(IDOK); }, 10000)) << "Close was never disabled";
    EXPECT_TRUE(run.enabled(IDC_INSTALL));
    EXPECT_FALSE(run.enabled(IDC_SELECT));
    std::wstring status;
    waitUntil([&] {
        status = storedWindowText(run.control(IDC_STATUS));
        return status.rfind(L"Installing (", 0) == 0;
    });
    EXPECT_EQ(status.rfind(L"Installing (", 0), 0u) << ::testing::PrintToString(status);

    ASSERT_TRUE(waitUntil([&] { return run.enabled(IDOK); }, 60000));
    run.settle();
    expectState(run, kInstalledWithoutClient);
    EXPECT_TRUE(fileExists(installed(L"Busy\\file1499.txt")));
    EXPECT_EQ(run.closeAndExit(), 0u);
}

TEST_F(InstallerDialog, EscapeIsIgnored) {
    InstallerRun run(blueSteel());
    ASSERT_NE(run.dialog(), nullptr);
    pressKey(run.dialog(), VK_ESCAPE);
    PostMessageW(run.dialog(), WM_COMMAND, IDCANCEL, 0);
    run.settle();
    EXPECT_TRUE(run.running());
    expectState(run, kOpened);

    run.press(IDC_INSTALL);
    pressKey(run.control(IDOK), VK_ESCAPE);
    run.settle();
    EXPECT_TRUE(run.running());
    EXPECT_EQ(run.closeAndExit(), 0u);
}

// Up to 65,535 entries the range is the count, as 16-bit bounds; beyond, the
// whole count too (zip64), where its low 16 bits once gave 0 and 1.
TEST_F(InstallerDialog, ProgressRangeIsTheWholeCount) {
    // 65537 entries: one manifest and empty files named by their numbers.
    std::vector<ZipEntry> entries{{"many.xml", manifestXml(R"(name="Many")")}};
    for (int i = 1; i < 65537; ++i) entries.emplace_back(std::to_string(i), "", 0);
    InstallerRun run(package(L"many.sks", entries));
    ASSERT_NE(run.dialog(), nullptr);
    HWND bar = run.control(IDC_PROGRESS);
    EXPECT_EQ(progressLow(bar), 0);
    EXPECT_EQ(progressHigh(bar), 65537);
    expectState(run, kOpened);
    EXPECT_EQ(run.closeAndExit(), 0u);
}

}  // namespace
