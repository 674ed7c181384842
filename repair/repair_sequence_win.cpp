/*
 * Runs the repair steps in a fixed order against an IRepairHost. It unlocks three policy keys and
 * resets three policy DWORDs. It then fixes the New menu, starts services, and checks the Winsock
 * providers and the boot record. After a boot-record repair it registers a RunOnce rerun, and it
 * finally offers four desktop items behind a Yes/No question. Results go to host rows and log
 * lines, and each success also goes to ReportRepair. StopRequested is polled between steps, so a
 * stop ends the run before the next step. RepairSequenceParts lets tests replace the boot-record
 * check, the Winsock client and the policy writer.
 */
#include "repair/repair_sequence_win.h"

#include <cwchar>
#include <string>

#include "support/win/process_flags_win.h"
#include "support/win/tools_log_win.h"
#include "repair/boot_record_repair.h"
#include "repair/desktop_items_win.h"
#include "repair/lsp/kill_dnf_psw_troj_win.h"
#include "repair/registry_rights_win.h"
#include "repair/repair_report.h"
#include "support/win/handle_win.h"
#include "support/win/module_file_name_win.h"

namespace {

const wchar_t kSystemPolicies[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
const wchar_t kExplorerPolicies[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
const wchar_t kHideDesktopIcons[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\HideDesktopIcons";
const wchar_t kRunOnce[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// A row and its state: a failed repair is never shown as repaired.
void Row(IRepairHost& host, const wchar_t* label, bool ok) { host.AddRepairRow(label, ok ? kRepaired : kRepairFailed); }

LONG WritePolicyValue(HKEY key, const wchar_t* value, DWORD data) {
  // sizeof data is 4, the same size RepairPolicy insists on when reading.
  return RegSetValueExW(key, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
}

// Steps 2 to 4: a policy value repaired only when it is a 4-byte REG_DWORD holding 1; it is set to 0, not deleted.
void RepairPolicy(IRepairHost& host, PolicyValueWriter write, const wchar_t* keyPath, const wchar_t* value, const wchar_t* scanLine,
                  const wchar_t* label, const char* reportName) {
  host.Log(scanLine);
  RezIru::RegKey key;
  // A missing or refused key means nothing to repair, and no row is added.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_ALL_ACCESS, key.put()) != ERROR_SUCCESS) return;
  // size starts at 4; a longer value makes the query fail with ERROR_MORE_DATA, and the step
  // returns without a row.
  DWORD data = 0, type = 0, size = sizeof data;
  if (RegQueryValueExW(key.get(), value, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS)
    return;
  // A string, a QWORD or a DWORD holding 2 is left alone; only an exact 1 produces a row.
  if (type != REG_DWORD || size != sizeof data || data != 1) return;
  bool ok = write(key.get(), value, 0) == ERROR_SUCCESS;
  Row(host, label, ok);
  if (ok) {
    ReportRepair(reportName);
    host.Log(label);
  } else {
    // The label and kRepairFailed are joined with no separator.
    host.Log((std::wstring(label) + kRepairFailed).c_str());
  }
}

void StartServices() {
  // Each service gets its own manager handle; a failed open skips only that service, and this step
  // adds no row or log line.
  for (const wchar_t* name : {L"audiosrv", L"CryptSvc", L"RpcSs", L"MSIServer"}) {
    RezIru::ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, GENERIC_EXECUTE));
    if (!manager) continue;
    RezIru::ServiceHandle service(
        OpenServiceW(manager.get(), name, SERVICE_QUERY_STATUS | SERVICE_START | SERVICE_STOP));
    if (service) StartServiceW(service.get(), 0, nullptr);
  }
}

// Steps 10 to 13: a desktop item repaired only when the user agrees. Texts end in "已修复" or "修复失败".
void RepairAsked(IRepairHost& host, IModuleKillClient& item, const wchar_t* scanLine, const wchar_t* question,
                 const wchar_t* label, const wchar_t* doneStem, const char* reportName) {
  if (scanLine) host.Log(scanLine);
  // The question is asked only when Check finds a problem; a No answer adds neither a row nor a
  // log line.
  if (!item.Check() || !host.AskYesNo(question)) return;
  bool ok = item.Fix() != FALSE;
  Row(host, label, ok);
  // The stem and the state are joined directly, so each stem carries its own trailing punctuation.
  host.Log((std::wstring(doneStem) + (ok ? kRepaired : kRepairFailed)).c_str());
  if (ok) ReportRepair(reportName);
}

}  // namespace

bool RegisterSecondProcessRun() {
  RezIru::RegKey key;
  // The RunOnce key is under HKEY_LOCAL_MACHINE, so a process without write access there returns
  // false here.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunOnce, 0, KEY_ALL_ACCESS, key.put()) != ERROR_SUCCESS) return false;
  const std::wstring path = RezIru::ModuleFileName(nullptr);
  if (path.empty()) return false;
  // Quoting keeps a path with spaces as one argument. Example: C:\Tools\k.exe gives
  // "C:\Tools\k.exe" second_proc.
  std::wstring data = L"\"" + path + L"\" second_proc";
  // The byte count includes the terminating null: (size + 1) wide characters of 2 bytes each.
  return RegSetValueExW(key.get(), L"vornaKillerTools", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                        static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

int RunRepairSequence(IRepairHost& host, const RepairSequenceParts& parts) {
  // 1. Keys that malware locks: their rights change only when the access the steps need is refused.
  for (const wchar_t* path : {kSystemPolicies, kExplorerPolicies, kHideDesktopIcons}) {
    RezIru::RegKey key;
    // The result and the handle are discarded; the open only serves to trigger a grant when access
    // is refused.
    OpenKeyForRepair(HKEY_CURRENT_USER, path, KEY_ALL_ACCESS, key.put());
  }
  if (host.StopRequested()) return 0;

  // 2-4. Policies.
  PolicyValueWriter write = parts.writePolicyValue ? parts.writePolicyValue : WritePolicyValue;
  RepairPolicy(host, write, kSystemPolicies, L"DisableRegistryTools", L"正在扫描: 被禁用的注册表", L"禁用的注册表",
               "DisableRegistryTools");
  if (host.StopRequested()) return 0;
  RepairPolicy(host, write, kSystemPolicies, L"DisableCMD", L"正在扫描: 禁用的任务管理器", L"禁用的任务管理器",
               "DisableCMD");
  if (host.StopRequested()) return 0;
  RepairPolicy(host, write, kExplorerPolicies, L"NoFolderOptions", L"正在扫描: 禁用的文件夹选项", L"禁用的文件夹选项",
               "NoFolderOptions");
  if (host.StopRequested()) return 0;

  // 5. The "New" menu: no scan line, no log line.
  {
    CFixNewFloder item;
    if (item.Check()) {
      bool ok = item.Fix() != FALSE;
      Row(host, L"无法新建文件夹", ok);
      if (ok) ReportRepair("CFixNewFloder");
    }
  }
  if (host.StopRequested()) return 0;

  // 6. Services that malware stops.
  StartServices();
  if (host.StopRequested()) return 0;

  // 7. Winsock providers. The boot-record flag belongs to this run alone.
  bool bootRecordRepaired = false;
  {
    lsp::CKillDnfPswTroj product(&AppendToolsLogWide);
    // When parts.winsock is set, the local product object is still constructed but not used.
    IModuleKillClient& winsock = parts.winsock ? *parts.winsock : product;
    host.Log(L"正在扫描: LSP");
    if (winsock.Check()) {
      bool ok = winsock.Fix() != FALSE;
      Row(host, L"LSP设置", ok);
      std::wstring line = std::wstring(L"发现 LSP异常,") + (ok ? kRepaired : kRepairFailed);
      host.Log(line.c_str());
      // Only the Tools.log copy gets the CRLF; the host log line is passed without it.
      line += L"\r\n";
      AppendToolsLogWide(line.data(), line.size());
      if (ok) ReportRepair("CKillDnfPswTroj");
    }
  }
  if (host.StopRequested()) return 0;

  // 8. Boot record.
  {
    CSystemBootRecordRepair product;
    IBootRecordRepair& mbr = parts.bootRecord ? *parts.bootRecord : product;
    host.Log(L"正在扫描: MBR病毒");
    // Run(0) checks and Run(1) repairs; the repair is tried only when the check returns nonzero.
    if (mbr.Run(0)) {
      bool ok = mbr.Run(1) != 0;
      // 18 is the byte length of "found mbr virus \r\n".
      AppendToolsLog("found mbr virus \r\n", 18);
      if (ok) {
        RequestRestart();
        bootRecordRepaired = true;
      }
      Row(host, L"MBR", ok);
      std::wstring line = std::wstring(L"发现 MBR病毒,") + (ok ? kRepaired : kRepairFailed);
      host.Log(line.c_str());
      // Unlike step 7, this line is appended to Tools.log without a trailing CRLF.
      AppendToolsLogWide(line.data(), line.size());
      if (ok) ReportRepair("CMBRVirusKiller");
    }
  }
  if (host.StopRequested()) return 0;

  // 9. Run once more at the next logon, after a repaired boot record.
  if (bootRecordRepaired) {
    RequestRestart();
    RegisterSecondProcessRun();
  }
  if (host.StopRequested()) return 0;

  // 10-13. Desktop items, each only after the user agrees.
  {
    CDisplayDesktopIcon item;
    RepairAsked(host, item, L"正在扫描: 显示桌面图标", L"显示桌面图标不见？", L"显示桌面图标不见了",
                L"显示桌面图标不见了问题", "CDisplayDesktopIcon");
  }
  if (host.StopRequested()) return 0;
  {
    CShowIEIcon item;
    RepairAsked(host, item, L"正在扫描: IE图标", L"桌面未发现IE图标,是否还原IE图标到桌面？", L"IE桌面图标",
                L"IE桌面图标", "CShowIEIcon");
  }
  if (host.StopRequested()) return 0;
  {
    CShowRecycleBinIcon item;
    RepairAsked(host, item, L"正在扫描: 回收站图标", L"是否回收站不见了？", L"回收站不见了", L"回收站不见了,",
                "CShowRecycleBinIcon");
  }
  if (host.StopRequested()) return 0;
  {
    CKillActiveDesktop item;
    RepairAsked(host, item, nullptr, L"消除桌面图标蓝色阴影(关闭ActiveDesktop)？", L"桌面蓝色阴影",
                L"桌面蓝色阴影.", "CKillActiveDesktop");
  }
  // The result is 0 whether the run finished or was stopped.
  return 0;
}
