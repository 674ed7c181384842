// Where a Winsock provider's library really lies. A catalog names its DLLs as the process that loads them sees
// them: "system32" in the 32-bit catalog of 64-bit Windows is the WOW64 system folder, and a bare name is found
// by the loader in the system folder, then in the Windows folder.
#pragma once

#include <string>

namespace lsp {

// The folder that "system32" of a catalog's entries means: the native system folder for the 64-bit catalog
// (Catalog_Entries64); for the other one the WOW64 system folder on 64-bit Windows, else the system folder.
std::wstring CatalogSystemFolder(bool catalog64);

// A library path of a catalog entry as a full path: environment variables expanded; a name that is not an
// absolute path looked up in the catalog's system folder, then the Windows folder (the system folder's path when
// neither has it: never the program's or the current folder); a path into the system folder moved to the
// catalog's; "." and ".." folded. Empty stays empty.
std::wstring ResolveProviderPath(const std::wstring& libraryPath, bool catalog64);
// The same for the ANSI library path of a protocol catalog item.
std::wstring ResolveProviderPath(const std::string& ansiLibraryPath, bool catalog64);

// Whether two resolved paths name the same file: case ignored, short (8.3) names lengthened where the file exists.
bool SameProviderFile(const std::wstring& a, const std::wstring& b);

// "X:\..." and longer than a drive root: the only paths a repair deletes.
bool IsDrivePath(const std::wstring& path);

}  // namespace lsp
