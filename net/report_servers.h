// The hosts ("host[:port]") that reports go to: the deployment settings, or a test server's address.
#pragma once

namespace RezIru {

const wchar_t* UsageServer();
const wchar_t* PlugStatServer();

// Tests only: send reports to these hosts instead (null: back to the deployment setting). Call before the
// reports that should use them, not while reports are being made.
void SetReportServersForTesting(const wchar_t* usageHost, const wchar_t* plugStatHost);

}  // namespace RezIru
