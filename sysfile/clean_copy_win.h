// A verified clean copy of one system file, from the file server by way of the local cache.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "sysfile/file_record_win.h"
#include "sysfile/signature_test_win.h"
#include "sysfile/system_facts.h"

namespace sysfile {

// The file on disk is already a good build: nothing was downloaded.
constexpr HRESULT kFileIsGood = 0xFFF1;

// How the file's fixed version is read; the product's is ReadFixedFileVersion. A seam for Wine: its loader
// answers a path whose file name is that of a DLL the process has loaded (wininet.dll, which the downloads use)
// with the loaded DLL's resources, so the file's own version cannot be read that way there.
using FixedVersionReader = bool (*)(const std::wstring& path, uint32_t* versionMs, uint32_t* versionLs);

// The whole lookup for the file at path:
// - QueryFileRecord; any result but 0 is returned as it is (a refused answer also appends
//   "文件校验失败:<answer URL path>\r\n" to *logText);
// - kFileIsGood when the file's MD5 is the chosen one, or when it is signed (signatureTest) and its fixed
//   version ("%d.%d.%d.%d") is the chosen or a known version, or newer than the chosen one: never a downgrade;
// - otherwise "下载文件:<path> <URL path> <MD5>\r\n" is appended to *logText, in the thread's ANSI code page,
//   and the chosen build comes from the cache or, when the cache holds no copy with its MD5, from the server
//   (up to 3 downloads; a 404 or 403 ends at once with that code; three wrong MD5s give E_FAIL and leave no
//   cache file). 0 and *tempPath: a new temporary file holding exactly the chosen bytes; *chosenMd5 (when
//   given): their MD5 as the answer named it, so that whoever places the copy can check the bytes again.
// The cache and Temp folders are used only when the program-folder rules accept them; otherwise E_FAIL.
// The product's call takes SystemSignatureTest() and ReadFixedFileVersion.
HRESULT FetchCleanCopy(const SystemFacts& facts, const std::wstring& path, std::string* logText,
                       std::wstring* tempPath, ISignatureTest& signatureTest, FixedVersionReader readVersion,
                       std::wstring* chosenMd5 = nullptr);
HRESULT FetchCleanCopy(const SystemFacts& facts, const std::wstring& path, std::string* logText,
                       std::wstring* tempPath);

}  // namespace sysfile
