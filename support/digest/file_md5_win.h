// The MD5 of a file's bytes, read in large blocks: how the game repair and the system-file lookup know whether a
// file on disk is the clean copy they expect.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace RezIru {

// The block FileMd5 reads at a time: large reads keep the digest close to the disk's speed.
constexpr size_t kFileMd5Block = 512 * 1024;

// The MD5 of the file at path as 32 lower-case hexadecimal digits (an empty file: the MD5 of empty input) and,
// when size is given, its length. On failure (the file cannot be opened or read) the Win32 error; the outputs
// are untouched then.
HRESULT FileMd5(const std::wstring& path, std::wstring* md5, ULONGLONG* size = nullptr);

// The same through a caller's read buffer (any non-zero size), for callers that hash many files in turn.
HRESULT FileMd5(const std::wstring& path, std::vector<char>& buffer, std::wstring* md5, ULONGLONG* size = nullptr);

}  // namespace RezIru
