// Pages of the vendor's web site, on the configured host.
#pragma once

#include <windows.h>
#include <string>

constexpr wchar_t kForumPage[] = L"/forum-3-1.html";
constexpr wchar_t kProductPage[] = L"/zt/ztmfsd.html?fr=vlkill";

std::wstring WebSiteUrl(const wchar_t* path);
// Opens the page with the shell verb "open".
void OpenWebPage(HWND owner, const wchar_t* path);
