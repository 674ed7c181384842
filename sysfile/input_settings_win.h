// What the input-method check and repair share: the keys they read and write, and the small reads over them.
#pragma once

#include <windows.h>

#include <string>

#include "support/win/handle_win.h"

namespace sysfile {

constexpr wchar_t kCtfKey[] = L"Software\\Microsoft\\CTF";
constexpr wchar_t kMsutbKey[] = L"Software\\Microsoft\\CTF\\MSUTB";
constexpr wchar_t kLangBarKey[] = L"Software\\Microsoft\\CTF\\LangBar";
constexpr wchar_t kThreadInputValue[] = L"Disable Thread Input Manager";
constexpr wchar_t kKeyboardLayoutKey[] = L"Keyboard Layout";
constexpr wchar_t kPreloadKey[] = L"Keyboard Layout\\Preload";
constexpr wchar_t kSubstitutesKey[] = L"Keyboard Layout\\Substitutes";
constexpr wchar_t kLayoutsKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Keyboard Layouts\\";

// The key opened for reading; empty when it cannot be opened.
RezIru::RegKey OpenForReading(HKEY root, const std::wstring& path);

// A REG_DWORD of four bytes; false for a missing value, another type or size.
bool ReadDword(HKEY key, const wchar_t* name, DWORD* value);

// A REG_SZ or REG_EXPAND_SZ (unexpanded) of any length; false otherwise.
bool ReadString(HKEY key, const wchar_t* name, std::wstring* text);

// Whether text contains part, case aside.
bool ContainsNoCase(const std::wstring& text, const wchar_t* part);

}  // namespace sysfile
