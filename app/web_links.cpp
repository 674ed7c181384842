/*
 * Builds http URLs on the configured web host and opens them with the shell's default handler.
 */
#include "app/web_links.h"

#include <shellapi.h>

#include "deploy_config.h"

std::wstring WebSiteUrl(const wchar_t* path) { return std::wstring(L"http://") + TESSARO_WEB_HOST + path; }

void OpenWebPage(HWND owner, const wchar_t* path) {
  ShellExecuteW(owner, L"open", WebSiteUrl(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
