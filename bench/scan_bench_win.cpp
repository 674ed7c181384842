// Plug-in scan time with many registered plug-ins: seeds N Browser Helper Objects in HKLM (the 64-bit view),
// each with its class registration and its own small DLL file, scans a few times and prints the time per
// registered plug-in. Goal: well under 1 ms each. The files are copies of the test fixture DLL (a real image
// with a version resource), each with a byte of its own appended. Removes what it seeded.
// Usage (under Wine, from bench/run-scan-bench): scan-bench [count]   (default 1000)
#include <windows.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/scan/registration_win.h"
#include "tests/win/file_bytes_win.h"

namespace {

// This path is written and read under HKLM through the 64-bit registry view (KEY_WOW64_64KEY).
constexpr wchar_t kBho[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";
constexpr wchar_t kClasses[] = L"Software\\Classes\\CLSID";

std::wstring Clsid(int n) {
  wchar_t text[40];
  // The high bits of n go in the first field and the low 16 bits in the second. For example,
  // n=70000 gives "…01-1170-…", so every index up to 0xFFFFFF gets its own CLSID.
  wsprintfW(text, L"{7e57be%02x-%04x-4c11-8a00-00000000be00}", n >> 16, n & 0xFFFF);
  return text;
}

class CountingSink : public vplug::ScanSink {
public:
  bool StopRequested() override { return false; }
  void OnScanning(const std::wstring&) override { ++scanned; }
  void OnFinding(const vplug::Finding& f) override {
    // The flag adds 0 or 1, so hashed counts the findings that carry an MD5.
    hashed += f.hasMd5;
    versioned += !f.versionCompany.empty();
  }
  int scanned = 0, hashed = 0, versioned = 0;
};

// Sets the key's default value and creates any missing parent keys. The length includes the
// terminator, so an empty text writes just that terminator. Failures are ignored.
void SetText(HKEY root, const std::wstring& path, const std::wstring& text) {
  HKEY key;
  if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr))
    return;
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

void DeleteIn(const wchar_t* parentPath, const std::wstring& name) {
  HKEY parent;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, parentPath, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &parent)) return;
  // SHDeleteKeyW removes the whole subtree, including InprocServer32 under each class key.
  SHDeleteKeyW(parent, name.c_str());
  RegCloseKey(parent);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int count = argc > 1 ? _wtoi(argv[1]) : 1000;
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = std::wstring(temp) + L"tessaro-scan-bench";
  CreateDirectoryW(folder.c_str(), nullptr);
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring fixture(self);
  // The fixture DLL is expected in the same folder as this executable.
  fixture = fixture.substr(0, fixture.rfind(L'\\')) + L"\\scan_version_fixture.dll";
  std::string image = test::ReadFileBytes(fixture);
  if (image.empty()) {
    std::printf("scan-bench: no %ls\n", fixture.c_str());
    return 2;
  }
  HKEY probe;
  // Records whether the BHO parent key existed before seeding, so cleanup removes the parent only
  // if this run created it.
  const bool hadBhoKey = !RegOpenKeyExW(HKEY_LOCAL_MACHINE, kBho, 0, KEY_READ | KEY_WOW64_64KEY, &probe);
  if (hadBhoKey) RegCloseKey(probe);
  std::vector<std::wstring> files;
  for (int i = 0; i < count; ++i) {
    std::wstring dll = folder + L"\\plugin" + std::to_wstring(i) + L".dll";
    HANDLE f = CreateFileW(dll.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // Appending the decimal digits of i gives each copy its own bytes and therefore its own MD5;
    // plugin 12 ends with "12".
    std::string bytes = image + std::to_string(i);
    DWORD written = 0;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(f);
    files.push_back(dll);
    SetText(HKEY_LOCAL_MACHINE, std::wstring(kBho) + L"\\" + Clsid(i), L"");
    // The class key's InprocServer32 default value is the DLL path, which links each BHO CLSID to
    // its file.
    SetText(HKEY_LOCAL_MACHINE, std::wstring(kClasses) + L"\\" + Clsid(i) + L"\\InprocServer32", dll);
  }

  std::vector<double> runs;
  int hashed = 0, versioned = 0;
  // Five timed scans are run. Only the last scan's hashed and versioned counts are kept for the
  // report and the exit code.
  for (int run = 0; run < 5; ++run) {
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    CountingSink sink;
    QueryPerformanceCounter(&start);
    vplug::ScanPlugins(sink);
    QueryPerformanceCounter(&end);
    // The tick difference over ticks per second, times 1000, gives milliseconds.
    runs.push_back(1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart));
    hashed = sink.hashed;
    versioned = sink.versioned;
  }
  // After sorting, index size/2 is the median, which is index 2 of 5 runs.
  std::sort(runs.begin(), runs.end());
  std::printf("scan-bench: %d registered BHOs, %d files hashed and %d version resources read per scan\n", count,
              hashed, versioned);
  std::printf("scan-bench: whole scan median %.1f ms (fastest %.1f, slowest %.1f): %.1f us per plug-in\n",
              runs[runs.size() / 2], runs.front(), runs.back(), 1000.0 * runs[runs.size() / 2] / count);

  for (int i = 0; i < count; ++i) {
    DeleteIn(kBho, Clsid(i));
    DeleteIn(kClasses, Clsid(i));
    DeleteFileW(files[i].c_str());
  }
  RemoveDirectoryW(folder.c_str());
  // The parent key is removed only if it was absent before seeding.
  if (!hadBhoKey) DeleteIn(L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer", L"Browser Helper Objects");
  // Success requires the last scan to have hashed at least count files; BHOs already registered on
  // the machine may add to that number.
  return hashed >= count ? 0 : 1;
}
