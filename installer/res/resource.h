// Resource identifiers of the skin installer.
#pragma once

#define IDI_MAIN 101
#define IDD_INSTALLER 103
#define IDB_BANNER 104
#define IDC_PANEL 105
#define IDI_WINDOW 106
#define IDC_PROGRESS 107
#define IDC_SELECT 108
#define IDC_STATUS 109
#define IDC_INSTALL 110
#define IDC_TITLE 111
#define IDC_AUTHORS 112
