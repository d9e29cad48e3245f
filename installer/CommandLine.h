// The installer's command line: the tail after the program name, the run mode
// it selects and the package path it names. Pure text functions.
#pragma once

#include <string>
#include <string_view>

enum class RunMode {
    Usage,                // empty tail: the usage message
    RegisterAssociation,  // "/install", "/installsilent"
    RemoveAssociation,    // "/uninstall", "/uninstallsilent"
    InstallPackage,       // anything else names a package
};

// Skips the program name (a double quote toggles a quoted stretch; a blank or
// control character outside one ends the name), then every unit from 1 to 32.
// Trailing blanks stay.
std::wstring_view commandLineTail(std::wstring_view commandLine);

// Compares the whole tail with the option words, folding A to Z only.
RunMode chooseRunMode(std::wstring_view tail);

// Drops one leading double quote, then ends the text at the first double quote left.
std::wstring stripPackagePathQuotes(std::wstring_view tail);
