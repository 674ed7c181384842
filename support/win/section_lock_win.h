// Holds a critical section for the life of a scope.
#pragma once

#include <windows.h>

namespace RezIru {

class SectionLock {
public:
  explicit SectionLock(CRITICAL_SECTION* section) : m_section(section) { EnterCriticalSection(m_section); }
  SectionLock(const SectionLock&) = delete;
  SectionLock& operator=(const SectionLock&) = delete;
  ~SectionLock() { LeaveCriticalSection(m_section); }

private:
  CRITICAL_SECTION* m_section;
};

}  // namespace RezIru
