/*
 * Tests for PinnedFile, which opens a file so that no one else can write, rename or delete it
 * while the object lives, and reports the file's size, SHA-256 digest and path. The tests write
 * scratch files, pin them, and then check the outcome with plain Win32 calls against the pinned
 * path: sharing violations while pinned, success once the pin is gone. They also cover the bounded
 * read, the copy into a new file, refusal of folders, links and devices, and loading a pinned
 * library.
 */
#include "support/trust/pinned_file_win.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/win/file_bytes_win.h"
#include "tests/win/scratch_folder_win.h"
#include "tests/win/unix_link_win.h"

namespace {

using RezIru::PinnedFile;

// Deterministic bytes that vary with position, so each file's digest depends on where every byte
// sits.
std::string Pattern(size_t length) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 7919u) >> 3);
  return bytes;
}

// Returns ERROR_SUCCESS when the open works (the handle is closed at once), otherwise the open's
// last error. This lets a test ask whether a given access and share mode would conflict with the
// pin.
DWORD OpenError(const std::wstring& path, DWORD access, DWORD share) {
  HANDLE h = CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(h);
  return ERROR_SUCCESS;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Sizes around the read block, so a block boundary is crossed, hit exactly and missed by one.
TEST(PinnedFile, SizeAndDigestAreThoseOfTheWholeFile) {
  test::ScratchFolder scratch;
  // With the read block B, the lengths are 0, 1, B-1, B and 2B+17: empty, shorter than a block,
  // one short of a block, exactly one block, and a partial third block.
  for (size_t length : {size_t{0}, size_t{1}, size_t{RezIru::kPinnedReadBlock} - 1, size_t{RezIru::kPinnedReadBlock},
                        size_t{RezIru::kPinnedReadBlock} * 2 + 17}) {
    const std::wstring path = scratch.Path((L"f" + std::to_wstring(length)).c_str());
    const std::string bytes = Pattern(length);
    ASSERT_TRUE(test::WriteFileBytes(path, bytes));
    PinnedFile pin;
    // Each length gets its own file name, so every iteration pins a fresh file.
    ASSERT_HRESULT_SUCCEEDED(pin.Pin(path)) << length;
    EXPECT_EQ(pin.Size(), length);
    EXPECT_EQ(pin.Digest(), RezIru::Sha256Of(bytes.data(), bytes.size())) << length;
    EXPECT_EQ(pin.Path(), path);
  }
}

TEST(PinnedFile, NobodyWritesRenamesOrDeletesWhileItIsHeld) {
  test::ScratchFolder scratch;
  const std::wstring path = scratch.Path(L"engine.dll"), moved = scratch.Path(L"moved.dll");
  const std::string bytes = Pattern(100000);
  ASSERT_TRUE(test::WriteFileBytes(path, bytes));
  {
    PinnedFile pin;
    ASSERT_HRESULT_SUCCEEDED(pin.Pin(path));
    // Asking for write access with all sharing still fails, so the pin denies write sharing to
    // others.
    EXPECT_EQ(OpenError(path, GENERIC_WRITE, kShareAll), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(OpenError(path, GENERIC_READ | GENERIC_WRITE, kShareAll), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // Rename and delete fail because the pin does not share delete access.
    EXPECT_FALSE(MoveFileExW(path.c_str(), moved.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(DeleteFileW(path.c_str()));
    EXPECT_FALSE(test::WriteFileBytes(path, "replaced"));
    // Readers are welcome.
    EXPECT_EQ(OpenError(path, GENERIC_READ, FILE_SHARE_READ), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(test::ReadFileBytes(path), bytes);
  }
  // Released with the object: the file may change again.
  EXPECT_TRUE(MoveFileExW(path.c_str(), moved.c_str(), 0)) << GetLastError();
}

TEST(PinnedFile, AFileOpenForWritingCannotBePinned) {
  test::ScratchFolder scratch;
  const std::wstring path = scratch.Path(L"busy.bin");
  ASSERT_TRUE(test::WriteFileBytes(path, "being written"));
  // The writer shares everything, so the failure below comes only from Pin refusing to share
  // writing with an existing writer.
  HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  PinnedFile pin;
  EXPECT_EQ(pin.Pin(path), HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
  // A failed Pin leaves the object unpinned.
  EXPECT_FALSE(pin.IsPinned());
  CloseHandle(writer);
}

TEST(PinnedFile, RefusesWhatIsNoPlainFile) {
  test::ScratchFolder scratch;
  const std::wstring plain = scratch.Path(L"plain.bin"), folder = scratch.Path(L"folder"),
                     link = scratch.Path(L"link.bin");
  ASSERT_TRUE(test::WriteFileBytes(plain, "plain"));
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  test::UnixLink unixLink(plain, link);
  ASSERT_TRUE(unixLink.Made());
  const struct {
    std::wstring path;
    HRESULT expected;
  } rows[] = {
      {folder, RezIru::kNotPlainFile},
      {link, RezIru::kNotPlainFile},  // a link to a plain file is still a link
      {L"\\\\.\\NUL", RezIru::kNotPlainFile},
      {scratch.Path(L"missing.bin"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
  };
  for (const auto& row : rows) {
    // Checked first so the link row can be skipped where links show as plain files.
    const DWORD attributes = GetFileAttributesW(row.path.c_str());
    if (row.path == link && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      // Wine 8 shows a symbolic link to a file as the file itself (only folder links as reparse points).
      std::printf("link row not run: the platform shows the link as a plain file\n");
      continue;
    }
    PinnedFile pin;
    // Each row must fail with its own code and leave nothing pinned.
    EXPECT_EQ(pin.Pin(row.path), row.expected) << std::string(row.path.begin(), row.path.end());
    EXPECT_FALSE(pin.IsPinned());
  }
}

TEST(PinnedFile, BoundedReadRefusesBeforeReading) {
  test::ScratchFolder scratch;
  const std::wstring path = scratch.Path(L"manifest.txt");
  const std::string bytes = Pattern(384);
  ASSERT_TRUE(test::WriteFileBytes(path, bytes));
  std::string contents = "untouched";
  PinnedFile pin;
  // The file has 384 bytes, so a limit of 383 is refused, and the output string stays as it was.
  EXPECT_EQ(pin.PinAndRead(path, 383, contents), RezIru::kPinnedFileTooLarge);
  EXPECT_EQ(contents, "untouched");
  EXPECT_FALSE(pin.IsPinned());
  // Write access is granted again, so the refused read released its handle.
  EXPECT_EQ(OpenError(path, GENERIC_WRITE, kShareAll), static_cast<DWORD>(ERROR_SUCCESS));  // nothing held
  // A limit equal to the size is accepted: the bound includes the size itself.
  ASSERT_HRESULT_SUCCEEDED(pin.PinAndRead(path, 384, contents));
  EXPECT_EQ(contents, bytes);
}

TEST(PinnedFile, CopiesThePinnedBytesIntoANewFileOnly) {
  test::ScratchFolder scratch;
  const std::wstring path = scratch.Path(L"source.bin"), copy = scratch.Path(L"copy.bin");
  // One block plus 5 bytes, so the copy has to cross a block boundary.
  const std::string bytes = Pattern(RezIru::kPinnedReadBlock + 5);
  ASSERT_TRUE(test::WriteFileBytes(path, bytes));
  PinnedFile pin;
  ASSERT_HRESULT_SUCCEEDED(pin.Pin(path));
  ASSERT_HRESULT_SUCCEEDED(pin.CopyTo(copy));
  EXPECT_EQ(test::ReadFileBytes(copy), bytes);
  // Twice: the second copy finds its target and leaves it alone.
  EXPECT_EQ(pin.CopyTo(copy), HRESULT_FROM_WIN32(ERROR_FILE_EXISTS));
  EXPECT_EQ(test::ReadFileBytes(copy), bytes);
}

TEST(PinnedFile, APinnedLibraryLoads) {
  wchar_t probe[MAX_PATH];
  ASSERT_GT(GetEnvironmentVariableW(L"SUPPORT_PROBE_DLL", probe, MAX_PATH), 0u);
  test::ScratchFolder scratch;
  const std::wstring dll = scratch.Path(L"probe.dll");
  // The probe library is copied into the scratch folder; the final TRUE makes the copy fail if a
  // file of that name already exists.
  ASSERT_TRUE(CopyFileW((L"Z:" + std::wstring(probe)).c_str(), dll.c_str(), TRUE)) << GetLastError();
  PinnedFile pin;
  ASSERT_HRESULT_SUCCEEDED(pin.Pin(dll));
  HMODULE module = LoadLibraryExW(dll.c_str(), nullptr, 0);
  ASSERT_NE(module, nullptr) << GetLastError();
  // Still pinned: loading took nothing from the pin.
  EXPECT_EQ(OpenError(dll, GENERIC_WRITE, kShareAll), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  FreeLibrary(module);
}

}  // namespace
