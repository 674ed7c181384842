// Folders a repair may create in the user's profile.
#pragma once

#include <string>

// Creates base\relative and the folders missing between them, level by level. base is never created: a repair
// makes up folders inside the user's (existing) application-data folder, never the profile itself. True when
// the whole path exists as folders afterwards.
bool CreateFolderBelow(const std::wstring& base, const std::wstring& relative);
