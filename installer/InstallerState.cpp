#include "InstallerState.h"

InstallerState installerState;

void resetInstallerState() {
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
