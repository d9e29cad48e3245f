// Self-registration entry points of the hook DLL.
#include <windows.h>

extern "C" HRESULT __stdcall DllRegisterServer() { return E_NOTIMPL; }

extern "C" HRESULT __stdcall DllUnregisterServer() { return E_NOTIMPL; }

extern "C" HRESULT __stdcall DllInstall(BOOL, LPCWSTR) { return E_NOTIMPL; }
