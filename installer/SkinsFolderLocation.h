// Where the client keeps its skins: the folder that extraction writes into.
#pragma once

// Sets installerState.targetFolder to the client's skins folder (ending with a
// backslash) and makes it the current directory. The client's Path value
// counts only when it is an absolute folder; otherwise the program's own
// folder stands in. A value too long to read, or a program path that the
// system cuts, leaves targetFolder empty, and extraction then fails.
void locateSkinsFolder();
