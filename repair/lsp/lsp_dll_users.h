// Whether a provider DLL is still named by the Winsock catalogs, so that removing one provider never deletes a
// DLL that another provider (or name-space provider) still loads.
#pragma once

#include <string>

namespace lsp {

// Looks at every entry of the protocol catalog and of the name-space catalog, in both their 32-bit and 64-bit
// entries keys where these exist, as the registry holds them now. dllPath is a resolved path
// (ResolveProviderPath). An entry that cannot be read counts as naming the DLL: it is kept when in doubt.
bool IsProviderDllNamed(const std::wstring& dllPath);

}  // namespace lsp
