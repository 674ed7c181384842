// Folders a repair may create in the user's profile.
#pragma once

#include <string>

// Creates folder and the folders missing above it, but only below the user's profile folder (or below the
// application-data folder where that has been moved out of the profile): a missing profile is never made up.
// True when folder exists as a folder afterwards.
bool CreateFolderInProfile(const std::wstring& folder);
