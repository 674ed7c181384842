// The indexed system file item at the end of an online pass of the real Tessaro.exe, against the vendor server
// on the build's configured address with the published fixture sets and their indexes: system files removed,
// garbled or shadowed by a folder, the index or the clean copies tampered with on the server, and the input-method
// and logon settings broken; watched on disk, in the backup journal, in Tools.log, in the server's access log
// and in the repair list. The machine starts healthy and every file and value comes back (pass_machine_win.h).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/tests/test_servers_win.h"
#include "net/update/content_paths.h"
#include "sysfile/system_key.h"
#include "sysfile/tests/fetch_fixture_win.h"
#include "tests/e2e/pass_machine_win.h"
#include "tests/ui/ui_driver_win.h"
#include "tests/win/file_bytes_win.h"
#include "tests/win/file_tree_win.h"
#include "tests/win/tools_log_file_win.h"

namespace {

using namespace sysfile_test;
using namespace test;

const wchar_t kRow[] = L"系统文件";

std::wstring DsoundPath() { return SystemFolder() + L"\\dsound.dll"; }
// Listed twice; no module of Wine's has its name (Wine would load a garbled system32 DLL it has a module of).
std::wstring NtmssvcPath() { return SystemFolder() + L"\\ntmssvc.dll"; }

// The report the item sends for a file it put in place, as the server's access log shows it (WinINet may send
// the path's backslashes as slashes).
bool Reported(const std::vector<std::string>& requests, const std::wstring& path) {
  std::string wanted = LowerAscii("SysFix001:" + NarrowAscii(path));
  std::replace(wanted.begin(), wanted.end(), '\\', '/');
  return std::any_of(requests.begin(), requests.end(), [&](const std::string& r) {
    std::string lowered = LowerAscii(r);
    std::replace(lowered.begin(), lowered.end(), '\\', '/');
    return Contains(r, "/killerfix.htm?") && Contains(lowered, wanted);
  });
}
size_t ReportCount(const std::vector<std::string>& requests, const std::wstring& path) {
  return std::count_if(requests.begin(), requests.end(),
                       [&](const std::string& r) { return Reported(std::vector<std::string>{r}, path); });
}

class SystemFileUi : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_machine.Prepare());
    m_facts = PrefixFacts();
    m_key = sysfile::SystemKey(m_facts);
    m_indexName = NarrowAscii(sysfile::IndexFileName(m_key, RezIru::ThisBuildArch()));
    m_dsound = FixtureBytes(m_facts, "default/gdr/system32/dsound.dll");
    m_ntmssvc = FixtureBytes(m_facts, "default/gdr/system32/ntmssvc.dll");
  }

  bool Indexed() const { return !m_indexName.empty() && BuildRepairsThisSystem(); }
  // The clean copy's place on the file server, below the vendor content folder.
  std::string CleanCopy(const std::string& bytes) const {
    return "file/sysfiles2/files/" + NarrowAscii(sysfile::CleanFileKeyFolder(m_key, RezIru::ThisBuildArch())) + "/" +
           NarrowAscii(Md5Of(bytes));
  }
  PassSeen RunPass() { return m_machine.RunPass(); }
  static std::string FileLine(const std::wstring& path, bool failed) {
    return Cp936(L"修复文件\t" + path + (failed ? L"\t修复失败\r\n" : L"\r\n"));
  }

  PassMachine m_machine{L"tessaro-system-files"};
  ToolsLogKeeper m_toolsLog;
  sysfile::SystemFacts m_facts;
  std::wstring m_key;
  std::string m_indexName, m_dsound, m_ntmssvc;
};

// A missing file comes back byte for byte, a garbled one (a name the list holds twice) is backed up once and
// replaced once; both are logged and reported and the row reads "已修复". The next pass asks for no clean copy,
// touches neither file and shows no row.
TEST_F(SystemFileUi, MissingAndGarbledFilesAreRestoredAndStayRestored) {
  if (!Indexed()) GTEST_SKIP() << "this system's key has no index (SystemFileUi.NoIndexNoFileRequests)";
  ASSERT_FALSE(m_dsound.empty());
  ASSERT_FALSE(m_ntmssvc.empty());
  DeleteFileW(DsoundPath().c_str());
  // Bytes of their own each run: the backup tree keeps one copy per content, so an old one would add no line.
  const std::string garbled = "garbled ntmssvc " + std::to_string(GetTickCount());
  ASSERT_TRUE(WriteFileBytes(NtmssvcPath(), garbled));
  const JournalMark journal;
  size_t mark = AccessLogMark();

  const PassSeen first = RunPass();
  ASSERT_TRUE(first.ended);
  EXPECT_TRUE(ReadFileBytes(DsoundPath()) == m_dsound);
  EXPECT_TRUE(ReadFileBytes(NtmssvcPath()) == m_ntmssvc);
  const std::vector<std::string> lines = journal.Added();
  ASSERT_EQ(CountContaining(lines, "\t" + Utf8(NtmssvcPath()) + "\t"), 1u) << ::testing::PrintToString(lines);
  // The journal names the copy (a numbered one when earlier runs left others): it holds the garbled bytes.
  for (const std::string& line : lines) {
    if (!Contains(line, "\t" + Utf8(NtmssvcPath()) + "\t")) continue;
    const size_t from = line.find('\t', line.find('\t') + 1) + 1;
    const std::string backup = line.substr(from, line.find('\t', from) - from);
    EXPECT_EQ(backup.compare(0, Utf8(BackupPathOf(NtmssvcPath())).size(), Utf8(BackupPathOf(NtmssvcPath()))), 0);
    EXPECT_TRUE(ReadFileBytes(std::wstring(backup.begin(), backup.end())) == garbled) << backup;
  }
  EXPECT_EQ(CountContaining(lines, "\t" + Utf8(DsoundPath()) + "\t"), 0u) << "nothing to back up for a missing file";
  const std::string log = m_toolsLog.Added();
  EXPECT_TRUE(Contains(log, FileLine(DsoundPath(), false))) << log;
  EXPECT_TRUE(Contains(log, FileLine(NtmssvcPath(), false))) << log;
  EXPECT_EQ(log.find(FileLine(NtmssvcPath(), false)), log.rfind(FileLine(NtmssvcPath(), false)));
  std::vector<std::string> requests = RequestsSince(mark);
  EXPECT_EQ(CountContaining(requests, "/wfile/common/crfile/" + m_indexName + " 200"), 1u)
      << "one index per pass: " << ::testing::PrintToString(requests);
  EXPECT_TRUE(ui::WaitUntil(
      [&] {
        requests = RequestsSince(mark);
        return Reported(requests, DsoundPath()) && Reported(requests, NtmssvcPath());
      },
      20000))
      << ::testing::PrintToString(requests);
  EXPECT_EQ(ReportCount(requests, NtmssvcPath()), 1u);
  EXPECT_EQ(first.RowState(kRow), L"已修复");
  EXPECT_TRUE(first.restartOffered);

  mark = AccessLogMark();
  const size_t logBefore = m_toolsLog.Added().size();
  const PassSeen second = RunPass();
  ASSERT_TRUE(second.ended);
  EXPECT_EQ(second.RowCount(kRow), 0u);
  EXPECT_EQ(CountStartingWith(RequestsSince(mark), "/sysfiles2/"), 0u);
  EXPECT_FALSE(Contains(m_toolsLog.Added().substr(logBefore), Cp936(L"修复文件")));
  EXPECT_EQ(journal.Added().size(), lines.size()) << "a file with the index's MD5 is never backed up";
}

// A clean copy the server lacks or serves with other bytes, and a folder in a file's place: nothing is
// replaced or reported, each file's line says "修复失败", the folder keeps its contents and the row fails.
TEST_F(SystemFileUi, FailedRepairsChangeNothing) {
  if (!Indexed()) GTEST_SKIP() << "this system's key has no index (SystemFileUi.NoIndexNoFileRequests)";
  const std::wstring sndvol32 = SystemFolder() + L"\\sndvol32.exe";
  const std::string sndvol32Bytes = FixtureBytes(m_facts, "default/gdr/system32/sndvol32.exe");
  ASSERT_FALSE(sndvol32Bytes.empty());
  ASSERT_TRUE(WriteFileBytes(NtmssvcPath(), "garbled ntmssvc"));
  DeleteFileW(sndvol32.c_str());
  ServedFileChange missing(CleanCopy(m_ntmssvc), nullptr);
  const std::string wrong = sndvol32Bytes + "tail";
  ServedFileChange wrongBytes(CleanCopy(sndvol32Bytes), &wrong);
  ASSERT_TRUE(missing.Done());
  ASSERT_TRUE(wrongBytes.Done());
  ASSERT_TRUE(DeleteFileW(DsoundPath().c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND);
  ASSERT_TRUE(CreateDirectoryW(DsoundPath().c_str(), nullptr));
  struct FolderGone {
    std::wstring path;
    ~FolderGone() { RemoveTree(path); }
  } folderGone{DsoundPath()};
  ASSERT_TRUE(WriteFileBytes(DsoundPath() + L"\\kept.txt", "kept"));
  const size_t mark = AccessLogMark();

  const PassSeen seen = RunPass();
  ASSERT_TRUE(seen.ended);
  EXPECT_TRUE(ReadFileBytes(NtmssvcPath()) == "garbled ntmssvc");
  EXPECT_EQ(GetFileAttributesW(sndvol32.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(ReadFileBytes(DsoundPath() + L"\\kept.txt") == "kept") << "the folder keeps its contents";
  const std::string log = m_toolsLog.Added();
  for (const std::wstring& path : {NtmssvcPath(), sndvol32, DsoundPath()})
    EXPECT_TRUE(Contains(log, FileLine(path, true))) << NarrowAscii(path) << "\n" << log;
  EXPECT_EQ(seen.RowState(kRow), L"修复失败");
  Sleep(2000);  // a report would go out on a thread of its own
  const std::vector<std::string> requests = RequestsSince(mark);
  for (const std::wstring& path : {NtmssvcPath(), sndvol32, DsoundPath()})
    EXPECT_FALSE(Reported(requests, path)) << NarrowAscii(path) << "\n" << ::testing::PrintToString(requests);
}

// One changed byte in the index or in the folder's signed manifest: the index is refused, no clean copy is
// asked for, and Tools.log says which file failed its check.
TEST_F(SystemFileUi, TamperedIndexOrManifestIsRefused) {
  if (!Indexed()) GTEST_SKIP() << "this system's key has no index (SystemFileUi.NoIndexNoFileRequests)";
  DeleteFileW(DsoundPath().c_str());
  const std::string crfile = "file/wfile/common/crfile/";
  for (const std::string& relative : {crfile + m_indexName, crfile + "manifest.txt"}) {
    SCOPED_TRACE(relative);
    std::string bytes = ServedBytes(relative);
    ASSERT_FALSE(bytes.empty());
    bytes[bytes.size() / 2] ^= 0x01;
    ServedFileChange tampered(relative, &bytes);
    ASSERT_TRUE(tampered.Done());
    const size_t logBefore = m_toolsLog.Added().size();
    const size_t mark = AccessLogMark();
    const PassSeen seen = RunPass();
    ASSERT_TRUE(seen.ended);
    EXPECT_EQ(CountStartingWith(RequestsSince(mark), "/sysfiles2/"), 0u);
    EXPECT_EQ(GetFileAttributesW(DsoundPath().c_str()), INVALID_FILE_ATTRIBUTES);
    const std::string log = m_toolsLog.Added().substr(logBefore);
    EXPECT_TRUE(Contains(log, Cp936(L"文件校验失败:/wfile/common/crfile/"))) << log;
    EXPECT_FALSE(Contains(log, Cp936(L"修复文件"))) << log;
    EXPECT_EQ(seen.RowCount(kRow), 0u);
  }
}

// A system whose key has no index (Windows 7 SP1), or the i686 build on 64-bit Windows: no index and no clean
// copy is asked for and a missing file stays missing.
TEST_F(SystemFileUi, NoIndexNoFileRequests) {
  if (Indexed()) GTEST_SKIP() << "this system's key has an index (the tests above)";
  DeleteFileW(DsoundPath().c_str());
  const size_t mark = AccessLogMark();
  const PassSeen seen = RunPass();
  ASSERT_TRUE(seen.ended);
  const std::vector<std::string> requests = RequestsSince(mark);
  EXPECT_EQ(CountContaining(requests, ".idx"), 0u) << ::testing::PrintToString(requests);
  EXPECT_EQ(CountStartingWith(requests, "/sysfiles2/"), 0u);
  EXPECT_EQ(GetFileAttributesW(DsoundPath().c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(seen.RowCount(kRow), 0u);
}

// A Userinit naming another program and a keyboard-layout list with the English layout on a Chinese system:
// both lines in Tools.log, the values repaired (the old ones saved first) and the row "已修复"; the next pass
// finds both settings intact and logs neither line.
TEST_F(SystemFileUi, BrokenLogonAndLayoutsAreRepairedOnce) {
  if (PrefixFacts().uiLanguage != 2052) GTEST_SKIP() << "the English layout is a fault on Chinese systems only";
  const std::wstring userinit = SystemFolder() + L"\\userinit.exe";
  // A name of its own each run: the backup tree keeps one copy per content, so an old one would add no line.
  const std::wstring broken = SystemFolder() + L"\\evil" + std::to_wstring(GetTickCount()) + L".exe,";
  SetValues(HKEY_LOCAL_MACHINE, kWinlogon, {{L"Userinit", broken}}, KEY_WOW64_64KEY);
  // Slot "1" is the one Wine rewrites when the program starts (WineStartupLayout): the English layout goes second.
  ASSERT_TRUE(ClearValues(HKEY_CURRENT_USER, kPreload));
  SetValues(HKEY_CURRENT_USER, kPreload, {{L"1", kBrokenIme}, {L"2", L"00000409"}, {L"3", kGoodIme}});
  const JournalMark journal;
  const std::string logonLine = Cp936(L"按注册表项异常，导致桌面图标不见了\r\n");
  const std::string imeLine = Cp936(L"输入法程序未执行\r\n");

  const PassSeen first = RunPass();
  ASSERT_TRUE(first.ended);
  const std::string log = m_toolsLog.Added();
  EXPECT_TRUE(Contains(log, logonLine)) << log;
  EXPECT_TRUE(Contains(log, imeLine)) << log;
  EXPECT_TRUE(Contains(log, "eng keyboard\r\n")) << log;
  EXPECT_EQ(first.RowState(kRow), L"已修复");
  EXPECT_EQ(ValuesOf(HKEY_LOCAL_MACHINE, kWinlogon, KEY_WOW64_64KEY)[L"Userinit"], userinit);
  const std::map<std::wstring, std::wstring> preload = ValuesOf(HKEY_CURRENT_USER, kPreload);
  EXPECT_EQ(preload, (std::map<std::wstring, std::wstring>{{L"1", kBrokenIme}, {L"2", L"00000804"}, {L"3", kGoodIme}}));
  const std::vector<std::string> lines = journal.Added();
  EXPECT_EQ(CountContaining(lines, "\\Winlogon\\Userinit\t"), 1u) << ::testing::PrintToString(lines);
  // The old list lies in the backup tree as a registry script (UTF-16) that names "00000409".
  const std::wstring saved = BackupRoot() + L"\\HKEY_CURRENT_USER\\Keyboard Layout\\";
  bool listSaved = false;
  for (const std::wstring& name : FileNamesIn(saved)) {
    std::string text = ReadFileBytes(saved + name);
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    listSaved = listSaved || (name.compare(0, 11, L"Preload.reg") == 0 &&
                              Contains(text, "\"2\"=hex(1):30,00,30,00,30,00,30,00,30,00,34,00,30,00,39,00"));
  }
  EXPECT_TRUE(listSaved) << "the old list is saved before it is written";

  const size_t logBefore = m_toolsLog.Added().size();
  const PassSeen second = RunPass();
  ASSERT_TRUE(second.ended);
  const std::string again = m_toolsLog.Added().substr(logBefore);
  EXPECT_FALSE(Contains(again, logonLine)) << again;
  EXPECT_FALSE(Contains(again, imeLine)) << again;
  EXPECT_EQ(second.RowCount(kRow), 0u);
}

}  // namespace
