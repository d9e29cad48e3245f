#include "tests/support/InProcessDialog.h"

#include "installer/res/resource.h"

namespace testing_support {

void handlePendingMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

InProcessDialog::InProcessDialog(const std::wstring& package, DLGPROC procedure)
    : dialog_(CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_INSTALLER), nullptr, procedure,
                                 reinterpret_cast<LPARAM>(package.c_str()))) {}

InProcessDialog::~InProcessDialog() {
    if (dialog_ == nullptr) return;
    DestroyWindow(dialog_);
    handlePendingMessages();
}

void InProcessDialog::show() const {
    if (dialog_ == nullptr) return;
    ShowWindow(dialog_, SW_SHOWNORMAL);
    UpdateWindow(dialog_);
    handlePendingMessages();
}

void InProcessDialog::install() const {
    SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(IDC_INSTALL, BN_CLICKED), reinterpret_cast<LPARAM>(item(IDC_INSTALL)));
    handlePendingMessages();
}

std::wstring InProcessDialog::status() const {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(item(IDC_STATUS))) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(GetDlgItemTextW(dialog_, IDC_STATUS, text.data(), static_cast<int>(text.size()))));
    return text;
}

}  // namespace testing_support
