// The common runtime installers that online games need, offered at the end of the online-game repair. They lie
// in the all-users application data; each is checked against the signed list of its folder on the file server
// (a verified copy of that list is kept beside them) before it starts, and only a file this run wrote is
// started: a present installer that passes is written again from the bytes that were checked, one that fails is
// deleted and downloaded again.
#pragma once

#include <windows.h>

#include <string>

#include "repair/repair_host_win.h"

namespace gamefix {

// The installers' folder on the file server; its manifest.txt and manifest.sig list every file in it.
constexpr char kInstallerUrlFolder[] = "/wfile/common/DX/DX/";

// The verified copy of that list and its signature, beside the installers.
constexpr wchar_t kLocalInstallerManifest[] = L"vorna_dx_manifest.txt";
constexpr wchar_t kLocalInstallerSignature[] = L"vorna_dx_manifest.sig";

// In the order they are offered.
constexpr const wchar_t* kRuntimeInstallers[] = {L"dxwebsetup.exe", L"vcredist2005.exe", L"xliveredist.msi"};

// The installers' own question (the long download) and the failure box's text.
constexpr wchar_t kXliveQuestion[] =
    L"下载xliveredist需要较长时间，如您机器上无丢失xlive.dll现象无需下载，是否下载？";
// "下载 %s 失败,请检查网络!" for the installer's name.
std::wstring DownloadFailedText(const wchar_t* name);

// Starts each installer from `folder` (with its trailing backslash), downloading those that are missing or fail
// their check; a failed download is shown in a box and the next installer follows.
void InstallRuntimes(IRepairHost& host, const std::wstring& folder);

}  // namespace gamefix
