#include "InstallerDialog.h"

#include <commctrl.h>

#include <exception>
#include <string>

#include "CommandLine.h"
#include "InstallProgress.h"
#include "InstallerState.h"
#include "PackageArchive.h"
#include "PackageExtraction.h"
#include "PackageCheck.h"
#include "ScopedWin.h"
#include "SkinSelection.h"
#include "UnwritableFolderText.h"
#include "VontaraClient.h"
#include "resource.h"

namespace {

constexpr wchar_t kSkinInstallerTitle[] = L"Vontara Skin Installer";
constexpr wchar_t kLanguageInstallerTitle[] = L"Vontara Language Installer";
constexpr wchar_t kConfigureLanguageText[] = L"Configure &Language...";
constexpr wchar_t kInvalidPackageText[] = L"Please verify the skin is a valid Vontara Skin and try again.";
constexpr wchar_t kSkinInstalledText[] = L"Skin successfully installed.";
constexpr wchar_t kLanguageInstalledText[] = L"Language successfully installed.";
constexpr wchar_t kExtractionFailedText[] = L"An error occurred extracting the skin.  Please try again.";
// Once installed, a skin shows when the client next starts (its list marks it
// selected); a language is then chosen in the client's settings.
constexpr wchar_t kSkinNotTakenText[] = L"Vontara did not accept the request. Restart it to show the new skin.";
constexpr wchar_t kLanguageNotTakenText[] = L"Vontara did not accept the request. Restart it to choose the language.";

// WS_CHILD | WS_VISIBLE | SS_BITMAP: the banner, sized by its picture.
constexpr DWORD kBannerStyle = 0x5000000E;
// WS_CHILD | WS_VISIBLE | SS_OWNERDRAW: the controls the dialog paints white.
constexpr DWORD kOwnerDrawnStyle = 0x5000000D;
constexpr int kOwnerDrawnControls[] = {IDC_PANEL, IDC_TITLE, IDC_AUTHORS, IDC_STATUS};

// Owner-drawn texts are read back into 256 units; formatted texts hold 259.
constexpr int kDrawnTextCapacity = 256;
constexpr int kTextCapacity = vontara::kMaxTextLength + 1;

// The path the dialog is started with; it lives until the process ends.
std::wstring dialogPackagePath;
// Whether Install may run: the package passed inspection and is not yet
// installed. Kept here rather than read off the button, because a
// WM_COMMAND can arrive from anyone, whatever the button shows.
bool installOffered = false;
vontara::GdiObject bannerBitmap;
vontara::GdiObject titleFont;
ClientPost clientPost = PostMessageW;

HINSTANCE programModule() { return GetModuleHandleW(nullptr); }

std::wstring cutToTextLimit(std::wstring text) {
    if (text.size() > vontara::kMaxTextLength) text.resize(vontara::kMaxTextLength);
    return text;
}

const wchar_t* installerTitle() {
    return installerState.kind == PackageKind::Language ? kLanguageInstallerTitle : kSkinInstallerTitle;
}

// Extraction reports here; it runs inside the Install command, so these are
// plain calls into the controls.
class DialogProgress final : public InstallProgress {
public:
    explicit DialogProgress(HWND dialog) : dialog_(dialog) {}

    void advance() override { SendDlgItemMessageW(dialog_, IDC_PROGRESS, PBM_STEPIT, 0, 0); }
    void showStatus(const std::wstring& text) override {
        SetWindowTextW(GetDlgItem(dialog_, IDC_STATUS), text.c_str());
    }

private:
    HWND dialog_;
};

void enableControl(HWND dialog, int id, bool enabled) { EnableWindow(GetDlgItem(dialog, id), enabled ? TRUE : FALSE); }

void showBanner(HWND dialog) {
    bannerBitmap.reset(LoadImageW(programModule(), MAKEINTRESOURCEW(IDB_BANNER), IMAGE_BITMAP, 0, 0,
                                  LR_LOADMAP3DCOLORS));
    HWND banner = CreateWindowExW(0, L"STATIC", nullptr, kBannerStyle, 0, 0, 293, 172, dialog, nullptr,
                                  programModule(), nullptr);
    SendMessageW(banner, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bannerBitmap.get()));
}

void makeTitleBold(HWND dialog) {
    HWND title = GetDlgItem(dialog, IDC_TITLE);
    const HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(title, WM_GETFONT, 0, 0));
    LOGFONTW logFont = {};
    GetObjectW(font, sizeof logFont, &logFont);
    logFont.lfWeight = FW_BOLD;
    titleFont.reset(CreateFontIndirectW(&logFont));
    SendMessageW(title, WM_SETFONT, reinterpret_cast<WPARAM>(titleFont.get()), 0);
}

void showManifest(HWND dialog) {
    const ManifestInfo& manifest = installerState.manifest;
    if (manifest.name) {
        const std::wstring title = cutToTextLimit(*manifest.name + L" " + manifest.version.value_or(L""));
        const std::wstring caption = cutToTextLimit(title + L" - " + installerTitle());
        SetDlgItemTextW(dialog, IDC_TITLE, title.c_str());
        SetWindowTextW(dialog, caption.c_str());
    }
    if (manifest.author) {
        SetDlgItemTextW(dialog, IDC_AUTHORS, cutToTextLimit(L"By " + *manifest.author).c_str());
    }
    if (manifest.updatedby) {
        if (!manifest.author) {
            SetDlgItemTextW(dialog, IDC_AUTHORS, cutToTextLimit(L"Updated by " + *manifest.updatedby).c_str());
        } else if (*manifest.updatedby != *manifest.author) {  // exact: a change of case is an update
            const std::wstring updated = cutToTextLimit(L"; Updated by " + *manifest.updatedby);
            wchar_t authors[kTextCapacity] = {};
            GetDlgItemTextW(dialog, IDC_AUTHORS, authors, kTextCapacity);
            SetDlgItemTextW(dialog, IDC_AUTHORS, cutToTextLimit(authors + updated).c_str());
        }
    }
}

void initialise(HWND dialog, const wchar_t* packagePath) {
    enableControl(dialog, IDC_SELECT, false);
    installerState.packagePath = packagePath;
    const std::uint32_t count = countPackageEntries();
    installerState.entryCount = count == 0 ? 1 : count;

    HICON icon = LoadIconW(programModule(), MAKEINTRESOURCEW(IDI_WINDOW));
    SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    showBanner(dialog);

    // The range is 16 bits wide: a larger count keeps its low 16 bits.
    SendDlgItemMessageW(dialog, IDC_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, installerState.entryCount & 0xFFFF));
    SendDlgItemMessageW(dialog, IDC_PROGRESS, PBM_SETSTEP, 1, 0);

    installOffered = inspectPackage();
    if (!installOffered) {
        releasePackage();  // nothing of it will be read again
        SendDlgItemMessageW(dialog, IDC_PROGRESS, PBM_SETPOS, installerState.entryCount, 0);
        SetDlgItemTextW(dialog, IDC_STATUS, kInvalidPackageText);
        enableControl(dialog, IDOK, true);
        enableControl(dialog, IDC_INSTALL, false);
    }

    if (installerState.kind == PackageKind::Language) {
        SetWindowTextW(dialog, kLanguageInstallerTitle);
        SetDlgItemTextW(dialog, IDC_SELECT, kConfigureLanguageText);
    } else {
        SetWindowTextW(dialog, kSkinInstallerTitle);
    }
    makeTitleBold(dialog);
    showManifest(dialog);

    for (int id : kOwnerDrawnControls) SetWindowLongW(GetDlgItem(dialog, id), GWL_STYLE, kOwnerDrawnStyle);
}

// White background, black text; an ampersand underlines the next character.
void paintControl(HWND dialog, const DRAWITEMSTRUCT& item) {
    RECT rect = item.rcItem;
    FillRect(item.hDC, &rect, reinterpret_cast<HBRUSH>(COLOR_SCROLLBAR + 1));
    // Fills with the fresh context's white brush up to any black.
    ExtFloodFill(item.hDC, 0, 0, RGB(0, 0, 0), FLOODFILLBORDER);
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, RGB(0, 0, 0));
    wchar_t text[kDrawnTextCapacity] = {};
    const UINT length = GetDlgItemTextW(dialog, static_cast<int>(item.CtlID), text, kDrawnTextCapacity);
    DrawTextW(item.hDC, text, static_cast<int>(length), &rect, 0);
}

// Whether the text, drawn as paintControl draws it, fits the status line.
bool fitsStatusLine(HWND dialog, const std::wstring& text) {
    if (text.size() >= kDrawnTextCapacity) return false;
    HWND status = GetDlgItem(dialog, IDC_STATUS);
    RECT line = {};
    GetClientRect(status, &line);
    RECT drawn = {};
    HDC context = GetDC(status);
    if (context == nullptr) return false;
    const HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(status, WM_GETFONT, 0, 0));
    const HGDIOBJ previous = font != nullptr ? SelectObject(context, font) : nullptr;
    DrawTextW(context, text.c_str(), static_cast<int>(text.size()), &drawn, DT_CALCRECT);
    if (previous != nullptr) SelectObject(context, previous);
    ReleaseDC(status, context);
    return drawn.right - drawn.left <= line.right - line.left;
}

// The generic text, unless the skins folder itself refused the files: then
// another attempt cannot succeed, and the text names the folder.
std::wstring extractionFailedText(HWND dialog, DWORD writeError) {
    FolderRefusal refusal;
    switch (writeError) {
    case ERROR_ACCESS_DENIED: refusal = FolderRefusal::AccessDenied; break;
    case ERROR_WRITE_PROTECT: refusal = FolderRefusal::WriteProtected; break;
    default: return kExtractionFailedText;
    }
    const auto fits = [dialog](const std::wstring& text) { return fitsStatusLine(dialog, text); };
    return unwritableFolderText(refusal, installerState.targetFolder, fits);
}

void install(HWND dialog) {
    if (!installOffered) return;
    enableControl(dialog, IDOK, false);
    locateSkinsFolder();
    DialogProgress progress(dialog);
    DWORD writeError = ERROR_SUCCESS;
    const bool installed = extractPackage(progress, writeError);
    SendDlgItemMessageW(dialog, IDC_PROGRESS, PBM_SETPOS, installerState.entryCount, 0);

    if (installed) {
        installOffered = false;
        releasePackage();
        SetDlgItemTextW(dialog, IDC_STATUS,
                        installerState.kind == PackageKind::Language ? kLanguageInstalledText : kSkinInstalledText);
        enableControl(dialog, IDOK, true);
        enableControl(dialog, IDC_INSTALL, false);
        if (FindWindowW(vontara::kMainWindowClass, nullptr) != nullptr) enableControl(dialog, IDC_SELECT, true);
    } else {
        // Install stays enabled for another attempt.
        SetDlgItemTextW(dialog, IDC_STATUS, extractionFailedText(dialog, writeError).c_str());
        enableControl(dialog, IDOK, true);
    }
}

// The messages to the client's window, each one's result kept.
class ClientMessages {
public:
    explicit ClientMessages(HWND client) : client_(client) {}

    void post(UINT message, WPARAM wParam) {
        if (!clientPost(client_, message, wParam, 0)) delivered_ = false;
    }
    void command(unsigned id) { post(WM_COMMAND, id); }
    // False once a post failed. A client at a higher integrity level refuses
    // them all: user interface privilege isolation makes PostMessageW fail
    // with ERROR_ACCESS_DENIED. One that went away meanwhile takes none either.
    bool delivered() const { return delivered_; }

private:
    HWND client_;
    bool delivered_ = true;
};

// Hands the installed package to the running client; the client may have
// gone. A client that takes the messages ends the dialog; one that refused
// them leaves it open saying that the client must be restarted.
void applyToClient(HWND dialog) {
    HWND client = FindWindowW(vontara::kMainWindowClass, nullptr);
    if (client == nullptr) return;
    ClientMessages messages(client);
    if (!IsZoomed(client)) messages.post(WM_SYSCOMMAND, SC_RESTORE);
    messages.command(vontara::kCommandShowClient);
    SetFocus(client);
    const bool language = installerState.kind == PackageKind::Language;
    if (language) {
        messages.command(vontara::kCommandOpenLanguageSettings);
    } else if (updateSkinSelection() == 1) {
        messages.command(vontara::kCommandReloadSkins);
        messages.command(vontara::kCommandApplySkin);
    }
    if (!messages.delivered()) {
        SetDlgItemTextW(dialog, IDC_STATUS, language ? kLanguageNotTakenText : kSkinNotTakenText);
        return;
    }
    EndDialog(dialog, 0);
}

}  // namespace

namespace {

void handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        initialise(dialog, reinterpret_cast<const wchar_t*>(lParam));
        break;  // 0: no initial keyboard focus
    case WM_DRAWITEM:
        switch (wParam) {
        case IDC_PANEL:
        case IDC_TITLE:
        case IDC_AUTHORS:
        case IDC_STATUS:
            paintControl(dialog, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            break;
        }
        break;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            EndDialog(dialog, 0);
            break;
        case IDC_INSTALL:
            install(dialog);
            break;
        case IDC_SELECT:
            applyToClient(dialog);
            break;
        }
        // Everything else, IDCANCEL from the Esc key included, is ignored.
        break;
    case WM_CLOSE:
        EndDialog(dialog, 0);
        break;
    case WM_DESTROY:
        bannerBitmap.reset();
        titleFont.reset();  // the title control is being destroyed with the dialog
        installOffered = false;
        releasePackage();
        break;
    }
}

}  // namespace

INT_PTR CALLBACK installerDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Nothing may throw back into the window system; an allocation failure
    // ends only the message's handling (package operations fail on their own).
    try {
        handleMessage(dialog, message, wParam, lParam);
    } catch (const std::exception&) {
    }
    return 0;
}

void runInstallerDialog(std::wstring_view tail, ClientPost post) {
    clientPost = post;
    try {
        dialogPackagePath = stripPackagePathQuotes(tail);
    } catch (const std::exception&) {
        return;  // no memory even for the path: no dialog to show it in
    }
    DialogBoxParamW(programModule(), MAKEINTRESOURCEW(IDD_INSTALLER), nullptr, installerDialogProc,
                    reinterpret_cast<LPARAM>(dialogPackagePath.c_str()));
}
