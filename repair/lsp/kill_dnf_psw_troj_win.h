// The Winsock repair item: finds layered service providers whose protocol name contains "abclsp" (installed by
// a family of password-stealing trojans) and removes them with their DLLs.
#pragma once

#include <windows.h>

#include <cstddef>

#include "repair/lsp/lsp_provider_remover_win.h"
#include "repair/module_kill_client_win.h"
#include "support/win/tools_log_win.h"

namespace lsp {

class CKillDnfPswTroj : public IModuleKillClientNull {
public:
  // appendToolsLog may be null. remover null: Winsock itself.
  explicit CKillDnfPswTroj(ToolsLogSink appendToolsLog = nullptr, ILspProviderRemover* remover = nullptr);

  BOOL QuickCheck() override { return FALSE; }
  // True when a catalog lists an "abclsp" provider; each one's DLL path goes to the Tools.log text.
  BOOL Check() override;
  // Removes the "abclsp" providers and then the first other listed provider of each catalog that had one. True
  // when there was something to remove, no "abclsp" provider is left and no removed provider's DLL that had to go
  // stayed for want of a backup copy or a delete (a DLL another entry still names stays, and that is success).
  BOOL Fix() override;

private:
  ToolsLogSink m_appendToolsLog;
  ILspProviderRemover* m_remover;
};

}  // namespace lsp
