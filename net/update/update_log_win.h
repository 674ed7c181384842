// The message-log lines that the engine download and the offline kit share.
#pragma once

#include <windows.h>

#include <string>

#include "net/update/update_host_win.h"

namespace RezIru {

// "建立目录 %s 失败,错误代码:%d\n"
inline void LogFolderNotMade(IUpdateHost& host, const std::wstring& folder, DWORD error) {
  host.Log((L"建立目录 " + folder + L" 失败,错误代码:" + std::to_wstring(error) + L"\n").c_str());
}

// "文件校验失败:%s" with a server URL path or a local path.
inline std::wstring RefusedText(const std::wstring& what) { return L"文件校验失败:" + what; }
inline void LogRefused(IUpdateHost& host, const std::wstring& what) { host.Log(RefusedText(what).c_str()); }

}  // namespace RezIru
