/*
 * Copies a "bin" resource of the running executable byte for byte into a file, replacing any
 * existing file and deleting it again if the write fails or is short.
 */
#include "repair/desktop_items_win.h"
#include "support/win/handle_win.h"

BOOL WriteResourceFile(int resourceId, const wchar_t* path) {
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC res = FindResourceW(self, MAKEINTRESOURCEW(resourceId), L"bin");
  if (!res) return FALSE;
  DWORD size = SizeofResource(self, res);
  HGLOBAL loaded = LoadResource(self, res);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  // An empty resource also fails, so a zero-byte file is never created.
  if (!bytes || !size) return FALSE;

  RezIru::FileHandle file(CreateFileW(path, GENERIC_ALL, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return FALSE;
  DWORD written = 0;
  BOOL ok = WriteFile(file.get(), bytes, size, &written, nullptr) && written == size;
  file.reset();
  if (!ok) DeleteFileW(path);  // never leave half an icon file behind
  return ok;
}
