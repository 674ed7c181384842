// Where a list entry may lead: only below the game folder, however its path is spelled.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "config_fix/game_file_win.h"
#include "tests/win/scratch_folder_win.h"

namespace {

TEST(GameFile, EntriesResolveOnlyInsideTheGameFolder) {
  test::ScratchFolder scratch;
  const std::wstring game = scratch.Folder() + L"\\Game";
  ASSERT_TRUE(CreateDirectoryW(game.c_str(), nullptr));
  const struct {
    const wchar_t* relative;
    const wchar_t* resolved;  // below the game folder; null: refused
  } rows[] = {
      {L"\\bin\\cshell.dll", L"\\bin\\cshell.dll"},
      {L"\\bin\\..\\crossfire.exe", L"\\crossfire.exe"},
      {L"\\..\\evil.dll", nullptr},
      {L"\\..\\..\\windows\\system32\\x.dll", nullptr},
      {L"\\..\\Game2\\x.dll", nullptr},  // a sibling whose name starts like the game's
      {L"\\.", nullptr},
      {L"", nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(row.relative)));
    std::wstring path = L"unset";
    EXPECT_EQ(gamefix::ResolveInside(game, row.relative, &path), row.resolved != nullptr);
    if (row.resolved) {
      EXPECT_EQ(path, game + row.resolved);
    }
  }
}

TEST(GameFile, AGameFolderIsAnAbsoluteExistingFolder) {
  test::ScratchFolder scratch;
  const std::wstring game = scratch.Folder();
  const struct {
    std::wstring folder;
    std::wstring usable;
  } rows[] = {
      {game, game},
      {game + L"\\\\", game},
      {game + L"\\missing", L""},
      {L"", L""},
      {L"Game", L""},
      {L"\\Game", L""},
      {L"C:", L""},     // the current folder of drive C
      {L"C:\\", L""},   // a drive's root holds no game
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.folder));
    EXPECT_EQ(gamefix::UsableGameFolder(row.folder), row.usable);
  }
}

}  // namespace
