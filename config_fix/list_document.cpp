#include "config_fix/list_document.h"

namespace gamefix {

ListStatus LoadListDocument(std::string_view bytes, TiXmlDocument* document) {
  const ListStatus status = PreScanList(bytes);
  if (status != ListStatus::kOk) return status;
  // Legacy encoding: the lists hold ANSI text, one byte per character. Read as UTF-8 (what a declaration
  // without encoding would select), a lead byte from 0xE0 up would swallow the '<' that follows it.
  const std::string copy(bytes);
  document->Parse(copy.c_str(), nullptr, TIXML_ENCODING_LEGACY);
  if (document->Error()) return ListStatus::kNotXml;
  if (document->RootElement() == nullptr) return ListStatus::kNoRoot;
  return ListStatus::kOk;
}

std::string ElementText(const TiXmlElement* element) {
  const char* text = element != nullptr ? element->GetText() : nullptr;
  return text != nullptr ? text : "";
}

std::string ChildText(const TiXmlElement& parent, const char* name) {
  return ElementText(parent.FirstChildElement(name));
}

}  // namespace gamefix
