// Pages of the vendor's web site, on the configured host.
#pragma once

#include <windows.h>
#include <string>

constexpr wchar_t kForumPage[] = L"/forum-3-1.html";
constexpr wchar_t kProductPage[] = L"/zt/ztmfsd.html?fr=vlkill";
// The finish dialog's offer: the product page, or the product's installer on the download server.
constexpr wchar_t kFinishProductPage[] = L"/zt/ztmfsd.html?fr=Tessaro";
constexpr wchar_t kProductInstaller[] = L"/partner/vlqainst_osok.exe";

std::wstring WebSiteUrl(const wchar_t* path);
// Opens the page with the shell verb "open".
void OpenWebPage(HWND owner, const wchar_t* path);
std::wstring DownloadUrl(const wchar_t* path);
void OpenDownload(HWND owner, const wchar_t* path);
// Opens Tools.log (the file FlushToolsLog writes); nothing when its folder cannot be found.
void OpenToolsLog(HWND owner);
