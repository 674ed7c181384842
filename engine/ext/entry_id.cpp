/*
 * Builds and checks the folder names of quarantine entries: MakeEntryId renders a time, a process
 * id and a counter as ASCII, and IsSafeEntryId accepts only short names of letters, digits and
 * '-'.
 */
#include "engine/ext/entry_id.h"

#include <cstdio>

namespace vplug {

ExtString MakeEntryId(const UtcTime& t, uint32_t processId, uint32_t counter) {
  char text[80];
  // Each time field is reduced modulo its width, so the id stays within 37 characters; process
  // 4242 and counter 7 end it in "-4242-7".
  std::snprintf(text, sizeof text, "%04u%02u%02u-%02u%02u%02u-%lu-%lu", t.year % 10000, t.month % 100,
                t.day % 100, t.hour % 100, t.minute % 100, t.second % 100, static_cast<unsigned long>(processId),
                static_cast<unsigned long>(counter));
  ExtString id;
  for (const char* p = text; *p; ++p) id += static_cast<ExtChar>(*p);
  return id;
}

bool IsSafeEntryId(const ExtChar* id) {
  if (!id) return false;
  size_t n = 0;
  for (; id[n]; ++n) {
    ExtChar c = id[n];
    bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!safe || n >= kMaxEntryIdLength) return false;
  }
  return n > 0;
}

}  // namespace vplug
