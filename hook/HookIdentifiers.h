// The COM identity of the download hook: its class, interface, library and
// AppID, and the class's description. The ProgIDs live in the registration
// scripts only, which are what the system reads.
#pragma once

#include <windows.h>
#include <objbase.h>

// The coclass KemraWebHook.
inline constexpr CLSID CLSID_KemraWebHook = {0x0EEDB912,
                                             0xC5FA,
                                             0x486F,
                                             {0x83, 0x34, 0x57, 0x28, 0x85, 0x78, 0xC6, 0x27}};
inline constexpr wchar_t kHookClassIdText[] = L"{0EEDB912-C5FA-486F-8334-57288578C627}";

// The dual interface IKemraWebHook.
inline constexpr IID IID_IKemraWebHook = {0x974BFF32, 0x401C, 0x45CD, {0xB6, 0x0D, 0x76, 0x4E, 0x6E, 0x34, 0x54, 0x0D}};

// KemraWebHookLib, the type library embedded as TYPELIB 1.
inline constexpr GUID LIBID_KemraWebHookLib = {0x6B207D90,
                                               0x4C7A,
                                               0x43C5,
                                               {0x86, 0x3C, 0xAC, 0x11, 0x02, 0x09, 0xD7, 0x45}};
inline constexpr WORD kHookLibraryMajorVersion = 1;
inline constexpr WORD kHookLibraryMinorVersion = 0;

inline constexpr wchar_t kHookAppIdText[] = L"{07D1F248-BCA2-4257-8863-C9ACCFBAD83D}";

// The class key's default value, as the registration script writes it.
inline constexpr wchar_t kHookClassDescription[] = L"Vontara Web Download Hook";
