// List-view helpers shared by the dialog and the passes (callable from any thread: plain window messages).
#pragma once

#include <windows.h>
#include <string>

// Reads a cell, growing the buffer from 256 characters for as long as the text fills it.
std::wstring GetListCellText(HWND list, int item, int subItem);
// Ticks (true) or unticks a row through its state image: 2 ticked, 1 unticked.
void SetListRowChecked(HWND list, int item, bool checked);
bool IsListRowChecked(HWND list, int item);
int GetListRowCount(HWND list);
// Adds the extended styles in mask without touching the others.
void AddListExtendedStyles(HWND list, DWORD styles);
void InsertListColumn(HWND list, int index, const wchar_t* header, int width);
void SetListCellText(HWND list, int item, int subItem, const wchar_t* text);
