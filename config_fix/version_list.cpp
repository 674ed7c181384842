// cfversion.xml: which file list applies to an installed version.
#include <utility>

#include "config_fix/list_document.h"

namespace gamefix {

ListStatus ParseVersionList(std::string_view bytes, std::vector<VersionEntry>* out) {
  TiXmlDocument document;
  const ListStatus status = LoadListDocument(bytes, &document);
  if (status != ListStatus::kOk) return status;
  std::vector<VersionEntry> entries;
  // The first "version" child starts the list; every element after it counts, whatever its name.
  for (const TiXmlElement* element = document.RootElement()->FirstChildElement("version"); element != nullptr;
       element = element->NextSiblingElement()) {
    VersionEntry entry;
    if (const char* id = element->Attribute("id")) entry.id = id;
    entry.listFolder = ElementText(element);
    if (!IsListFolderName(entry.listFolder)) return ListStatus::kBadFolder;
    entries.push_back(std::move(entry));
  }
  *out = std::move(entries);
  return ListStatus::kOk;
}

const VersionEntry* FindVersion(const std::vector<VersionEntry>& entries, std::string_view version) {
  for (const VersionEntry& entry : entries) {
    if (entry.id == version) return &entry;
  }
  return nullptr;
}

}  // namespace gamefix
