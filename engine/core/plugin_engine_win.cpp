/*
 * Runs one plug-in scan pass at a time on a thread of its own and reports to the program's
 * callback. Start resets the stop flag and the finished event, then starts ThreadMain, which
 * enters a single-threaded apartment and calls RunPass. RunPass clears the last pass's state and
 * scans through a Sink, which files each finding in m_table and announces its number. It then
 * accepts CleanPlugins only while OnScanState(kScanComplete) runs, and after that removes the
 * requested plug-ins through the companion. m_lock guards the shared state and is released before
 * every callback; the stop flag is read without it.
 */
#include "engine/core/plugin_engine_win.h"

#include <process.h>

#include <algorithm>
#include <new>

#include "engine/ext/companion_api_win.h"
#include "support/win/com_apartment_win.h"
#include "support/win/result_win.h"
#include "support/win/section_lock_win.h"

namespace vplug {

// A PluginInfo and the strings it points into, freed together by ReleasePluginInfo.
struct InfoBlock {
  PluginInfo info = {};
  std::wstring name, maker, type, path, description;
};

namespace {

// Returns the buffer of a string that lives in the same InfoBlock, so the pointer stays valid
// until that block is released.
const wchar_t* OrNull(const std::wstring& s) { return s.c_str(); }

using Lock = RezIru::SectionLock;

// The returned items borrow the strings of items, so they are usable only while that vector lives;
// CleanOne keeps both alive across the companion call.
std::vector<ExtRegistryItem> ToExtItems(const std::vector<RegistryItem>& items) {
  std::vector<ExtRegistryItem> out;
  for (const RegistryItem& i : items)
    out.push_back({static_cast<DWORD>(i.hive), static_cast<DWORD>(i.view), i.keyPath.c_str(), i.valueName.c_str(),
                   i.wholeKey ? TRUE : FALSE});
  return out;
}

// The worse of two clean-up results: not removed, then removed at the next start, then removed.
LONG Worse(LONG a, LONG b) {
  // Example: Worse(kCleanRemoved, kCleanNeedsRestart) ranks 0 against 1 and returns
  // kCleanNeedsRestart; any other code ranks 2, so one failed DLL outweighs the successes of the
  // others, and a tie keeps a.
  auto rank = [](LONG r) { return r == kCleanRemoved ? 0 : r == kCleanNeedsRestart ? 1 : 2; };
  return rank(a) >= rank(b) ? a : b;
}

}  // namespace

// Connects the scanner to the engine: stop checks read the shared flag, progress goes straight to
// the callback, and each finding is filed under the lock before it is announced.
class PluginEngine::Sink : public ScanSink {
public:
  Sink(PluginEngine* engine, IEngineCallback* callback) : m_engine(engine), m_callback(callback) {}
  bool StopRequested() override { return m_engine->Stopped(); }
  void OnScanning(const std::wstring& item) override { m_callback->OnScanning(0, 0, item.c_str()); }
  void OnFinding(const Finding& finding) override {
    LONG number = 0;
    {
      Lock lock(&m_engine->m_lock);
      // Add returns 0 when no number could be given; such a finding is neither marked as reported
      // nor announced.
      number = m_engine->m_table.Add(finding);
      if (number) m_engine->m_reported.insert(number);
    }
    // Called after the lock is released, so the program can call GetPluginInfo from inside
    // OnPluginFound; a plug-in found in two places is announced once per finding, with the same
    // number.
    if (number) m_callback->OnPluginFound(number);
  }
private:
  PluginEngine* m_engine;
  IEngineCallback* m_callback;
};

PluginEngine::PluginEngine(EngineFiles files) : m_files(std::move(files)), m_table(m_files.library) {
  InitializeCriticalSection(&m_lock);
  // The manual-reset event starts signalled, so WaitForFinish returns at once before the first
  // Start; if it cannot be created, Start and WaitForFinish return E_UNEXPECTED.
  m_finished.reset(CreateEventW(nullptr, TRUE, TRUE, nullptr));
}

PluginEngine::~PluginEngine() {
  Shutdown();
  DeleteCriticalSection(&m_lock);
}

HRESULT PluginEngine::SetCallback(IEngineCallback* callback, DWORD_PTR) {
  Lock lock(&m_lock);
  if (m_shutDown) return E_UNEXPECTED;
  if (!callback) return E_POINTER;
  if (m_thread) return HRESULT_FROM_WIN32(ERROR_BUSY);  // not while a pass is calling the old one
  m_callback = callback;
  return S_OK;
}

HRESULT PluginEngine::Start(DWORD_PTR) {
  Lock lock(&m_lock);
  if (m_shutDown || !m_finished) return E_UNEXPECTED;
  if (!m_callback) return E_POINTER;
  if (m_thread) {
    // A pass that has ended leaves its handle until the next start.
    if (WaitForSingleObject(m_finished.get(), 0) != WAIT_OBJECT_0) return HRESULT_FROM_WIN32(ERROR_BUSY);
    // m_finished is set only just before ThreadMain returns, so this join covers just the thread's
    // last steps.
    WaitForSingleObject(m_thread.get(), INFINITE);
    m_thread.reset();
  }
  // The flag is cleared and the event reset before the thread exists, so a WaitForFinish right
  // after Start waits for this pass rather than seeing the last one's signal.
  InterlockedExchange(&m_stop, 0);
  ResetEvent(m_finished.get());
  unsigned id = 0;
  uintptr_t thread = _beginthreadex(nullptr, 0, &PluginEngine::ThreadMain, this, 0, &id);
  if (!thread) {
    HRESULT hr = RezIru::LastErrorResult();
    // The event is set again so that waiters do not hang and Start can be tried again.
    SetEvent(m_finished.get());
    return hr;
  }
  m_thread.reset(reinterpret_cast<HANDLE>(thread));
  // Kept so that WaitForFinish and Shutdown can tell when they are called from inside a callback.
  m_threadId = id;
  return S_OK;
}

unsigned __stdcall PluginEngine::ThreadMain(void* self) {
  PluginEngine* engine = static_cast<PluginEngine*>(self);
  {
    // The pass runs in a single-threaded apartment, left before the pass is said to be finished.
    RezIru::ComApartment com(COINIT_APARTMENTTHREADED);
    engine->RunPass();
  }
  // Set only after OnScanFinished has run and the apartment has been left.
  SetEvent(engine->m_finished.get());
  return 0;
}

void PluginEngine::RunPass() {
  IEngineCallback* callback = nullptr;
  {
    Lock lock(&m_lock);
    // SetCallback is refused while m_thread is set, so this copy stays current for the whole pass.
    callback = m_callback;
    m_table.Clear();
    // Emptied so that CleanPlugins accepts only the numbers this pass reports.
    m_reported.clear();
    m_cleanRequest.clear();
    m_quarantineEntries.clear();
  }
  callback->OnScanBegin();
  if (!Stopped()) {
    callback->OnScanState(kScanProgress);
    Sink sink(this, callback);
    ScanPlugins(sink);
  }
  if (!Stopped()) {
    { Lock lock(&m_lock); m_cleanOpen = true; }
    callback->OnScanState(kScanComplete);
    { Lock lock(&m_lock); m_cleanOpen = false; }
    RunCleanUp(callback);
  }
  // Reached on every path through RunPass, whether the pass was stopped or not.
  callback->OnScanFinished(0);
}

void PluginEngine::RunCleanUp(IEngineCallback* callback) {
  std::vector<LONG> request;
  {
    Lock lock(&m_lock);
    // The swap takes the requested numbers and leaves m_cleanRequest empty for the next pass.
    request.swap(m_cleanRequest);
  }
  // Every number being cleaned in this run, handed to PlanRemoval with each one.
  const std::set<LONG> cleaning(request.begin(), request.end());
  LiveClasses classes;  // the class roots are read once for the whole clean-up
  std::set<LONG> done;
  for (LONG number : request) {
    // Numbers after this point get no OnCleanResult.
    if (Stopped()) return;  // after Stop nothing more is removed
    // Duplicates are cleaned and reported once, in the order of first appearance: a request of 5,
    // -2, 5 cleans 5 and then -2.
    if (!done.insert(number).second) continue;
    const LONG result = CleanOne(number, cleaning, classes);
    callback->OnCleanResult(number, result);
  }
}

LONG PluginEngine::CleanOne(LONG number, const std::set<LONG>& cleaning, MachineClasses& classes) {
  std::vector<DllRemoval> plan;
  {
    Lock lock(&m_lock);
    // The plan is read from m_table under the lock; the companion calls below run without it.
    plan = PlanRemoval(m_table, number, cleaning, classes);
  }
  // An empty plan or a missing companion export gives kCleanNeedsSpecialTool without any call
  // being made.
  if (plan.empty() || !m_files.companion || !m_files.companion->quarantineAndRemove) return kCleanNeedsSpecialTool;
  std::wstring name;
  {
    Lock lock(&m_lock);
    // The name is copied so that the request does not point into the table while the lock is not
    // held.
    if (const PluginRecord* record = m_table.Find(number)) name = record->name;
  }
  LONG result = kCleanRemoved;
  for (const DllRemoval& removal : plan) {
    std::vector<ExtRegistryItem> items = ToExtItems(removal.items);
    // Every pointer in the request refers to name, removal or items, all of which outlive the
    // call.
    ExtRemoval request = {sizeof(ExtRemoval), number, name.c_str(), removal.dllPath.c_str(),
                          removal.deleteDll ? TRUE : FALSE, items.data(), static_cast<DWORD>(items.size()),
                          static_cast<DWORD>(removal.dllView)};
    ExtRemovalResult outcome = {};
    HRESULT hr = m_files.companion->quarantineAndRemove(&request, &outcome);
    // A failed HRESULT counts as not removed, whatever outcome holds.
    result = Worse(result, FAILED(hr) ? kCleanNeedsSpecialTool : outcome.result);
    // Terminates the fixed buffer before it is read as a string.
    outcome.entryId[63] = L'\0';
    if (outcome.entryId[0]) {
      Lock lock(&m_lock);
      // emplace keeps the first entry for a number; entries for its later DLLs are not stored.
      m_quarantineEntries.emplace(number, outcome.entryId);
    }
  }
  return result;
}

HRESULT PluginEngine::Stop() {
  // Only the flag is set; the pass sees it at its next Stopped check.
  InterlockedExchange(&m_stop, 1);
  return S_OK;
}

HRESULT PluginEngine::WaitForFinish(DWORD milliseconds) {
  if (!m_finished) return E_UNEXPECTED;
  // A wait on the pass thread while the pass is still running could never end.
  if (GetCurrentThreadId() == m_threadId && WaitForSingleObject(m_finished.get(), 0) != WAIT_OBJECT_0)
    return RPC_E_WRONG_THREAD;  // the pass cannot wait for itself
  DWORD wait = WaitForSingleObject(m_finished.get(), milliseconds);
  // WAIT_FAILED is turned into the thread's last error.
  return wait == WAIT_OBJECT_0 ? S_OK : wait == WAIT_TIMEOUT ? S_FALSE : RezIru::LastErrorResult();
}

HRESULT PluginEngine::Shutdown() {
  RezIru::KernelHandle thread;
  {
    Lock lock(&m_lock);
    if (m_shutDown) return S_FALSE;
    if (m_thread && GetCurrentThreadId() == m_threadId && WaitForSingleObject(m_finished.get(), 0) != WAIT_OBJECT_0)
      return RPC_E_WRONG_THREAD;
    m_shutDown = true;
    // The handle is taken under the lock, but the join happens after the lock is released, because
    // the pass needs the lock to finish.
    thread = std::move(m_thread);
  }
  InterlockedExchange(&m_stop, 1);
  if (thread) {
    WaitForSingleObject(thread.get(), INFINITE);
    thread.reset();
  }
  // The companion is unloaded only after the thread has ended, so no removal is still in progress.
  if (m_files.companion) m_files.companion->Unload();
  return S_OK;
}

HRESULT PluginEngine::GetLibraryInfo(DWORD* formatVersion, DWORD* entryCount) {
  if (!formatVersion || !entryCount) return E_POINTER;
  *formatVersion = pluginlib::kFormatVersion;
  *entryCount = m_files.library ? static_cast<DWORD>(m_files.library->entries.size()) : 0;
  return S_OK;
}

HRESULT PluginEngine::GetRegistrationCount(LONG number, DWORD* count) {
  if (!count) return E_POINTER;
  Lock lock(&m_lock);
  const PluginRecord* record = m_table.Find(number);
  *count = record ? static_cast<DWORD>(record->findings.size()) : 0;
  return S_OK;
}

HRESULT PluginEngine::GetQuarantineEntry(LONG number, wchar_t* buffer, DWORD count) {
  if (!buffer || count == 0) return E_POINTER;
  Lock lock(&m_lock);
  auto it = m_quarantineEntries.find(number);
  // An unknown number gives an empty string, written as a lone terminator.
  const std::wstring entry = it == m_quarantineEntries.end() ? std::wstring() : it->second;
  // Example: an entry of 10 code units needs a count of at least 11.
  if (entry.size() + 1 > count) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  std::copy(entry.begin(), entry.end(), buffer);
  buffer[entry.size()] = L'\0';
  return S_OK;
}

HRESULT PluginEngine::Reserved8() { return E_NOTIMPL; }

HRESULT PluginEngine::GetPluginInfo(LONG number, PluginInfo** info) {
  if (!info) return E_POINTER;
  Lock lock(&m_lock);
  const PluginRecord* record = m_table.Find(number);
  if (!record) return E_INVALIDARG;
  InfoBlock* block = nullptr;
  try {
    // If an allocation throws, the unique_ptr frees the block, and nothing has been handed out
    // yet.
    std::unique_ptr<InfoBlock> owned(new InfoBlock());
    block = owned.get();
    block->name = record->name;
    block->maker = record->maker;
    block->type = record->type;
    block->path = record->path;
    block->description = record->description;
    // The key is the address of block->info, which stays fixed because the block lives on the heap
    // and is owned by the map.
    m_outstanding.emplace(&block->info, std::move(owned));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // The fields are set while the lock is still held, so the record cannot change under the copy.
  block->info.level = record->level;
  block->info.name = OrNull(block->name);
  block->info.maker = OrNull(block->maker);
  block->info.type = OrNull(block->type);
  block->info.path = OrNull(block->path);
  block->info.description = OrNull(block->description);
  *info = &block->info;
  return S_OK;
}

HRESULT PluginEngine::ReleasePluginInfo(PluginInfo* info) {
  Lock lock(&m_lock);
  auto it = m_outstanding.find(info);
  if (it == m_outstanding.end()) return E_INVALIDARG;  // not ours, or released twice
  // Erasing destroys the block and its strings, so every pointer the caller held becomes invalid.
  m_outstanding.erase(it);
  return S_OK;
}

HRESULT PluginEngine::CleanPlugins(LONG count, const LONG* numbers, DWORD_PTR) {
  if (count < 0 || count > kMaxCleanCount) return E_INVALIDARG;
  if (count > 0 && !numbers) return E_POINTER;
  Lock lock(&m_lock);
  if (m_shutDown) return E_UNEXPECTED;
  if (!m_cleanOpen) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  // All numbers are checked before any is added, so a request with one unreported number adds
  // none.
  for (LONG i = 0; i < count; ++i)
    if (!m_reported.count(numbers[i])) return E_INVALIDARG;
  try {
    // The numbers are copied, so the caller's array need not outlive the call; duplicates are kept
    // here and skipped by RunCleanUp.
    m_cleanRequest.insert(m_cleanRequest.end(), numbers, numbers + count);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

}  // namespace vplug
