#include "installer/InstallerState.h"

#include "installer/PackageArchive.h"

InstallerState installerState;

void resetInstallerState() {
    releasePackage();  // a fresh record names no package yet
    installerState = InstallerState{};
}

void releaseInstallerStrings() {
    ManifestInfo& manifest = installerState.manifest;
    manifest.name.reset();
    manifest.version.reset();
    manifest.author.reset();
    manifest.updatedby.reset();
    installerState.manifestFileName.reset();
}
