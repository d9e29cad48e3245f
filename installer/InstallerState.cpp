#include "installer/InstallerState.h"

#include "installer/PackageArchive.h"

InstallerState installerState;

void resetInstallerState() {
    releasePackage();  // a fresh record names no package yet
    installerState = InstallerState{};
}
