#include "InstallerDialog.h"

#include <string>

#include "CommandLine.h"

namespace {

// The path the dialog is started with; it lives until the process ends.
std::wstring dialogPackagePath;

}  // namespace

void runInstallerDialog(std::wstring_view tail) {
    dialogPackagePath = stripPackagePathQuotes(tail);
    // The dialog itself is not built yet: this mode ends after the stripping.
}
