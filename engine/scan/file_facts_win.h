// What the scanner learns of a DLL on disk, reading it as data only (never LoadLibrary to run it): whether it
// is a regular file, its MD5, and the strings of its version resource.
#pragma once

#include <windows.h>

#include <string>

#include "support/digest/md5_digest.h"

namespace vplug {

struct FileFacts {
  bool isRegularFile = false;
  bool hasMd5 = false;
  RezIru::Md5Digest md5 = {};
  std::wstring company, description, product;  // "" when absent
};

// path must be absolute and not a device name (server_path.h tells). The file is opened only after its
// attributes say it is no folder, and read only when the open handle is a disk file (not a pipe, console or
// character device). It is hashed in bounded chunks, so its size does not matter. With noRedirection the
// 64-bit System32 is reached from a 32-bit process (fs_redirection_win.h).
FileFacts ReadFileFacts(const std::wstring& path, bool noRedirection);

}  // namespace vplug
