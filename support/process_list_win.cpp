#include "support/process_list_win.h"

#include <psapi.h>

#include <new>
#include <vector>

#include "support/path_win.h"
#include "support/privilege_scope_win.h"
#include "support/win/handle_win.h"
#include "support/win/result_win.h"

namespace RezIru {
namespace {

// Both calls work better with the debug privilege (processes of other users); they work without it too.
void EnterDebugScope(CPrivilegedScope& scope) {
  if (SUCCEEDED(scope.BeginPrivilegedScope())) EnableDebugPrivilege();
}

}  // namespace

HRESULT CProcessList::EnumerateProcesses() {
  CPrivilegedScope scope;
  EnterDebugScope(scope);
  m_ids.reset();
  m_count = m_capacity = m_cursor = 0;
  // A full buffer may have cut the list short: grow geometrically until one call leaves room to spare.
  for (size_t capacity = kInitialCount; capacity <= kMaxCount; capacity *= 2) {
    std::unique_ptr<DWORD[]> ids(new (std::nothrow) DWORD[capacity]);
    if (!ids) return E_OUTOFMEMORY;
    DWORD bytes = 0;
    const DWORD size = static_cast<DWORD>(capacity * sizeof(DWORD));
    if (!EnumProcesses(ids.get(), size, &bytes)) return LastErrorResult();
    if (bytes < size) {
      m_ids = std::move(ids);
      m_count = bytes / sizeof(DWORD);
      m_capacity = capacity;
      return S_OK;
    }
  }
  return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
}

bool CProcessList::SetCursor(size_t index) {
  if (index >= m_count) return false;
  m_cursor = index;
  return true;
}

HRESULT CProcessList::GetProcessImagePath(std::wstring* path) const {
  if (m_cursor >= m_count) return E_INVALIDARG;
  CPrivilegedScope scope;
  EnterDebugScope(scope);
  KernelHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, m_ids[m_cursor]));
  if (!process) return LastErrorResult();
  std::vector<wchar_t> buffer(kMaxPathCount + 1);
  DWORD n = GetModuleFileNameExW(process.get(), nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  if (n == 0) return LastErrorResult();
  std::wstring image(buffer.data(), n < buffer.size() ? n : buffer.size() - 1);
  MapKernelPrefix(image);
  path->swap(image);
  return S_OK;
}

}  // namespace RezIru
