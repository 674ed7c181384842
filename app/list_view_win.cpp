/*
 * Thin wrappers that send list-view messages for cell text, check-box state, row count, extended
 * styles and columns.
 */
#include "app/list_view_win.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

std::wstring GetListCellText(HWND list, int item, int subItem) {
  std::vector<wchar_t> buf(256);
  for (;;) {
    LVITEMW lv = {};
    lv.iSubItem = subItem;
    lv.pszText = buf.data();
    lv.cchTextMax = static_cast<int>(buf.size());
    LRESULT n = SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lv));
    if (n < 0) n = 0;
    // A text that fills the buffer up to its last character may have been cut: try again with more room.
    if (static_cast<size_t>(n) + 1 < buf.size() || buf.size() >= (1u << 20))
      return std::wstring(buf.data(), std::min(static_cast<size_t>(n), buf.size() - 1));
    // Doubles from 256 to 512, 1024 and so on. Once the buffer holds 1 << 20 characters, the text
    // is returned even if it was cut.
    buf.resize(buf.size() * 2);
  }
}

void SetListRowChecked(HWND list, int item, bool checked) {
  LVITEMW lv = {};
  lv.stateMask = LVIS_STATEIMAGEMASK;
  // State image 1 is the unticked box and 2 the ticked one, as with LVS_EX_CHECKBOXES.
  lv.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lv));
}

bool IsListRowChecked(HWND list, int item) {
  LRESULT state = SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(item), LVIS_STATEIMAGEMASK);
  // Any state image other than 1 counts as ticked, including no state image at all.
  return (static_cast<UINT>(state) & LVIS_STATEIMAGEMASK) != INDEXTOSTATEIMAGEMASK(1);
}

int GetListRowCount(HWND list) { return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }

void AddListExtendedStyles(HWND list, DWORD styles) {
  // Passing the same value as mask and styles turns those styles on and leaves all others
  // unchanged.
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, styles, styles);
}

void InsertListColumn(HWND list, int index, const wchar_t* header, int width) {
  LVCOLUMNW col = {};
  col.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
  col.fmt = LVCFMT_LEFT;
  col.cx = width;
  col.pszText = const_cast<wchar_t*>(header);
  // The subitem index matches the column's position.
  col.iSubItem = index;
  SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&col));
}

void SetListCellText(HWND list, int item, int subItem, const wchar_t* text) {
  LVITEMW lv = {};
  lv.iSubItem = subItem;
  lv.pszText = const_cast<wchar_t*>(text);
  SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lv));
}
