// What both programs know of the client: its registry keys, its main window
// and the commands posted to it, and the URL scheme that takes links.
#pragma once

namespace vontara {

// Registry, under HKEY_CURRENT_USER (the hook falls back to HKEY_LOCAL_MACHINE).
inline constexpr wchar_t kClientKey[] = L"Software\\Vontara\\Vontara";
inline constexpr wchar_t kInstallPathValue[] = L"Path";                       // string, written by the client
inline constexpr wchar_t kSkinsKey[] = L"Software\\Vontara\\Vontara\\Skins";  // DWORD per skin manifest
inline constexpr wchar_t kDownloadsKey[] = L"Software\\Vontara\\Vontara\\Downloads";
inline constexpr wchar_t kWebHookEnableValue[] = L"WebHookEnable";          // DWORD, nonzero = capture
inline constexpr wchar_t kWebHookExtensionsValue[] = L"WebHookExtensions";  // "|zip|rar|exe|"

// Folders inside the client's installation folder.
inline constexpr wchar_t kSkinsFolderName[] = L"Skins";
inline constexpr wchar_t kLanguagesFolderName[] = L"Languages";

// The client's main window, found by class name alone.
inline constexpr wchar_t kMainWindowClass[] = L"LumbrelMainWnd";

// WM_COMMAND identifiers, posted in this order after an installation.
inline constexpr unsigned kCommandShowClient = 32879;            // always, after the restore
inline constexpr unsigned kCommandOpenLanguageSettings = 32974;  // after a language package
inline constexpr unsigned kCommandReloadSkins = 32959;           // after a skin package ...
inline constexpr unsigned kCommandApplySkin = 32965;             // ... then this one

// A link is handed over by opening this prefix followed by the link, escaped.
inline constexpr wchar_t kLinkUrlPrefix[] = L"lumbrel://url:";
// The scheme's class under HKEY_CLASSES_ROOT, whose open command is the client's handler.
inline constexpr wchar_t kLinkSchemeClass[] = L"lumbrel";

// Paths and formatted texts hold at most this many units plus a terminator.
inline constexpr unsigned kMaxTextLength = 259;

}  // namespace vontara
