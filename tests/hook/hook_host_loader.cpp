// hook_host_loader.exe DLL: loads the DLL into this process (whose file name
// the test chooses) and exits with 0, or with the loader's error code.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 87;
    HMODULE module = LoadLibraryW(argv[1]);
    if (module == nullptr) return static_cast<int>(GetLastError());
    FreeLibrary(module);
    return 0;
}
