// config_fix/game_lists.h  -- no Windows header; texts are the list's bytes (ANSI code page on the client,
// which converts them to wide strings itself).
//
// The two lists the file server publishes for the online-game repair, read with TinyXML from bytes in memory
// after a pre-scan that bounds their size and nesting (TinyXML recurses once per nested element):
//   cfversion.xml  a root of any name; its first child element named "version" and every element after it at
//                  the same level, whatever its name: attribute "id" = an installed version, text = its list
//                  folder.
//   cf.xml         a root of any name; its child elements "file" in order; in each, the first child element of
//                  each of the ten names below, by its text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gamefix {

constexpr size_t kMaxListBytes = 8u << 20;   // larger lists are refused
constexpr int kMaxListDepth = 32;            // element nesting deeper than this is refused

struct VersionEntry {        // one element of cfversion.xml
  std::string id;            // attribute "id" (empty when missing)
  std::string listFolder;    // the element's text (empty when missing)
};

struct FileEntry {           // one "file" element of cf.xml
  std::string fileName, fileFullPath, fileMd5;
  int64_t fileSize = 0;      // "fileszie": signed 32-bit decimal widened; 0 when missing or not a number
  std::string fileVersion, company, description, iatHash, iatExHash, dirHash;
};

enum class ListStatus {
  kOk,
  kTooLarge,     // more than kMaxListBytes
  kTooDeep,      // nesting deeper than kMaxListDepth (pre-scan, before TinyXML sees the bytes)
  kNotXml,       // TinyXML refused it
  kNoRoot,       // no root element
  kBadMd5,       // a filemd5 that is not 32 hex digits (either case)
  kBadPath,      // a fileFullPath IsSafeListPath refuses
  kBadFolder,    // a list folder IsListFolderName refuses
};

ListStatus PreScanList(std::string_view bytes);   // size and depth only
// Both readers leave `out` untouched unless they return kOk; a list is refused whole.
ListStatus ParseVersionList(std::string_view bytes, std::vector<VersionEntry>* out);
ListStatus ParseFileList(std::string_view bytes, std::vector<FileEntry>* out);

// The first entry whose id equals `version` exactly; nullptr when none (the caller then uses an empty folder).
const VersionEntry* FindVersion(const std::vector<VersionEntry>& entries, std::string_view version);

bool IsMd5Text(std::string_view text);            // 32 hex digits, either case
bool IsSafeListPath(std::string_view path);       // "\dir\file.exe": a relative path below the game folder
bool IsListFolderName(std::string_view folder);   // empty, or [A-Za-z0-9._-]+ but not "." or ".."
const char* ListStatusText(ListStatus status);    // short English text for messages

}  // namespace gamefix
