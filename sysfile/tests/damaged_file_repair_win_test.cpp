// One damaged system file put back from the vendor server's clean copy (tests/http/with-servers, the published
// fixture sets), on targets in scratch folders: what lands on disk, in the backup journal, in the report and in
// the Tools.log text, and what is left alone when the download, the backup or the placement cannot be done.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "net/report_servers.h"
#include "net/tests/test_servers_win.h"
#include "support/win/handle_win.h"
#include "support/win/tools_log_win.h"
#include "sysfile/cache_files_win.h"
#include "sysfile/damaged_file_repair_win.h"
#include "sysfile/tests/fetch_fixture_win.h"
#include "sysfile/tests/replace_fixture_win.h"
#include "tests/win/file_tree_win.h"

namespace {

namespace servers = RezIru::testing_servers;
using namespace sysfile_test;
using sysfile::FileRepairResult;

const char kDsound[] = "default/gdr/system32/dsound.dll";
const char kExplorer[] = "default/gdr/explorer.exe";
const char kNetbios[] = "default/gdr/system32/drivers/netbios.sys";

std::vector<std::wstring> g_reports;
void RecordReport(const wchar_t* text) { g_reports.push_back(text); }
std::vector<std::wstring> g_starts;
HRESULT RecordStart(const std::wstring& path) {
  g_starts.push_back(path);
  return S_OK;
}
// Services asked to start. Wine's StartService of any .sys fails with 1114, and a second start in the same
// prefix was seen to hang in its driver host: the service entries are real, the start is recorded.
std::vector<std::wstring> g_serviceStarts;
HRESULT RecordServiceStart(const std::wstring& name) {
  g_serviceStarts.push_back(name);
  return S_OK;
}

// A driver service of the prefix's service manager, deleted when the object goes (and when it comes: the
// leftover of a run that was killed).
class ServiceEntry {
public:
  explicit ServiceEntry(const std::wstring& name) : m_name(name) { Delete(); }
  ~ServiceEntry() { Delete(); }
  ServiceEntry(const ServiceEntry&) = delete;
  ServiceEntry& operator=(const ServiceEntry&) = delete;

  bool Create(const std::wstring& imagePath) {
    RezIru::ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    RezIru::ServiceHandle service(CreateServiceW(manager.get(), m_name.c_str(), m_name.c_str(), SERVICE_ALL_ACCESS,
                                                 SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                                 imagePath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    return static_cast<bool>(service);
  }
  // False when there is no such service; else its type, start type and image path.
  bool Read(DWORD* type, DWORD* start, std::wstring* imagePath) const {
    RezIru::ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    RezIru::ServiceHandle service(OpenServiceW(manager.get(), m_name.c_str(), SERVICE_QUERY_CONFIG));
    if (!service) return false;
    std::vector<BYTE> buffer(8192);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    DWORD needed = 0;
    if (!QueryServiceConfigW(service.get(), config, static_cast<DWORD>(buffer.size()), &needed)) return false;
    *type = config->dwServiceType;
    *start = config->dwStartType;
    *imagePath = config->lpBinaryPathName ? config->lpBinaryPathName : L"";
    return true;
  }

private:
  void Delete() const {
    RezIru::ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    RezIru::ServiceHandle service(OpenServiceW(manager.get(), m_name.c_str(), DELETE));
    if (service) DeleteService(service.get());
  }

  std::wstring m_name;
};

class FileRepairTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(m_server.Host().empty()) << "run under tests/http/with-servers";
    m_facts = PrefixFacts();
    m_facts.systemFolder = m_disk.Folder();
    ASSERT_FALSE(FixtureBytes(m_facts, kDsound).empty()) << Narrow(FixtureFile(m_facts, kDsound));
    sysfile::SetDataFolderForTesting(Data());
    m_seams.report = RecordReport;
    m_seams.startProgram = RecordStart;
    m_seams.startService = RecordServiceStart;
    m_seams.backup.dataFolder = Data();
    g_reports.clear();
    g_starts.clear();
    g_serviceStarts.clear();
  }
  void TearDown() override { sysfile::SetDataFolderForTesting(L""); }

  std::wstring Data() const { return m_data.Folder() + L"\\"; }
  std::string Journal() const { return Bytes(Data() + L"vorna_systemfile_back\\journal.txt"); }
  // The server's folder of this system's clean files: the x86-64 build asks for its own.
  std::string KeyFolder() const {
    return RezIru::ThisBuildArch() == RezIru::BuildArch::kX64 ? "0501.0300.2052.x64" : "0501.0300.2052";
  }
  std::string ServedPath(const std::wstring& md5) const { return "file/sysfiles2/files/" + KeyFolder() + "/" + Narrow(md5); }
  sysfile::DamagedFile Damaged(const std::wstring& name, const char* row) const {
    return {m_disk.Path(name.c_str()), Md5Of(FixtureBytes(m_facts, row))};
  }
  FileRepairResult Repair(const sysfile::DamagedFile& file) {
    return sysfile::RepairDamagedFile(m_facts, file, m_seams, &m_log);
  }
  std::string RepairedLine(const std::wstring& path, const std::wstring& lead = L"") const {
    return Ansi(lead + L"修复文件\t" + path + L"\r\n");
  }
  std::string FailedLine(const std::wstring& path) const { return Ansi(L"修复文件\t" + path + L"\t修复失败\r\n"); }
  // The temporary downloads: none may stay.
  std::vector<std::wstring> TempFiles() const { return test::FileNamesIn(Data() + L"Temp"); }

  VendorFileServer m_server;
  sysfile::SystemFacts m_facts;
  sysfile::IndexedRepairSeams m_seams;
  std::string m_log;
  servers::ScratchFolder m_disk{L"tessaro_filefix_disk_"};
  servers::ScratchFolder m_data{L"tessaro_filefix_data_"};
};

// The system's facts ask the server the set's own folder, and a missing file needs no backup.
TEST_F(FileRepairTest, MissingFileIsRestoredByteIdenticalReportedAndLogged) {
  ASSERT_EQ(m_facts.major, 5u) << "the xp-chs prefix";
  const sysfile::DamagedFile file = Damaged(L"dsound.dll", kDsound);
  const size_t mark = AccessLogMark();

  EXPECT_EQ(Repair(file), FileRepairResult::kReplaced);
  EXPECT_EQ(Bytes(file.path), FixtureBytes(m_facts, kDsound));
  EXPECT_EQ(CountStartingWith(RequestsSince(mark), "/sysfiles2/files/" + KeyFolder() + "/" + Narrow(file.cleanMd5) + " 200"),
            1u);
  EXPECT_EQ(m_log, RepairedLine(file.path));
  EXPECT_EQ(g_reports, std::vector<std::wstring>{L"SysFix001:" + file.path});
  EXPECT_TRUE(g_starts.empty());
  EXPECT_EQ(Journal(), "<missing>");
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(FileRepairTest, DamagedFileIsBackedUpThenReplaced) {
  const sysfile::DamagedFile file = Damaged(L"dsound.dll", kDsound);
  ASSERT_TRUE(servers::WriteFileBytes(file.path, "MZ garbage"));

  EXPECT_EQ(Repair(file), FileRepairResult::kReplaced);
  EXPECT_EQ(Bytes(file.path), FixtureBytes(m_facts, kDsound));
  const std::string journal = Journal();
  ASSERT_NE(journal.find(Narrow(file.path) + "\t"), std::string::npos) << journal;
  ASSERT_NE(journal.find("\t" + Narrow(Md5Of("MZ garbage")) + "\r\n"), std::string::npos) << journal;
  const std::vector<std::wstring> backups = test::FilesBelow(Data() + L"vorna_systemfile_back");
  size_t copies = 0;
  for (const std::wstring& backup : backups) {
    copies += Bytes(Data() + L"vorna_systemfile_back\\" + backup) == "MZ garbage";
  }
  EXPECT_EQ(copies, 1u);
  EXPECT_EQ(m_log, RepairedLine(file.path));
  EXPECT_EQ(g_reports.size(), 1u);
  EXPECT_TRUE(TempFiles().empty());
}

// Whatever the answer, bytes other than the clean ones are never placed: the target keeps its bytes, nothing is
// backed up or reported, and the line says the repair failed.
TEST_F(FileRepairTest, RefusedDownloadsChangeNothing) {
  const std::string servedPath = ServedPath(Damaged(L"dsound.dll", kDsound).cleanMd5);
  const std::string errorPage = "<html><body>502 Bad Gateway</body></html>";
  const std::wstring faultPort = servers::Environment(L"NET_FAULT_PORT");
  ASSERT_FALSE(faultPort.empty());
  const struct {
    const char* what;
    const std::string* served;  // the served clean file's bytes (null: removed), for the vendor server
    const wchar_t* faultRoute;  // or the fault server's answer for every path
  } rows[] = {
      {"404: the server has no such file", nullptr, nullptr},
      {"a 200 error page: wrong MD5", &errorPage, nullptr},
      {"an error status with a page", nullptr, L"status/500"},
      {"a body cut short", nullptr, L"short"},
      {"a 200 with an empty body", nullptr, L"empty"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    g_reports.clear();
    m_log.clear();
    const sysfile::DamagedFile file = Damaged(L"dsound.dll", kDsound);
    ASSERT_TRUE(servers::WriteFileBytes(file.path, "MZ garbage"));
    std::unique_ptr<ServedFileChange> change;
    std::wstring faultHost;
    if (row.faultRoute) {
      faultHost = L"127.0.0.1:" + faultPort + L"/as/" + row.faultRoute + L"/~";
      RezIru::SetContentServersForTesting(nullptr, faultHost.c_str());
    } else {
      change.reset(new ServedFileChange(servedPath, row.served));
      ASSERT_TRUE(change->Done());
    }

    EXPECT_EQ(Repair(file), FileRepairResult::kFailed);
    EXPECT_EQ(Bytes(file.path), "MZ garbage");
    EXPECT_EQ(test::FileNamesIn(m_disk.Folder()), std::vector<std::wstring>{L"dsound.dll"}) << "no stage left";
    EXPECT_EQ(m_log, FailedLine(file.path));
    EXPECT_TRUE(g_reports.empty());
    EXPECT_EQ(Journal(), "<missing>");
    EXPECT_TRUE(TempFiles().empty());
    RezIru::SetContentServersForTesting(nullptr, m_server.Host().c_str());
  }
}

// No shell delete: a folder with the file's name keeps its contents, and the file counts as failed.
TEST_F(FileRepairTest, SameNamedFolderSurvivesWithItsContents) {
  const sysfile::DamagedFile file = Damaged(L"dsound.dll", kDsound);
  ASSERT_TRUE(servers::WriteFileBytes(file.path + L"\\inside.txt", "kept"));

  EXPECT_EQ(Repair(file), FileRepairResult::kFailed);
  EXPECT_EQ(Bytes(file.path + L"\\inside.txt"), "kept");
  EXPECT_EQ(m_log, FailedLine(file.path));
  EXPECT_TRUE(g_reports.empty());
  EXPECT_TRUE(TempFiles().empty());
}

// A target held without share-delete cannot be moved over or renamed away: the move waits for the next start,
// the report follows that placement, and nothing is started for a file not yet in place.
TEST_F(FileRepairTest, HeldTargetIsScheduledAndNothingIsStarted) {
  test::PendingRenames pending;
  const sysfile::DamagedFile file = Damaged(L"explorer.exe", kExplorer);
  ASSERT_TRUE(servers::WriteFileBytes(file.path, "MZ garbage"));
  RezIru::FileHandle hold(CreateFileW(file.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                      nullptr));
  ASSERT_TRUE(hold);

  EXPECT_EQ(Repair(file), FileRepairResult::kScheduled);
  EXPECT_EQ(Bytes(file.path), "MZ garbage");
  const auto added = pending.Added();
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(Bytes(added[0].first.substr(added[0].first.find(L':') - 1)), FixtureBytes(m_facts, kExplorer))
      << "the staged copy the start moves in";
  EXPECT_NE(added[0].second.find(file.path), std::wstring::npos);
  EXPECT_TRUE(g_starts.empty());
  EXPECT_EQ(g_reports, std::vector<std::wstring>{L"SysFix001:" + file.path});
  EXPECT_EQ(m_log, RepairedLine(file.path));
  EXPECT_TRUE(TempFiles().empty()) << "the schedule holds a stage of its own";
}

// The input method's programs and the shell are started again once they are back, with their lead texts.
TEST_F(FileRepairTest, ReplacedProgramsAreStartedWithTheirLeadText) {
  const struct {
    const wchar_t* name;
    const wchar_t* lead;
  } rows[] = {
      {L"ctfmon.exe", L"缺失的输入法程序\t"},
      {L"conime.exe", L"缺失的输入法程序\t"},
      {L"explorer.exe", L"修复“桌面图标不见了”\t"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Narrow(row.name));
    g_starts.clear();
    m_log.clear();
    const sysfile::DamagedFile file = Damaged(row.name, kExplorer);
    EXPECT_EQ(Repair(file), FileRepairResult::kReplaced);
    EXPECT_EQ(g_starts, std::vector<std::wstring>{file.path});
    EXPECT_EQ(m_log, RepairedLine(file.path, row.lead));
  }
}

// A driver put back gets a kernel driver service named after its file, unless a service already loads that
// file; either is started. The file has a name of the test's own: whole-program passes in this prefix register
// and start the real netbios.sys, which Wine keeps loaded (and its service) until the prefix's server ends.
TEST_F(FileRepairTest, DriverGetsItsServiceUnlessAnotherServiceNamesTheFile) {
  const sysfile::DamagedFile file = Damaged(L"drivers\\tessaro_netbios.sys", kNetbios);
  ASSERT_TRUE(CreateDirectoryW(m_disk.Path(L"drivers").c_str(), nullptr));
  ServiceEntry byFileName(L"tessaro_netbios.sys");
  DWORD type = 0, start = 0;
  std::wstring image;
  ASSERT_FALSE(byFileName.Read(&type, &start, &image));

  EXPECT_EQ(Repair(file), FileRepairResult::kReplaced);
  EXPECT_EQ(Bytes(file.path), FixtureBytes(m_facts, kNetbios));
  ASSERT_TRUE(byFileName.Read(&type, &start, &image));
  EXPECT_EQ(type, static_cast<DWORD>(SERVICE_KERNEL_DRIVER));
  EXPECT_EQ(start, static_cast<DWORD>(SERVICE_DEMAND_START));
  EXPECT_EQ(image, file.path);
  EXPECT_EQ(m_log, RepairedLine(file.path));
  EXPECT_TRUE(g_starts.empty()) << "a driver is no program";
  EXPECT_EQ(g_serviceStarts, std::vector<std::wstring>{L"tessaro_netbios.sys"});
  { ServiceEntry gone(L"tessaro_netbios.sys"); }

  // Another service's image path names the file in the kernel's form: it is the one used.
  const sysfile::DamagedFile second = Damaged(L"second\\drivers\\tessaro_netbios.sys", kNetbios);
  ASSERT_TRUE(servers::WriteFileBytes(second.path, "MZ garbage"));
  ServiceEntry other(L"tessaro_other_netbios");
  ASSERT_TRUE(other.Create(L"\\??\\" + second.path));
  EXPECT_EQ(Repair(second), FileRepairResult::kReplaced);
  EXPECT_EQ(Bytes(second.path), FixtureBytes(m_facts, kNetbios));
  EXPECT_FALSE(byFileName.Read(&type, &start, &image)) << "no second service for the file";
  ASSERT_TRUE(other.Read(&type, &start, &image));
  EXPECT_EQ(image, L"\\??\\" + second.path);
  EXPECT_EQ(g_serviceStarts, (std::vector<std::wstring>{L"tessaro_netbios.sys", L"tessaro_other_netbios"}));
}

}  // namespace
