// What the Windows-only checks cannot show under Wine, each with its reason,
// in one table: a check that needs one of these reports, under Wine,
// "Wine cannot show: <reason>" as its skip, so that the kit's report and the
// ordinary suite say what was not seen rather than passed or failed.
#pragma once

#include <gtest/gtest.h>

namespace windows_checks {

enum class WineLimit {
    AccessRights,
    MergedClasses,
    PerUserTypeLibrary,
    ShellBound,
    ClassBasedOpen,
    Junctions,
    NtfsClusters,
    DpiAwareness,
};

struct WineLimitEntry {
    WineLimit limit;
    const char* check;   // the check it keeps from being shown
    const char* reason;  // why Wine cannot show it
};

inline constexpr WineLimitEntry kWineLimits[] = {
    {WineLimit::AccessRights, "a standard user's refusals",
     "Wine enforces no access rights: every process may write HKEY_LOCAL_MACHINE, so nothing is refused"},
    {WineLimit::MergedClasses, "the merged HKCR",
     "Wine 8 does not merge HKEY_CURRENT_USER\\Software\\Classes into HKEY_CLASSES_ROOT"},
    {WineLimit::PerUserTypeLibrary, "a per-user type library",
     "Wine's RegisterTypeLibForUser registers the type library machine-wide"},
    {WineLimit::ShellBound, "the shell's 2083-unit bound",
     "Wine's shell loses or crashes on texts from about 984 units, so the hook's bound there is 960"},
    {WineLimit::ClassBasedOpen, "what the class-based open passes",
     "Wine's shell gives the handler the path of a file the text resolves to, so the hook refuses such texts "
     "under Wine"},
    {WineLimit::Junctions, "a junction on the way to a skin folder", "Wine reports no reparse points inside drive_c"},
    {WineLimit::NtfsClusters, "an NTFS volume's clusters",
     "the prefix's drives are folders of the host's volume, not NTFS volumes, and other programs change "
     "its free space by hundreds of megabytes a second"},
    {WineLimit::DpiAwareness, "the awareness from skin.exe's manifest",
     "Wine 8 makes every process per-monitor aware whatever its manifest says"},
};

// Whether this process runs on Wine (its ntdll exports wine_get_version).
bool runsOnWine();

// The reason of a limit, from the table.
const char* wineLimitReason(WineLimit limit);

}  // namespace windows_checks

// In a test body: under Wine, skips with the limit's reason.
#define SKIP_WHERE_WINE_CANNOT_SHOW(limit)                                                    \
    do {                                                                                      \
        if (::windows_checks::runsOnWine()) {                                                 \
            GTEST_SKIP() << "Wine cannot show: " << ::windows_checks::wineLimitReason(limit); \
        }                                                                                     \
    } while (false)
