#include "installer/InstallerDialog.h"

#include <commctrl.h>

#include <chrono>
#include <exception>
#include <string>

#include "installer/CommandLine.h"
#include "installer/DialogScaling.h"
#include "installer/FramePacer.h"
#include "installer/InstallProgress.h"
#include "installer/InstallerState.h"
#include "installer/IsolatedText.h"
#include "installer/PackageArchive.h"
#include "installer/PackageExtraction.h"
#include "installer/SkinsFolderLocation.h"
#include "installer/PackageInspection.h"
#include "installer/ProgressBarRange.h"
#include "common/ScopedWin.h"
#include "installer/SkinSelection.h"
#include "common/TextLimit.h"
#include "installer/UnwritableFolderText.h"
#include "common/VontaraClient.h"
#include "installer/res/resource.h"

namespace {

constexpr wchar_t kSkinInstallerTitle[] = L"Vontara Skin Installer";
constexpr wchar_t kLanguageInstallerTitle[] = L"Vontara Language Installer";
constexpr wchar_t kConfigureLanguageText[] = L"Configure &Language...";
constexpr wchar_t kInvalidPackageText[] = L"Please verify the skin is a valid Vontara Skin and try again.";
constexpr wchar_t kSkinInstalledText[] = L"Skin successfully installed.";
constexpr wchar_t kLanguageInstalledText[] = L"Language successfully installed.";
constexpr wchar_t kExtractionFailedText[] = L"An error occurred extracting the skin.  Please try again.";
constexpr wchar_t kSkinNoRoomText[] = L"The disk is too full for the skin. Free some space and try again.";
constexpr wchar_t kLanguageNoRoomText[] = L"The disk is too full for the language. Free some space and try again.";
// The client makes its Languages folder when it starts.
constexpr wchar_t kNoLanguagesFolderText[] = L"Vontara has no Languages folder. Start or reinstall it, then try again.";
// Once installed, a skin shows when the client next starts (its list marks it
// selected); a language is then chosen in the client's settings.
constexpr wchar_t kSkinNotTakenText[] = L"Vontara did not accept the request. Restart it to show the new skin.";
constexpr wchar_t kLanguageNotTakenText[] = L"Vontara did not accept the request. Restart it to choose the language.";

// WS_CHILD | WS_VISIBLE | SS_BITMAP: the banner, sized by its picture.
constexpr DWORD kBannerStyle = 0x5000000E;
// Posted on a DPI change, to make the banner and the title font again once
// the window system has laid the dialog out at its new DPI; numbered after
// the message it follows.
constexpr UINT kRescaleMessage = WM_APP + WM_DPICHANGED;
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
// Whether Select may run: this dialog's own Install succeeded. The same
// guard as Install's, for the same reason: a refused package or a failed
// install must never reach the client's skin list.
bool selectOffered = false;
// The banner's picture, made for the largest scale, and the bitmap that the
// banner shows: the picture drawn at the dialog's width.
vontara::GdiObject bannerPicture;
vontara::GdiObject bannerBitmap;
HWND bannerWindow = nullptr;
vontara::GdiObject titleFont;
ClientPost clientPost = PostMessageW;

HINSTANCE programModule() { return GetModuleHandleW(nullptr); }

using vontara::cutToTextLimit;

const wchar_t* installerTitle() {
    return installerState.kind == PackageKind::Language ? kLanguageInstallerTitle : kSkinInstallerTitle;
}

// Extraction reports here; it runs inside the Install command, so these are
// plain calls into the controls. Each step and text reaches its control at
// once, but a control repaints at most once a display frame: repainting the
// status for every entry costs more than extracting a small one. While the
// progress lives the two controls paint only when it repaints them, and it
// repaints both when it goes, so that their last state is always shown.
class DialogProgress final : public InstallProgress {
public:
    explicit DialogProgress(HWND dialog)
        : bar_(GetDlgItem(dialog, IDC_PROGRESS)), status_(GetDlgItem(dialog, IDC_STATUS)) {
        holdRepaints(bar_);
        holdRepaints(status_);
    }
    ~DialogProgress() {
        releaseRepaints(bar_);
        releaseRepaints(status_);
    }
    DialogProgress(const DialogProgress&) = delete;
    DialogProgress& operator=(const DialogProgress&) = delete;

    void advance() override {
        SendMessageW(bar_, PBM_STEPIT, 0, 0);
        if (barPacer_.repaintDue(now())) repaintHeld(bar_);
    }
    void showStatus(const std::wstring& text) override {
        SetWindowTextW(status_, text.c_str());
        if (statusPacer_.repaintDue(now())) repaintHeld(status_);
    }

private:
    static std::chrono::microseconds now() {
        return std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
    // A control whose redrawing is switched off keeps every change but paints
    // none of them, neither at once nor later. Its visible style is off
    // meanwhile, which matters to nobody: the dialog handles no message
    // before extraction ends.
    static void holdRepaints(HWND control) { SendMessageW(control, WM_SETREDRAW, FALSE, 0); }
    static void releaseRepaints(HWND control) {
        SendMessageW(control, WM_SETREDRAW, TRUE, 0);
        RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    static void repaintHeld(HWND control) {
        releaseRepaints(control);
        holdRepaints(control);
    }

    HWND bar_;
    HWND status_;
    FramePacer barPacer_;
    FramePacer statusPacer_;
};

// Runs extraction with the dialog's progress; the controls paint as usual
// again once it returns.
bool extractWithProgress(HWND dialog, ExtractionFailure& failure) {
    DialogProgress progress(dialog);
    return extractPackage(progress, &failure);
}

void enableControl(HWND dialog, int id, bool enabled) { EnableWindow(GetDlgItem(dialog, id), enabled ? TRUE : FALSE); }

// The banner's size at the dialog's DPI: the client width, and the height of
// the band above the panel. Dialog units do not scale both ways alike (at
// 192 DPI the band is 880 x 97), so the picture stretches by a few pixels
// rather than leave a gap or cover the panel.
SIZE bannerSize(HWND dialog) {
    RECT client = {};
    GetClientRect(dialog, &client);
    RECT panel = {};
    GetWindowRect(GetDlgItem(dialog, IDC_PANEL), &panel);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&panel), 2);
    return {client.right - client.left, panel.top};
}

// Shows the bitmap (null: none) in the banner and keeps it as bannerBitmap,
// deleting the one shown before. A version 6 static keeps a copy of its own
// of a bitmap with alpha and returns that copy, not the bitmap it was given,
// from the next STM_SETIMAGE; the copy is the caller's to delete.
void showInBanner(HBITMAP bitmap) {
    const auto returned = reinterpret_cast<HGDIOBJ>(
        SendMessageW(bannerWindow, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    const vontara::GdiObject copy(returned != bannerBitmap.get() ? returned : nullptr);
    bannerBitmap.reset(bitmap);
}

// Draws the banner at whatever DPI the dialog has now.
void drawBanner(HWND dialog) {
    const SIZE size = bannerSize(dialog);
    HBITMAP drawn = drawPicture(static_cast<HBITMAP>(bannerPicture.get()), size);
    if (drawn == nullptr) return;  // the banner keeps what it shows
    showInBanner(drawn);
    SetWindowPos(bannerWindow, nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

void showBanner(HWND dialog) {
    bannerPicture.reset(
        LoadImageW(programModule(), MAKEINTRESOURCEW(IDB_BANNER), IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS));
    bannerWindow =
        CreateWindowExW(0, L"STATIC", nullptr, kBannerStyle, 0, 0, 293, 172, dialog, nullptr, programModule(), nullptr);
    drawBanner(dialog);
}

// The title in the dialog's own font, made bold; made from the dialog's font
// rather than the control's, which is this bold one after the first time.
void makeTitleBold(HWND dialog) {
    HFONT bold = createBoldFont(reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)));
    if (bold == nullptr) return;
    SendDlgItemMessageW(dialog, IDC_TITLE, WM_SETFONT, reinterpret_cast<WPARAM>(bold), 0);
    titleFont.reset(bold);  // the previous one is no longer in use
}

// Windows moves a per-monitor aware window to another DPI with WM_DPICHANGED
// and a suggested rectangle; in the per-monitor v2 mode the dialog manager
// then lays the dialog out again and gives its controls the new font, which
// replaces the title's bold one. Wine scales for no DPI at run time and sends
// no WM_DPICHANGED when a window moves: only the prefix's DPI at start-up.
void changeDpi(HWND dialog, const RECT* suggested) {
    if (suggested == nullptr) return;
    SetWindowPos(dialog, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    PostMessageW(dialog, kRescaleMessage, 0, 0);
}

void rescale(HWND dialog) {
    drawBanner(dialog);
    makeTitleBold(dialog);
    InvalidateRect(GetDlgItem(dialog, IDC_TITLE), nullptr, TRUE);
}

// Each of the manifest's texts stands apart in the sentence it is set in, so
// that right-to-left text or marks in one cannot reorder the others.
void showManifest(HWND dialog) {
    const ManifestInfo& manifest = installerState.manifest;
    if (manifest.name) {
        const std::wstring title =
            cutToTextLimit(isolatedText(*manifest.name) + L" " + isolatedText(manifest.version.value_or(L"")));
        const std::wstring caption = cutToTextLimit(title + L" - " + installerTitle());
        SetDlgItemTextW(dialog, IDC_TITLE, title.c_str());
        SetWindowTextW(dialog, caption.c_str());
    }
    if (manifest.author) {
        SetDlgItemTextW(dialog, IDC_AUTHORS, cutToTextLimit(L"By " + isolatedText(*manifest.author)).c_str());
    }
    if (manifest.updatedby) {
        if (!manifest.author) {
            SetDlgItemTextW(dialog, IDC_AUTHORS,
                            cutToTextLimit(L"Updated by " + isolatedText(*manifest.updatedby)).c_str());
        } else if (*manifest.updatedby != *manifest.author) {  // exact: a change of case is an update
            const std::wstring updated = cutToTextLimit(L"; Updated by " + isolatedText(*manifest.updatedby));
            wchar_t authors[kTextCapacity] = {};
            GetDlgItemTextW(dialog, IDC_AUTHORS, authors, kTextCapacity);
            SetDlgItemTextW(dialog, IDC_AUTHORS, cutToTextLimit(authors + updated).c_str());
        }
    }
}

// The white panel backs the title, the authors, the bar and the status, but
// comes first in the template and so lies over them, and siblings without
// WS_CLIPSIBLINGS paint over each other: whichever paints last would win.
// Pressed at once, Install paints the bar and the status before the panel's
// first painting. At the bottom of the z-order, and clipped to what its
// siblings leave uncovered, the panel paints white only around them.
void putPanelUnderDetails(HWND dialog) {
    HWND panel = GetDlgItem(dialog, IDC_PANEL);
    SetWindowLongW(panel, GWL_STYLE, kOwnerDrawnStyle | WS_CLIPSIBLINGS);
    SetWindowPos(panel, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void initialise(HWND dialog, const wchar_t* packagePath) {
    enableControl(dialog, IDC_SELECT, false);
    installerState.packagePath = packagePath;
    const std::uint32_t count = countPackageEntries();
    installerState.entryCount = count == 0 ? 1 : count;

    HICON icon = LoadIconW(programModule(), MAKEINTRESOURCEW(IDI_WINDOW));
    SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    showBanner(dialog);

    setEntryRange(GetDlgItem(dialog, IDC_PROGRESS), installerState.entryCount);
    SendDlgItemMessageW(dialog, IDC_PROGRESS, PBM_SETSTEP, 1, 0);

    installOffered = inspectPackage();
    if (!installOffered) {
        releasePackage();  // nothing of it will be read again
        SendDlgItemMessageW(dialog, IDC_PROGRESS, PBM_SETPOS, entryRangeEnd(installerState.entryCount), 0);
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
    putPanelUnderDetails(dialog);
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
    const vontara::ScopedWindowDC context = vontara::windowDC(status);
    if (!context) return false;
    const HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(status, WM_GETFONT, 0, 0));
    const vontara::ScopedSelection selected =
        font != nullptr ? vontara::selectInto(context.get().context, font) : vontara::ScopedSelection();
    DrawTextW(context.get().context, text.c_str(), static_cast<int>(text.size()), &drawn, DT_CALCRECT);
    return drawn.right - drawn.left <= line.right - line.left;
}

// What went wrong and what to do, where another attempt as things stand
// cannot succeed: too little room, no Languages folder, or a folder that
// refuses the files, which the text names. Otherwise the generic text.
std::wstring extractionFailedText(HWND dialog, const ExtractionFailure& failure) {
    const bool language = installerState.kind == PackageKind::Language;
    switch (failure.problem) {
    case ExtractionProblem::NoRoom: return language ? kLanguageNoRoomText : kSkinNoRoomText;
    case ExtractionProblem::NoLanguagesFolder: return kNoLanguagesFolderText;
    case ExtractionProblem::WriteRefused: break;
    case ExtractionProblem::None: return kExtractionFailedText;
    }
    const FolderRefusal refusal =
        failure.writeError == ERROR_WRITE_PROTECT ? FolderRefusal::WriteProtected : FolderRefusal::AccessDenied;
    const auto fits = [dialog](const std::wstring& text) { return fitsStatusLine(dialog, text); };
    return unwritableFolderText(refusal, failure.folder, fits);
}

// Extraction runs to its end inside this command, on the dialog's thread: a
// package of 65,535 entries (the most a zip holds without zip64; a zip64
// package may hold more) keeps the dialog busy, answering no messages, until
// the last entry is written. That is by design; the progress bar shows where
// it is once the dialog answers again.
void install(HWND dialog) {
    if (!installOffered) return;
    enableControl(dialog, IDOK, false);
    locateSkinsFolder();
    ExtractionFailure failure;
    const bool installed = extractWithProgress(dialog, failure);
    SendDlgItemMessageW(dialog, IDC_PROGRESS, PBM_SETPOS, entryRangeEnd(installerState.entryCount), 0);

    if (installed) {
        installOffered = false;
        selectOffered = true;
        releasePackage();
        SetDlgItemTextW(dialog, IDC_STATUS,
                        installerState.kind == PackageKind::Language ? kLanguageInstalledText : kSkinInstalledText);
        enableControl(dialog, IDOK, true);
        enableControl(dialog, IDC_INSTALL, false);
        if (FindWindowW(vontara::kMainWindowClass, nullptr) != nullptr) enableControl(dialog, IDC_SELECT, true);
    } else {
        // Install stays enabled for another attempt.
        SetDlgItemTextW(dialog, IDC_STATUS, extractionFailedText(dialog, failure).c_str());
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
    if (!selectOffered) return;
    HWND client = FindWindowW(vontara::kMainWindowClass, nullptr);
    if (client == nullptr) return;
    ClientMessages messages(client);
    if (!IsZoomed(client)) messages.post(WM_SYSCOMMAND, SC_RESTORE);
    messages.command(vontara::kCommandShowClient);
    SetFocus(client);
    const bool language = installerState.kind == PackageKind::Language;
    if (language) {
        messages.command(vontara::kCommandOpenLanguageSettings);
    } else if (updateSkinSelection()) {
        messages.command(vontara::kCommandReloadSkins);
        messages.command(vontara::kCommandApplySkin);
    }
    if (!messages.delivered()) {
        SetDlgItemTextW(dialog, IDC_STATUS, language ? kLanguageNotTakenText : kSkinNotTakenText);
        return;
    }
    EndDialog(dialog, 0);
}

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
        case IDC_STATUS: paintControl(dialog, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)); break;
        }
        break;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: EndDialog(dialog, 0); break;
        case IDC_INSTALL: install(dialog); break;
        case IDC_SELECT: applyToClient(dialog); break;
        }
        // Everything else, IDCANCEL from the Esc key included, is ignored.
        break;
    case WM_CLOSE: EndDialog(dialog, 0); break;
    case WM_DPICHANGED:
        changeDpi(dialog, reinterpret_cast<const RECT*>(lParam));
        break;  // 0: the dialog manager goes on with its own part
    case kRescaleMessage: rescale(dialog); break;
    case WM_DESTROY:
        // The children go after this message: the banner gives its image
        // back while it still can.
        if (bannerWindow != nullptr) showInBanner(nullptr);
        bannerWindow = nullptr;
        bannerBitmap.reset();
        bannerPicture.reset();
        titleFont.reset();  // the title control is being destroyed with the dialog
        installOffered = false;
        selectOffered = false;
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
