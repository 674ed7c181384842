// cf.xml: the files of one game version with their MD5 digests.
#include <utility>

#include "config_fix/list_document.h"

namespace gamefix {
namespace {

// "fileszie" as strtol reads it into a 32-bit long: leading white space, a sign, decimal digits up to the first
// other character; no digits give 0, and a value outside the 32-bit range is clamped to its nearer end, so a
// size never changes sign.
int64_t ReadListSize(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  const bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  constexpr int64_t kBeyond = int64_t{INT32_MAX} + 2;  // past both ends once the sign is applied
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > kBeyond) value = kBeyond;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return value;
}

}  // namespace

ListStatus ParseFileList(std::string_view bytes, std::vector<FileEntry>* out) {
  TiXmlDocument document;
  const ListStatus status = LoadListDocument(bytes, &document);
  if (status != ListStatus::kOk) return status;
  std::vector<FileEntry> entries;
  for (const TiXmlElement* file = document.RootElement()->FirstChildElement("file"); file != nullptr;
       file = file->NextSiblingElement("file")) {
    FileEntry entry;
    entry.fileName = ChildText(*file, "filename");
    entry.fileFullPath = ChildText(*file, "fileFullPath");
    entry.fileMd5 = ChildText(*file, "filemd5");
    entry.fileSize = ReadListSize(ChildText(*file, "fileszie"));
    entry.fileVersion = ChildText(*file, "fileversion");
    entry.company = ChildText(*file, "company");
    entry.description = ChildText(*file, "description");
    entry.iatHash = ChildText(*file, "iathash");
    entry.iatExHash = ChildText(*file, "iatexhash");
    entry.dirHash = ChildText(*file, "dirhash");
    if (!IsMd5Text(entry.fileMd5)) return ListStatus::kBadMd5;
    if (!IsSafeListPath(entry.fileFullPath)) return ListStatus::kBadPath;
    entries.push_back(std::move(entry));
  }
  *out = std::move(entries);
  return ListStatus::kOk;
}

}  // namespace gamefix
