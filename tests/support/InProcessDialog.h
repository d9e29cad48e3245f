// The installer dialog made in this process from skin.exe's own template
// (the program that uses this links skin.rc) and procedure, for what only the
// process that runs it can watch: its paintings, its timing. Free of the test
// framework, so that benchmarks can use it too.
#pragma once

#include <windows.h>

#include <string>

#include "installer/InstallerDialog.h"

namespace testing_support {

// Dispatches every message waiting for this thread.
void handlePendingMessages();

// The dialog on a package, made hidden; it goes with this.
class InProcessDialog {
public:
    // `procedure` is installerDialogProc or a wrapper of it that watches its
    // messages.
    explicit InProcessDialog(const std::wstring& package, DLGPROC procedure = installerDialogProc);
    ~InProcessDialog();
    InProcessDialog(const InProcessDialog&) = delete;
    InProcessDialog& operator=(const InProcessDialog&) = delete;

    HWND dialog() const { return dialog_; }
    HWND item(int id) const { return GetDlgItem(dialog_, id); }

    // Shows the dialog and lets it paint.
    void show() const;

    // Presses Install as a click would, and handles all that follows.
    void install() const;

    std::wstring status() const;

private:
    HWND dialog_;
};

}  // namespace testing_support
