// pubconfig.ini, the configuration file that the vendor's antivirus product shares with its tools:
// "<application path>\Config\pubconfig.ini", the application path being "AppPath" of HKLM\SOFTWARE\Vlqa (32-bit
// view) or, without it, the folder of this program.
#pragma once

#include <string>

#include "net/proxy_settings.h"

namespace RezIru {

// The file's path. Creates the missing folders of "<application path>\Config" and, on Windows older than Vista,
// opens a folder it had to create to the Users group. A failure there is no failure: the file is then simply
// missing and its settings take their defaults.
std::wstring PubconfigPath();

// Section "Proxy" of pubconfig.ini, read now (nothing is cached).
ProxySettings ReadPubconfigProxy();

}  // namespace RezIru
