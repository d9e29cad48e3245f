// The keys that the hook's registration writes, as the registration tests name them.
#pragma once

#include <string>

namespace registration_keys {

inline const std::wstring kAppId = L"{07D1F248-BCA2-4257-8863-C9ACCFBAD83D}";
inline const std::wstring kClassId = L"{0EEDB912-C5FA-486F-8334-57288578C627}";
inline const std::wstring kLibraryId = L"{6B207D90-4C7A-43C5-863C-AC110209D745}";
inline const std::wstring kClassKey = L"CLSID\\" + kClassId;
inline const std::wstring kLibraryKey = L"TypeLib\\" + kLibraryId;
// The type library's platform subkey: each DLL registers its own.
inline const std::wstring kLibraryPlatform = sizeof(void*) == 8 ? L"win64" : L"win32";
inline const std::wstring kLibraryPathKey = kLibraryKey + L"\\1.0\\0\\" + kLibraryPlatform;
inline const std::wstring kBrowserHelperKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\" + kClassId;
inline const std::wstring kMenuKey = L"Software\\Microsoft\\Internet Explorer\\MenuExt\\Download with &Vontara";
// The browser's own event interface, which our type library carries a copy of.
inline const std::wstring kBrowserEventsKey = L"Interface\\{34A715A0-6587-11D0-924A-0020AFC7AC4D}";

}  // namespace registration_keys
