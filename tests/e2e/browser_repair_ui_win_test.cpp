// The browser file repair at the end of an online pass of the real Tessaro.exe, against the vendor server on
// the build's configured address (tests/http/with-servers, NET_VENDOR_LISTEN=configured) with the published
// system-file fixture sets: system32's WININET.dll is swapped for a fixture of another MD5, and the pass is
// watched on disk (the file, the backup tree and its journal), in Tools.log, in the server's access log and in
// the window (the repair row, the restart prompt).
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/resource.h"
#include "net/tests/test_servers_win.h"
#include "sysfile/name_lists.h"
#include "sysfile/tests/fetch_fixture_win.h"
#include "tests/e2e/program_copy_win.h"
#include "tests/ui/ui_driver_win.h"
#include "tests/win/file_bytes_win.h"
#include "tests/win/file_tree_win.h"
#include "tests/win/scratch_folder_win.h"
#include "tests/win/tools_log_file_win.h"
#include "tests/win/unix_link_win.h"

namespace {

using namespace sysfile_test;

const wchar_t kTitle[] = L"vorna免费杀毒Tessaro1.0.08.30";
const char kPublishedRow[] = "default/gdr/system32/wininet.dll";  // what this prefix's lookup chooses
const char kOtherRow[] = "kb2618444/gdr/system32/wininet.dll";    // another MD5: the damage

std::wstring SystemFolder() {
  wchar_t folder[MAX_PATH];
  return std::wstring(folder, GetSystemDirectoryW(folder, MAX_PATH));
}
std::wstring CommonAppData() {
  wchar_t folder[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
  return folder;
}
std::wstring BackupRoot() { return CommonAppData() + L"\\vorna_systemfile_back"; }
// The DOS path the repair names the file by: "\SystemRoot\System32\WININET.dll" with the Windows folder.
std::wstring WininetPath() {
  wchar_t folder[MAX_PATH];
  return std::wstring(folder, GetWindowsDirectoryW(folder, MAX_PATH)) + L"\\System32\\WININET.dll";
}
std::string Cp936(const std::wstring& text) {
  std::string out(text.size() * 2 + 1, '\0');
  const int n = WideCharToMultiByte(936, 0, text.data(), static_cast<int>(text.size()), &out[0],
                                    static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(n > 0 ? n : 0);
  return out;
}
std::string Utf8(const std::wstring& text) {
  std::string out(text.size() * 4 + 1, '\0');
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0],
                                    static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(n > 0 ? n : 0);
  return out;
}
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  return text;
}
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
size_t Count(const std::vector<std::string>& lines, const std::string& part) {
  return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return Contains(l, part); });
}

// The ten browser files of system32 as they were, put back when the test ends: a pass may replace any of them
// that the server publishes. The backup tree's system32 level goes too; the journal keeps its earlier lines.
class SystemFilesKeeper {
public:
  SystemFilesKeeper() {
    for (const auto& file : sysfile::BrowserFiles()) {
      Kept kept{SystemFolder() + L"\\" + file.name, std::string(), false};
      kept.existed = GetFileAttributesW(kept.path.c_str()) != INVALID_FILE_ATTRIBUTES;
      if (kept.existed) kept.bytes = test::ReadFileBytes(kept.path);
      m_kept.push_back(kept);
    }
  }
  ~SystemFilesKeeper() {
    for (const Kept& kept : m_kept) {
      SetFileAttributesW(kept.path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (kept.existed) {
        test::WriteFileBytes(kept.path, kept.bytes);
      } else {
        DeleteFileW(kept.path.c_str());
      }
    }
  }
  SystemFilesKeeper(const SystemFilesKeeper&) = delete;
  SystemFilesKeeper& operator=(const SystemFilesKeeper&) = delete;

private:
  struct Kept {
    std::wstring path;
    std::string bytes;
    bool existed;
  };
  std::vector<Kept> m_kept;
};

// Whether this build repairs the system it runs on: the i686 build only on 32-bit Windows. Under WOW64 every
// browser file is refused (the 64-bit system's files are not the ones its data describes), and the pass shows it.
bool BuildRepairsThisSystem() {
#if defined(_WIN64)
  return true;
#else
  using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
  const auto isWow64 = reinterpret_cast<IsWow64ProcessFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process")));
  BOOL wow64 = FALSE;
  return !(isWow64 && isWow64(GetCurrentProcess(), &wow64) && wow64);
#endif
}

// What one pass showed.
struct PassSeen {
  bool ended = false;
  bool restartOffered = false;
  std::vector<std::pair<std::wstring, std::wstring>> rows;  // repair list: label, state
};

class BrowserRepairUi : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(ui::Env("NET_VENDOR_LISTEN"), "configured") << "the program asks the build's configured address";
    ASSERT_TRUE(m_copy.ok());
    // The file server's gzip answers are inflated by the zlib1.dll beside the program.
    ASSERT_TRUE(m_copy.CopyIn(ui::WindowsPath(ui::Env("TESSARO_ZLIB_DLL")), L"zlib1.dll"));
    m_facts = PrefixFacts();
    m_published = FixtureBytes(m_facts, kPublishedRow);
    m_damaged = FixtureBytes(m_facts, kOtherRow);
    ASSERT_FALSE(m_published.empty()) << Narrow(FixtureFile(m_facts, kPublishedRow));
    ASSERT_FALSE(m_damaged.empty());
    ASSERT_NE(m_published, m_damaged);
    test::RemoveTree(SystemBackupFolder());
    // No cached clean copy: the pass downloads the published one.
    DeleteFileW((CommonAppData() + L"\\Lib\\sfm3kb\\fileskb\\" + Md5Of(m_published)).c_str());
    m_journalBefore = test::ReadFileBytes(BackupRoot() + L"\\journal.txt").size();
    ASSERT_TRUE(test::WriteFileBytes(WininetPath(), m_damaged));
  }
  void TearDown() override { test::RemoveTree(SystemBackupFolder()); }

  static std::wstring SystemBackupFolder() {
    std::wstring system = SystemFolder();
    system.erase(1, 1);
    return BackupRoot() + L"\\" + system;
  }
  std::vector<std::string> JournalAdded() const {
    const std::string all = test::ReadFileBytes(BackupRoot() + L"\\journal.txt");
    std::vector<std::string> lines;
    const std::string added = all.size() > m_journalBefore ? all.substr(m_journalBefore) : std::string();
    for (size_t at = 0, end; (end = added.find("\r\n", at)) != std::string::npos; at = end + 2)
      lines.push_back(added.substr(at, end - at));
    return lines;
  }

  // Starts the program, presses "开始急救", answers every question No (the restart prompt too) and closes the
  // finish dialog, until the pass has switched the buttons back.
  PassSeen RunPass() {
    PassSeen seen;
    ui::Process app = ui::Process::Start(m_copy.exe());
    if (!app) return seen;
    ui::ProcessGuard guard(app);
    HWND dlg = ui::WaitForWindow(app.Id(), kTitle, 60000);
    if (!dlg) return seen;
    ui::PressButton(dlg, IDC_START);
    ui::WaitUntil([&] { return !ui::IsItemEnabled(dlg, IDC_START); }, 5000);
    seen.ended = ui::WaitUntil(
        [&] {
          ui::AnswerMessageBox(app.Id(), L"vorna免费杀毒", L"", IDNO, 0);
          ui::AnswerDialog(app.Id(), L"注意", {}, IDCANCEL, 0);
          for (HWND w : ui::TopWindows(app.Id())) {  // any other dialog is the restart prompt
            if (w == dlg || !IsWindowVisible(w) || ui::Text(w) == L"vorna免费杀毒" || ui::Text(w) == L"注意") continue;
            wchar_t cls[64] = {};
            GetClassNameW(w, cls, 63);
            if (wcscmp(cls, L"#32770") != 0) continue;
            seen.restartOffered = true;
            ui::PressButton(w, IDNO);
          }
          return ui::IsItemEnabled(dlg, IDC_START) && !ui::IsItemEnabled(dlg, IDC_STOP);
        },
        240000);
    HWND repairs = GetDlgItem(dlg, IDC_REPAIR_LIST);
    for (int r = 0; r < ui::ListViewRowCount(repairs); ++r)
      seen.rows.emplace_back(ui::ListViewCell(repairs, r, 1), ui::ListViewCell(repairs, r, 2));
    return seen;
  }
  static size_t RowCount(const PassSeen& seen, const wchar_t* label) {
    return std::count_if(seen.rows.begin(), seen.rows.end(), [&](const auto& r) { return r.first == label; });
  }
  static std::wstring RowState(const PassSeen& seen, const wchar_t* label) {
    for (const auto& r : seen.rows)
      if (r.first == label) return r.second;
    return L"<no row>";
  }

  test::ProgramCopy m_copy{L"tessaro-browser-repair"};
  sysfile::SystemFacts m_facts;
  std::string m_published, m_damaged;
  size_t m_journalBefore = 0;
  SystemFilesKeeper m_keeper;  // made before SetUp swaps the file
};

// The damaged file is backed up, replaced by the published bytes, logged, reported and shown; the restart is
// offered. A second pass finds it good: no row, no clean copy asked for.
TEST_F(BrowserRepairUi, DamagedWininetIsRepairedAndASecondPassFindsItGood) {
  if (!BuildRepairsThisSystem()) GTEST_SKIP() << "the i686 build under WOW64 repairs no browser file (RefusedUnderWow64)";
  test::ToolsLogKeeper toolsLog;
  size_t mark = AccessLogMark();
  const PassSeen first = RunPass();
  ASSERT_TRUE(first.ended);
  EXPECT_TRUE(test::ReadFileBytes(WininetPath()) == m_published) << "the target holds the published bytes";
  const std::wstring backup = SystemBackupFolder() + L"\\WININET.dll";
  EXPECT_TRUE(test::ReadFileBytes(backup) == m_damaged) << "the old bytes lie in the backup tree";
  const std::vector<std::string> journal = JournalAdded();
  // The copy lies below the file's own folder as the repair names it ("System32"); file names match in any case.
  std::vector<std::string> lowered;
  for (const std::string& line : journal) lowered.push_back(Lower(line));
  EXPECT_EQ(Count(lowered, Lower("\t" + Utf8(WininetPath()) + "\t" + Utf8(backup) + "\t" + Narrow(Md5Of(m_damaged)))),
            1u)
      << ::testing::PrintToString(journal);
  const std::string log = toolsLog.Added();
  EXPECT_TRUE(Contains(log, Cp936(L"替换文件:" + WininetPath() + L"\r\n"))) << log;
  EXPECT_TRUE(Contains(log, Cp936(L"急救文件" + WininetPath() + L"\r\n"))) << log;
  std::vector<std::string> requests = RequestsSince(mark);
  EXPECT_EQ(Count(requests, "/wfile/sys3_common/" + Narrow(Md5Of(m_published)) + " 200"), 1u);
  // The report names the file (WinINet sends its backslashes as slashes); it is sent once the file is in place.
  std::string reported = Lower("KB002:" + Narrow(WininetPath()));
  std::replace(reported.begin(), reported.end(), '\\', '/');
  EXPECT_TRUE(ui::WaitUntil(
      [&] {
        requests = RequestsSince(mark);
        return std::any_of(requests.begin(), requests.end(), [&](const std::string& r) {
          return Contains(r, "/killerfix.htm?") && Contains(Lower(r), reported);
        });
      },
      20000))
      << ::testing::PrintToString(requests);
  EXPECT_EQ(RowCount(first, L"IE文件修复"), 1u);
  EXPECT_EQ(RowState(first, L"IE文件修复"), L"已修复");
  EXPECT_TRUE(first.restartOffered);

  mark = AccessLogMark();
  const size_t logBefore = toolsLog.Added().size();
  const PassSeen second = RunPass();
  ASSERT_TRUE(second.ended);
  EXPECT_EQ(RowCount(second, L"IE文件修复"), 0u);
  EXPECT_EQ(CountStartingWith(RequestsSince(mark), "/wfile/sys3_common/"), 0u);
  EXPECT_FALSE(Contains(toolsLog.Added().substr(logBefore), Cp936(L"替换文件")));
  EXPECT_TRUE(test::ReadFileBytes(WininetPath()) == m_published);
}

// A link planted as the backup folder: nothing is backed up, so nothing is replaced, reported or offered.
TEST_F(BrowserRepairUi, LinkedBackupFolderFailsTheRepair) {
  if (!BuildRepairsThisSystem()) GTEST_SKIP() << "the i686 build under WOW64 repairs no browser file (RefusedUnderWow64)";
  test::ToolsLogKeeper toolsLog;
  // The backup folder as it is (other repairs' copies) steps aside for the link and comes back.
  const std::wstring aside = BackupRoot() + L".kept-by-test";
  const bool existed = GetFileAttributesW(BackupRoot().c_str()) != INVALID_FILE_ATTRIBUTES;
  if (existed) {
    ASSERT_TRUE(MoveFileW(BackupRoot().c_str(), aside.c_str()));
  }
  struct PutBack {
    bool existed;
    std::wstring aside;
    ~PutBack() {
      if (existed) MoveFileW(aside.c_str(), BackupRoot().c_str());
    }
  };
  std::unique_ptr<PutBack> putBack;
  test::ScratchFolder elsewhere(L"tessaro_backup_link_");
  {
    test::UnixLink planted(elsewhere.Folder(), BackupRoot());
    putBack.reset(new PutBack{existed, aside});
    ASSERT_TRUE(planted.Made());
    // Every browser file present: a missing one (this prefix lacks some) would be placed without a backup, and
    // rightly so. The ones present stay as they are: the program itself loads some of them.
    for (const auto& file : sysfile::BrowserFiles()) {
      const std::wstring path = SystemFolder() + L"\\" + file.name;
      if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        ASSERT_TRUE(test::WriteFileBytes(path, "damaged " + Narrow(file.name)));
      }
    }
    const size_t mark = AccessLogMark();
    const PassSeen seen = RunPass();
    ASSERT_TRUE(seen.ended);
    EXPECT_TRUE(test::ReadFileBytes(WininetPath()) == m_damaged) << "the target is unchanged";
    const std::string log = toolsLog.Added();
    EXPECT_TRUE(Contains(log, Cp936(L"备份文件失败:" + WininetPath() + L",不进行修!\r\n"))) << log;
    EXPECT_FALSE(Contains(log, Cp936(L"替换文件"))) << log;
    EXPECT_FALSE(Contains(log, Cp936(L"急救文件"))) << log;
    EXPECT_EQ(RowState(seen, L"IE文件修复"), L"修复失败");
    EXPECT_FALSE(seen.restartOffered);
    Sleep(2000);  // a report would go out on a thread of its own
    EXPECT_EQ(Count(RequestsSince(mark), "KB002:"), 0u);
    EXPECT_TRUE(test::FileNamesIn(elsewhere.Folder()).empty());
  }
}

// The i686 build on 64-bit Windows: the damaged file stays, nothing is asked of the file server, no row.
TEST_F(BrowserRepairUi, RefusedUnderWow64) {
  if (BuildRepairsThisSystem()) GTEST_SKIP() << "this system is one the build repairs (the tests above)";
  test::ToolsLogKeeper toolsLog;
  const size_t mark = AccessLogMark();
  const PassSeen seen = RunPass();
  ASSERT_TRUE(seen.ended);
  EXPECT_TRUE(test::ReadFileBytes(WininetPath()) == m_damaged);
  EXPECT_EQ(RowCount(seen, L"IE文件修复"), 0u);
  EXPECT_EQ(CountStartingWith(RequestsSince(mark), "/wfile/sys3_info/"), 0u);
  EXPECT_FALSE(Contains(toolsLog.Added(), Cp936(L"替换文件")));
}

// Answers that no longer match their signatures: nothing is replaced and no row appears.
TEST_F(BrowserRepairUi, TamperedAnswersReplaceNothing) {
  test::ToolsLogKeeper toolsLog;
  std::vector<std::unique_ptr<ServedFileChange>> changes;
  const std::wstring answers = RezIru::testing_servers::VendorContentPath("file/wfile/sys3_info");
  for (const std::wstring& name : test::FileNamesIn(answers)) {
    if (name.size() < 5 || name.substr(name.size() - 5) != L".json") continue;
    const std::string relative = "file/wfile/sys3_info/" + Narrow(name);
    const std::string tampered = ServedBytes(relative) + " ";
    changes.emplace_back(new ServedFileChange(relative, &tampered));
    ASSERT_TRUE(changes.back()->Done()) << relative;
  }
  ASSERT_FALSE(changes.empty());
  const size_t mark = AccessLogMark();
  const PassSeen seen = RunPass();
  ASSERT_TRUE(seen.ended);
  EXPECT_TRUE(test::ReadFileBytes(WininetPath()) == m_damaged);
  EXPECT_EQ(RowCount(seen, L"IE文件修复"), 0u);
  EXPECT_EQ(CountStartingWith(RequestsSince(mark), "/wfile/sys3_common/"), 0u);
  EXPECT_FALSE(Contains(toolsLog.Added(), Cp936(L"替换文件")));
}

}  // namespace
