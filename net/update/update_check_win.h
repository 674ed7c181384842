// The start-up update check: the head of this build's program file on the download server against the running
// program's own head.
#pragma once

#include <string>

namespace RezIru {

// "http://" + the download server + this build's program path, e.g. "http://127.0.0.1:18080/killer/Tessaro.exe".
std::wstring ProgramDownloadUrl();

// Fetches the first 512 bytes of the program file at url and decides on them against the running program's own
// head (program_head.h). True only for a newer program of this build. Every failure on the way (no session, no
// answer, a status but 200, a read that fails or times out, the own file unreadable) is false: a broken check
// must never keep the program from starting. Blocks for at most about ten seconds per stalled step.
bool IsNewerProgramAt(const wchar_t* url);

// Called once at start-up, online only, on the dialog thread. When the download server holds a newer program for
// this build: an owner-less question; OK opens the download URL in the browser; then the process ends with exit
// code 0 whatever the answer. Otherwise it returns and the program carries on.
void CheckForUpdate();

}  // namespace RezIru
