// What both list readers share: the checked parse and the text of a child element.
#pragma once
#include <string>
#include <string_view>

#include <tinyxml.h>

#include "config_fix/game_lists.h"

namespace gamefix {

// PreScanList, then TinyXML over a NUL-terminated copy of the bytes. On kOk the document has a root element.
ListStatus LoadListDocument(std::string_view bytes, TiXmlDocument* document);

// The text of `element` (its first child when that is text), empty for a null element or one without text.
std::string ElementText(const TiXmlElement* element);

// The text of the first child element of `parent` named `name`, empty when there is none.
std::string ChildText(const TiXmlElement& parent, const char* name);

}  // namespace gamefix
