// What the HTTP tests share: the loopback servers that tests/http/with-servers starts, the fault server's text,
// and scratch files.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <string>
#include <vector>

#include "tests/win/scratch_folder_win.h"

namespace RezIru {
namespace testing_servers {

// "http://127.0.0.1:<port>" + path, for the server whose port is in the environment variable; empty if unset.
std::wstring FaultUrl(const std::wstring& path);
std::wstring VendorUrl(const std::wstring& path);
std::wstring FaultHost();  // "127.0.0.1"
INTERNET_PORT FaultPort();
INTERNET_PORT VendorPort();

// The fault server's PLAIN text: lines "Tessaro test body NNNNN\n", NNNNN = 0..1999.
std::string PlainText();
// gzip of PLAIN as the fault server sends it: compared only by its magic bytes and length here.
bool LooksGzipped(const std::string& bytes);

// A Windows path below the vendor server's content folder (relative uses '/').
std::wstring VendorContentPath(const std::string& relative);

// Signs a folder of the content again through the re-sign service: `folderAndQuery` is its path below the
// content folder, with the service's parameters ("file/wfile/common?files=cfversion.xml"). True on 200.
bool SignServedFolder(const std::wstring& folderAndQuery);

// The vendor server's access log so far, one "METHOD\tTARGET\tSTATUS\tBYTES" line per answered request.
std::string VendorAccessLog();
// The requests it answered since mark (a length of VendorAccessLog() taken before), as "TARGET STATUS".
std::vector<std::string> VendorRequestsSince(size_t mark);

// The value of an environment variable, empty if unset.
std::wstring Environment(const wchar_t* name);

// Whole-file reads and writes; WriteFileBytes creates missing folders. False on failure.
bool ReadFileBytes(const std::wstring& path, std::string* bytes);
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);

// A fresh folder under the temporary folder, removed with its files when this ends.
using ScratchFolder = ::test::ScratchFolder;

}  // namespace testing_servers
}  // namespace RezIru
