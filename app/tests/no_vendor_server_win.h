// In-process tests of the main dialog have no vendor server. The dialog's start-up update check and a pass's
// engine download go to a closed port instead (nothing listens on port 1 of loopback): a vendor server that
// another test serves on the build's configured address while this one runs cannot answer them.
#pragma once

#include "net/report_servers.h"

namespace test {

inline void UseNoVendorServer() { RezIru::SetContentServersForTesting(L"127.0.0.1:1", L"127.0.0.1:1"); }

}  // namespace test
