// The hosts ("host[:port]") of the vendor's servers: the deployment settings, or a test server's address.
#pragma once

namespace RezIru {

const wchar_t* UsageServer();
const wchar_t* PlugStatServer();

// Tests only: send reports to these hosts instead (null: back to the deployment setting). Call before the
// reports that should use them, not while reports are being made.
void SetReportServersForTesting(const wchar_t* usageHost, const wchar_t* plugStatHost);

// The download server (the program file) and the file server (engine files and other content).
const wchar_t* DownloadServer();
const wchar_t* FileServer();

// Tests only, as above: fetch from these hosts instead (null: back to the deployment setting).
void SetContentServersForTesting(const wchar_t* downloadHost, const wchar_t* fileHost);

}  // namespace RezIru
