// Reading a package's manifest text into the installer's record.
#pragma once

// text is the UTF-8 manifest from "<manifest" to its terminating zero byte.
// Sets installerState.kind to Language when the type says so (never back to
// Skin) and replaces each manifest field whose attribute is present.
void readManifest(const char* text);
