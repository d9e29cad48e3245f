// Resource numbers of the hook DLL; read by the resource compiler and the code.
#pragma once

#define IDR_TYPELIB 1               // TYPELIB: the type library, built from KemraWebHook.idl
#define IDR_APPID_SCRIPT 101        // "REGISTRY": the AppID keys
#define IDR_CLASS_SCRIPT 102        // "REGISTRY": ProgIDs, class, browser helper object, menu entry
#define IDS_PROJNAME 100            // the module's name string
#define IDR_CONTEXT_MENU_PAGE 3000  // RT_HTML: the page behind the menu entry
