// The online-game repair end to end: a published game laid out on this machine, found through the recently run
// programs, its signed list fetched from the vendor server on loopback, damaged files asked about and replaced.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>

#include "config_fix/ccf_file_fix_win.h"
#include "support/digest/file_md5_win.h"
#include "config_fix/tests/game_fixture_win.h"
#include "net/report_servers.h"
#include "net/tests/test_servers_win.h"
#include "repair/tests/fake_host_win.h"
#include "support/win/backup_folder_win.h"
#include "tests/win/tools_log_capture_win.h"

namespace {

namespace servers = RezIru::testing_servers;
using Outcome = CCFFileFix::Outcome;

// kQuestion is the form in which the fake host is expected to record this question among its
// events: "ask:", the title, a bar, then the text. The tests count it in host.events.
constexpr wchar_t kQuestionText[] = L"请慎重选择,如果有网游不能正常进入游戏，请点击“是”";
const std::wstring kQuestion = std::wstring(L"ask:网游修复|") + kQuestionText;
constexpr wchar_t kNothingFound[] = L"\r\n未发现网游文件异常\r\n";
// Nine characters long. Installed copies exactly these 9 characters to name the published
// version's folder.
constexpr char kCrossfire[] = "3.0.1.410";

// "3.0.1.410\r\n" as crossfire writes version.dat: UTF-16 little-endian, with or without its byte-order mark.
std::string VersionDat(const std::wstring& version, bool mark) {
  std::wstring text = (mark ? std::wstring(1, wchar_t(0xFEFF)) : std::wstring()) + version + L"\r\n";
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// Tools.log lines are ANSI text.
bool Contains(const std::string& text, const wchar_t* part) { return text.find(test::Ansi(part)) != std::string::npos; }

// Counts matches that do not overlap, because each search resumes past the end of the last match.
// For example, "aa" in "aaaa" counts 2. Tests use it to check that a log line appears exactly
// once.
size_t Occurrences(const std::string& text, const wchar_t* part) {
  const std::string ansi = test::Ansi(part);
  size_t count = 0;
  for (size_t at = text.find(ansi); at != std::string::npos; at = text.find(ansi, at + ansi.size())) ++count;
  return count;
}

size_t Count(const std::vector<std::wstring>& events, const std::wstring& event) {
  return static_cast<size_t>(std::count(events.begin(), events.end(), event));
}

// Matches substrings, so a test can name a path together with its status, such as "… cf.xml 200".
bool AnyRequest(const std::vector<std::string>& requests, const std::string& part) {
  return std::any_of(requests.begin(), requests.end(),
                     [&](const std::string& r) { return r.find(part) != std::string::npos; });
}

// A clean copy's path on the server: "/wfile/common/" and 32 hexadecimal digits.
bool AnyCleanCopyRequest(const std::vector<std::string>& requests) {
  // The path must be the prefix followed by at least 32 characters, of which the first 32 are
  // hexadecimal. "/wfile/common/crossfire_3010410/cf.xml" fails the length check: 14 + 24 is less
  // than 46.
  return std::any_of(requests.begin(), requests.end(), [](const std::string& r) {
    const std::string prefix = "/wfile/common/";
    if (r.compare(0, prefix.size(), prefix) != 0 || r.size() < prefix.size() + 32) return false;
    const std::string rest = r.substr(prefix.size(), 32);
    return rest.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
  });
}

// Full paths of every backup named the stem, a dash and anything after it. The result is empty
// when nothing matches. Tests compare the count before and after a run, because backups from
// earlier runs stay in the folder.
std::vector<std::wstring> BackupsOf(const std::wstring& stem) {
  std::vector<std::wstring> out;
  const std::wstring folder = RezIru::BackupFolder();
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + stem + L"-*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return out;
  // do-while, because FindFirstFileW already returned the first match.
  do out.push_back(folder + found.cFileName);
  while (FindNextFileW(find, &found));
  FindClose(find);
  return out;
}

// A download waits beside its target under a unique ".tmp" name until it is moved in.
bool AnyDownloadLeft(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  // Only says whether some ".tmp" file is in the folder, not which one.
  HANDLE find = FindFirstFileW((folder + L"\\*.tmp").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}

class GameFixTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The loopback servers' ports come from the environment. Failing here stops the test before
    // any request is made.
    ASSERT_FALSE(servers::Environment(L"NET_VENDOR_PORT").empty()) << "run under tests/http/with-servers";
    m_host = L"127.0.0.1:" + servers::Environment(L"NET_VENDOR_PORT");
    // Sends content lookups (second argument) and reports to the loopback vendor server. TearDown
    // passes nullptr to undo this for later tests.
    RezIru::SetContentServersForTesting(nullptr, m_host.c_str());
    RezIru::SetReportServersForTesting(m_host.c_str(), m_host.c_str());
    m_game = m_scratch.Folder() + L"\\CrossFire";
    // Requests() returns only the access-log lines after this mark, so tests that run the repair
    // more than once take a new mark first.
    m_mark = test::AccessLogMark();
  }
  void TearDown() override {
    RezIru::SetContentServersForTesting(nullptr, nullptr);
    RezIru::SetReportServersForTesting(nullptr, nullptr);
  }

  // crossfire of the given version, laid out and once run from its folder.
  void InstallCrossfire(const std::string& version = kCrossfire, bool mark = true) {
    // The files are always laid out from the published kCrossfire game. Only version.dat carries
    // the given version, which lets a test claim an unlisted one.
    ASSERT_TRUE(test::LayOutGame(kCrossfire, m_game));
    ASSERT_TRUE(test::PutFileBytes(m_game + L"\\version.dat",
                                   VersionDat(std::wstring(version.begin(), version.end()), mark)));
    // Listing the program as recently run is how the repair finds the game folder. It is kept in a
    // member so it lasts for the whole test.
    m_recent.reset(new test::RecentProgram(m_game + L"\\crossfire.exe"));
  }
  std::wstring Installed(const wchar_t* relative) {
    return L"Z:" + servers::Environment(L"NET_GAMES_INSTALLED") + L"\\" + std::wstring(kCrossfire, kCrossfire + 9) +
           relative;
  }
  void Damage(const wchar_t* relative) {
    std::string bytes = test::FileBytes(m_game + relative);
    ASSERT_FALSE(bytes.empty());
    // Flips the middle byte, so the size stays the same but the digest changes. For a 1000-byte
    // file this changes byte 500. The empty check above keeps the index valid.
    bytes[bytes.size() / 2] ^= 0x5a;
    ASSERT_TRUE(test::PutFileBytes(m_game + relative, bytes));
  }
  std::vector<std::string> Requests() const { return test::RequestsSince(m_mark); }
  // The server may log a request only once its answer is out, and reports go on threads of their own.
  bool WaitForRequest(const std::string& part) const {
    // Up to 100 checks 100 ms apart, about ten seconds. The Sleep runs only after a failed check.
    for (int i = 0; i < 100; ++i, Sleep(100)) {
      if (AnyRequest(Requests(), part)) return true;
    }
    return false;
  }

  // Captures Tools.log. Restart and Added give the lines written since the last restart.
  test::ToolsLogCapture m_log;
  test::FakeHost m_fake;
  test::ScratchFolder m_scratch;
  std::wstring m_host, m_game;
  std::unique_ptr<test::RecentProgram> m_recent;
  size_t m_mark = 0;
};

TEST_F(GameFixTest, IntactGameAsksNothingAndFetchesNoCleanCopy) {
  const std::string listName = "crossfire_3010410/cf.xml";
  const std::string list = test::FileBytes(test::ServedGamePath(listName));
  std::string upper = list;
  // The publisher writes digests in lower case; a list in upper case means the same files.
  for (size_t at = upper.find("<filemd5>"); at != std::string::npos; at = upper.find("<filemd5>", at + 1)) {
    std::transform(upper.begin() + at + 9, upper.begin() + at + 41, upper.begin() + at + 9, ::toupper);
  }
  // Proves the list has digests, so the two runs really differ.
  ASSERT_NE(list, upper);
  InstallCrossfire();
  // The cast gives both pointers the same type, so they form one initializer list.
  for (const std::string* served : {&list, static_cast<const std::string*>(&upper)}) {
    SCOPED_TRACE(served == &list ? "lower-case digests" : "upper-case digests");
    // Serves this text as the list while in scope. The true means it is signed again, so only the
    // case of the digests differs.
    test::ServedFileChange change(listName, *served, true);
    ASSERT_TRUE(change.Ok());
    m_log.Restart();
    m_mark = test::AccessLogMark();
    CCFFileFix fix(m_fake);
    // false with kNothingDamaged: nothing was found to repair.
    EXPECT_FALSE(fix.Check());
    EXPECT_EQ(fix.GetOutcome(), Outcome::kNothingDamaged);
    EXPECT_TRUE(m_fake.Only(L"ask:").empty());
    EXPECT_TRUE(Contains(m_log.Added(), kNothingFound)) << m_log.Added();
    EXPECT_NE(fix.GetFixLog().find(L"游戏路径为:" + gamefix::LowerCase(m_game)), std::wstring::npos) << fix.GetFixLog();
    EXPECT_TRUE(WaitForRequest("/wfile/common/crossfire_3010410/cf.xml 200")) << ::testing::PrintToString(Requests());
    EXPECT_FALSE(AnyCleanCopyRequest(Requests()));
  }
}

// Runs "No" first, then "Yes". Each round puts the clean bytes back and damages them again, so the
// "Yes" round does not depend on what the "No" round left.
TEST_F(GameFixTest, OneChangedByteIsAskedAboutAndYesRestoresItWithABackup) {
  InstallCrossfire();
  const wchar_t kClient[] = L"\\bin\\ClientFx.dll";
  const std::string clean = test::FileBytes(Installed(kClient));
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    ASSERT_TRUE(test::PutFileBytes(m_game + kClient, clean));
    Damage(kClient);
    const std::string damaged = test::FileBytes(m_game + kClient);
    const size_t backupsBefore = BackupsOf(L"ClientFx").size();
    m_log.Restart();
    m_mark = test::AccessLogMark();
    test::FakeHost host;
    // Answers are keyed by the question text, and this one gets the answer for this round.
    host.answers[kQuestionText] = yes;
    CCFFileFix fix(host);
    EXPECT_TRUE(fix.Check());
    const std::string log = m_log.Added();
    EXPECT_EQ(Occurrences(log, L"\r\n发现异常文件 ClientFx.dll \r\n"), 1u) << log;
    EXPECT_TRUE(Contains(log, L"损坏的文件有 ClientFx.dll \r\n")) << log;
    // Asked exactly once, whatever the answer is.
    EXPECT_EQ(Count(host.events, kQuestion), 1u);
    // The report naming the damaged file is sent on either answer.
    EXPECT_TRUE(WaitForRequest("/killerfix.htm?name=Tessaro&path=GameFix:ClientFx.dll"))
        << ::testing::PrintToString(Requests());
    if (yes) {
      EXPECT_EQ(test::FileBytes(m_game + kClient), clean);
      EXPECT_TRUE(Contains(log, L"\r\n修复文件 ClientFx.dll 成功\r\n")) << log;
      EXPECT_EQ(fix.GetOutcome(), Outcome::kRepaired);
      const auto backups = BackupsOf(L"ClientFx");
      ASSERT_EQ(backups.size(), backupsBefore + 1);
      // One of the backups must hold exactly the damaged bytes that were replaced.
      EXPECT_TRUE(std::any_of(backups.begin(), backups.end(),
                              [&](const std::wstring& b) { return test::FileBytes(b) == damaged; }));
    } else {
      EXPECT_EQ(test::FileBytes(m_game + kClient), damaged);
      // Declining logs the same line as finding nothing.
      EXPECT_TRUE(Contains(log, kNothingFound)) << log;
      EXPECT_EQ(fix.GetOutcome(), Outcome::kDeclined);
      EXPECT_EQ(BackupsOf(L"ClientFx").size(), backupsBefore);
    }
  }
}

TEST_F(GameFixTest, MissingFileIsPlacedWithoutBackup) {
  InstallCrossfire();
  const wchar_t kShell[] = L"\\bin\\cshell.dll";
  ASSERT_TRUE(DeleteFileW((m_game + kShell).c_str()));
  const size_t backupsBefore = BackupsOf(L"cshell").size();
  // Answers yes to every question. A missing file has nothing to back up, so the backup count must
  // not change.
  m_fake.answer = true;
  CCFFileFix fix(m_fake);
  EXPECT_TRUE(fix.Check());
  const std::string log = m_log.Added();
  EXPECT_TRUE(Contains(log, L"\r\n发现缺失文件 cshell.dll \r\n")) << log;
  EXPECT_TRUE(Contains(log, L"\r\n修复文件 cshell.dll 成功 \r\n")) << log;
  EXPECT_EQ(test::FileBytes(m_game + kShell), test::FileBytes(Installed(kShell)));
  EXPECT_EQ(BackupsOf(L"cshell").size(), backupsBefore);
  EXPECT_EQ(fix.GetOutcome(), Outcome::kRepaired);
}

// The pending renames of the next start, as Session Manager keeps them: pairs of NUL-terminated paths.
std::wstring PendingRenames() {
  // Returns an empty string when the key or the value is missing.
  HKEY key = nullptr;
  std::wstring text;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return text;
  }
  DWORD size = 0;
  // The first query, with no buffer, returns the size in bytes. The second fills a string of that
  // many wide characters, embedded NULs included.
  if (RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
    text.resize(size / sizeof(wchar_t));
    RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr, reinterpret_cast<BYTE*>(&text[0]), &size);
  }
  RegCloseKey(key);
  return text;
}

// Puts back the snapshot taken before the test. An empty snapshot means there were no pending
// renames, so the value is deleted.
void RestorePendingRenames(const std::wstring& before) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, KEY_SET_VALUE,
                    &key) != ERROR_SUCCESS) {
    return;
  }
  if (before.empty()) {
    RegDeleteValueW(key, L"PendingFileRenameOperations");
  } else {
    RegSetValueExW(key, L"PendingFileRenameOperations", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(before.data()),
                   static_cast<DWORD>(before.size() * sizeof(wchar_t)));
  }
  RegCloseKey(key);
}

TEST_F(GameFixTest, FileInUseIsBackedUpAndScheduledForTheNextStart) {
  InstallCrossfire();
  const wchar_t kProgram[] = L"\\crossfire.exe";
  Damage(kProgram);
  // Taken before the repair, so the new entries can be told apart and the value restored
  // afterwards.
  const std::wstring before = PendingRenames();
  const size_t backupsBefore = BackupsOf(L"crossfire").size();
  m_fake.answer = true;
  CCFFileFix fix(m_fake);
  {
    // Running: others may read it, nobody may replace or delete it.
    HANDLE held = CreateFileW((m_game + kProgram).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    // Read-only sharing keeps the repair from replacing or deleting the file in place, so it must
    // schedule the replacement instead.
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(fix.Check());
    CloseHandle(held);
  }
  const std::wstring after = PendingRenames();
  // Undone right after reading, so that no rename from this test is left to run at the next start.
  RestorePendingRenames(before);
  const std::string log = m_log.Added();
  EXPECT_TRUE(Contains(log, L"\r\n修复文件 crossfire.exe 成功,需要重启!\r\n")) << log;
  EXPECT_TRUE(RestartRequested());
  EXPECT_EQ(fix.GetOutcome(), Outcome::kRepaired);
  EXPECT_EQ(BackupsOf(L"crossfire").size(), backupsBefore + 1);
  // The scheduled source is the verified download beside the target; it waits there until the next start.
  const std::wstring added = after.substr(std::min(after.size(), before.size()));
  const std::wstring target = m_game + kProgram;
  // Compares case-insensitively, because the scheduled path may differ in case from the target.
  const size_t at = std::search(added.begin(), added.end(), target.begin(), target.end(),
                                [](wchar_t a, wchar_t b) { return towlower(a) == towlower(b); }) - added.begin();
  EXPECT_LT(at, added.size()) << "no rename onto the target was scheduled";
  const std::wstring source = added.substr(0, added.find(L'\0'));
  const std::wstring sourcePath = source.compare(0, 4, L"\\??\\") == 0 ? source.substr(4) : source;
  EXPECT_EQ(test::FileBytes(sourcePath), test::FileBytes(Installed(kProgram)));
  // Removes the waiting download. The scheduled rename itself was already undone above.
  DeleteFileW(sourcePath.c_str());
}

// Takes a file without any sharing when the question comes: it was read for the scan, but cannot be read for its
// backup.
class HoldingHost : public test::FakeHost {
public:
  explicit HoldingHost(const std::wstring& path) : m_path(path) { answer = true; }
  ~HoldingHost() {
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
  }
  bool Ask(const wchar_t* title, const wchar_t* text, AskButtons buttons) override {
    // Opens the file with no sharing while the question is asked. The scan has already read it,
    // but the backup's read after the answer fails until the handle closes.
    held = CreateFileW(m_path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    return FakeHost::Ask(title, text, buttons);
  }
  HANDLE held = INVALID_HANDLE_VALUE;

private:
  std::wstring m_path;
};

TEST_F(GameFixTest, FileThatCannotBeBackedUpIsNotReplaced) {
  InstallCrossfire();
  const wchar_t kClient[] = L"\\bin\\ClientFx.dll";
  Damage(kClient);
  const std::string damaged = test::FileBytes(m_game + kClient);
  const size_t backupsBefore = BackupsOf(L"ClientFx").size();
  HoldingHost host(m_game + kClient);
  CCFFileFix fix(host);
  EXPECT_TRUE(fix.Check());
  ASSERT_NE(host.held, INVALID_HANDLE_VALUE);
  // Closed here, so the damaged bytes can be read back for the checks below.
  CloseHandle(host.held);
  host.held = INVALID_HANDLE_VALUE;
  EXPECT_TRUE(Contains(m_log.Added(), L"\r\n修复文件 ClientFx.dll 失败\r\n")) << m_log.Added();
  EXPECT_EQ(fix.GetOutcome(), Outcome::kFailed);
  EXPECT_FALSE(RestartRequested());
  EXPECT_EQ(test::FileBytes(m_game + kClient), damaged);
  // A failed backup must leave the file as it was, add no backup and leave no ".tmp" download
  // behind.
  EXPECT_EQ(BackupsOf(L"ClientFx").size(), backupsBefore);
  EXPECT_FALSE(AnyDownloadLeft(m_game + L"\\bin"));
}

TEST_F(GameFixTest, TamperedCleanCopyIsNotPutInPlace) {
  InstallCrossfire();
  const wchar_t kClient[] = L"\\bin\\ClientFx.dll";
  const std::string clean = test::FileBytes(Installed(kClient));
  std::wstring md5;
  ULONGLONG size = 0;
  // The clean copy is served under its own MD5. The tampered bytes are served under that name
  // without a new signature, so the download cannot match its digest.
  ASSERT_EQ(RezIru::FileMd5(Installed(kClient), &md5, &size), S_OK);
  std::string tampered = clean;
  // Flips the low bit of the first byte.
  tampered[0] ^= 1;
  test::ServedFileChange change(std::string(md5.begin(), md5.end()), tampered, false);
  ASSERT_TRUE(change.Ok());
  Damage(kClient);
  const std::string damaged = test::FileBytes(m_game + kClient);
  m_fake.answer = true;
  CCFFileFix fix(m_fake);
  EXPECT_TRUE(fix.Check());
  EXPECT_TRUE(Contains(m_log.Added(), L"\r\n下载文件 ClientFx.dll 失败 \r\n")) << m_log.Added();
  EXPECT_EQ(test::FileBytes(m_game + kClient), damaged);
  EXPECT_EQ(fix.GetOutcome(), Outcome::kFailed);
  EXPECT_FALSE(AnyDownloadLeft(m_game + L"\\bin"));
}

TEST_F(GameFixTest, ListsThatFailTheirChecksChangeNothing) {
  const std::string listName = "crossfire_3010410/cf.xml";
  const std::string list = test::FileBytes(test::ServedGamePath(listName));
  // 14 is the length of "<fileFullPath>", so first points at the first path's text.
  const size_t first = list.find("<fileFullPath>") + 14;
  std::string escaping = list;
  // Replaces only the first listed path with one that climbs two folders above the game folder.
  escaping.replace(first, list.find("</fileFullPath>", first) - first, "\\..\\..\\evil.dll");
  const struct {
    const char* why;
    std::string bytes;
    bool resign;
  } rows[] = {
      {"changed, not signed again", list + "<!-- -->", false},
      {"signed, a path out of the game folder", escaping, true},
  };
  InstallCrossfire();
  Damage(L"\\bin\\ClientFx.dll");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    test::ServedFileChange change(listName, row.bytes, row.resign);
    ASSERT_TRUE(change.Ok());
    m_log.Restart();
    test::FakeHost host;
    host.answer = true;
    CCFFileFix fix(host);
    // Both lists must be refused the same way: no question is asked, Check returns false, and the
    // config read failure is logged.
    EXPECT_FALSE(fix.Check());
    EXPECT_TRUE(Contains(m_log.Added(), L"读取配置文件失败:cf.xml")) << m_log.Added();
    EXPECT_TRUE(host.Only(L"ask:").empty());
    // No file may appear one or two levels above the game folder, or in it.
    for (const wchar_t* outside : {L"\\..\\evil.dll", L"\\..\\..\\evil.dll", L"\\evil.dll"}) {
      EXPECT_EQ(GetFileAttributesW((m_game + outside).c_str()), INVALID_FILE_ATTRIBUTES);
    }
  }
}

TEST_F(GameFixTest, UnlistedVersionFetchesTheListAtTheCommonFolder) {
  InstallCrossfire("9.9.9.999");
  CCFFileFix fix(m_fake);
  EXPECT_FALSE(fix.Check());
  // An unlisted version leaves the version part of the path empty. The request goes to the common
  // folder with a double slash, and the server answers 404.
  EXPECT_TRUE(WaitForRequest("/wfile/common//cf.xml 404")) << ::testing::PrintToString(Requests());
  EXPECT_TRUE(Contains(m_log.Added(), L"读取配置文件失败:cf.xml"));
}

TEST_F(GameFixTest, NoUsableGameFolderMakesNoRequest) {
  // A program on a drive makes DNF's own value count; an empty or relative one names no folder.
  wchar_t windows[MAX_PATH];
  GetWindowsDirectoryW(windows, MAX_PATH);
  // An empty value, a relative name, a root-relative path and a bare drive. None of these names a
  // folder.
  for (const wchar_t* path : {L"", L"DNF", L"\\DNF", L"C:"}) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(path)));
    // The recently run program lies in the Windows folder, which is not a game folder.
    test::RecentProgram recent(std::wstring(windows) + L"\\notepad.exe");
    test::SeededValue dnf(HKEY_CURRENT_USER, L"Software\\Tencent\\DNF", 0, L"Path", path);
    m_mark = test::AccessLogMark();
    CCFFileFix fix(m_fake);
    EXPECT_FALSE(fix.Check());
    EXPECT_TRUE(fix.GetFixLog().empty()) << ::testing::PrintToString(fix.GetFixLog());
    EXPECT_TRUE(Requests().empty()) << ::testing::PrintToString(Requests());
  }
  // No recently run program at all: nothing is looked for.
  m_mark = test::AccessLogMark();
  CCFFileFix fix(m_fake);
  EXPECT_FALSE(fix.Check());
  EXPECT_TRUE(Requests().empty()) << ::testing::PrintToString(Requests());
}

}  // namespace
