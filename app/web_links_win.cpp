/*
 * Builds http URLs on the configured web host or download host and opens them, or the tools log,
 * with the shell verb "open".
 */
#include "app/web_links_win.h"

#include <shellapi.h>

#include "support/win/tools_log_win.h"
#include "deploy_config.h"

std::wstring WebSiteUrl(const wchar_t* path) { return std::wstring(L"http://") + TESSARO_WEB_HOST + path; }

void OpenWebPage(HWND owner, const wchar_t* path) {
  ShellExecuteW(owner, L"open", WebSiteUrl(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// The path is appended unchanged, so it carries its own leading slash, as kProductInstaller does.
std::wstring DownloadUrl(const wchar_t* path) { return std::wstring(L"http://") + TESSARO_DOWNLOAD_HOST + path; }

void OpenDownload(HWND owner, const wchar_t* path) {
  ShellExecuteW(owner, L"open", DownloadUrl(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void OpenToolsLog(HWND owner) {
  std::wstring path = ToolsLogPath();
  if (path.empty()) return;  // never a relative "vornaTools\Tools.log" in whatever folder is current
  ShellExecuteW(owner, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
