// Resource numbers of the registration scripts and the context-menu page;
// also read by the resource compiler.
#pragma once

#define IDR_APPID_SCRIPT 101       // "REGISTRY": the AppID keys
#define IDR_CLASS_SCRIPT 102       // "REGISTRY": ProgIDs, class, browser helper object, menu entry
#define IDR_CONTEXT_MENU_PAGE 3000 // RT_HTML: the page behind the menu entry
