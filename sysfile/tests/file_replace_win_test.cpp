// Replacing and deleting scratch files under Wine: the outcome on disk and in the delayed-move list for an
// unlocked target, a target held without share-delete and a running program; a failure of any single call
// leaves the target as it was; the bytes placed are the bytes checked. Wine lets a move replace a read-only
// target and accepts a delayed move with copy-allowed, where Windows refuses both, so the flags every move
// carried are checked through the recorder.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/digest/md5.h"
#include "support/win/handle_win.h"
#include "sysfile/boot_driver_win.h"
#include "sysfile/boot_files_win.h"
#include "sysfile/file_processes_win.h"
#include "sysfile/file_replace_win.h"
#include "sysfile/tests/replace_fixture_win.h"
#include "tests/win/scratch_folder_win.h"

namespace sysfile {
namespace {

// The two contents differ, so reading a file shows whether it holds the old or the new bytes.
const std::string kOld = "the damaged file's bytes";
const std::string kNew = "the clean copy's bytes, as verified";
// Read-only and hidden, so a replace or delete must deal with the attributes, and a failed run
// that changed them is caught by ExpectUntouched.
constexpr DWORD kOldAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;

// The hex digest text that ReplaceFile takes as the expected MD5 of the clean copy.
std::string Md5Text(const std::string& bytes) { return RezIru::Md5Hex(RezIru::Md5Of(bytes.data(), bytes.size())); }

// Any attribute read failure counts as absent, not only a missing file.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// No move may ask for a copy (a copy is no rename: the target would be written in place, and Windows refuses a
// delayed one); a move now replaces and writes through; a delayed move onto a target replaces it.
void ExpectMoveFlags(const std::vector<test::FileCall>& calls) {
  // Only MoveFileEx calls are checked; every other recorded operation passes.
  for (const test::FileCall& call : calls) {
    if (call.op != L"MoveFileEx") continue;
    SCOPED_TRACE(call.from + L" -> " + call.to);
    EXPECT_EQ(call.flags & MOVEFILE_COPY_ALLOWED, 0u);
    if (call.flags & MOVEFILE_DELAY_UNTIL_REBOOT) {
      // A delayed move with an empty destination is a delayed delete with nothing to replace, so
      // only delayed moves that name a destination must carry replace-existing.
      if (!call.to.empty()) {
        EXPECT_NE(call.flags & MOVEFILE_REPLACE_EXISTING, 0u);
      }
    } else {
      // An immediate move must carry exactly these two flags and no other.
      EXPECT_EQ(call.flags, DWORD{MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH});
    }
  }
}

// Each test starts with a read-only, hidden target holding kOld and a clean copy holding kNew in a
// new scratch folder; file calls go through the recorder files_, and pending_ reports and restores
// the delayed-move entries.
class ReplaceTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The first three characters of a drive path such as C:\... are its root, so the recycle
    // folder is C:\VlqaRecycle for a target on C:.
    recycle_ = target_.substr(0, 3) + L"VlqaRecycle";
    // Names already in the shared recycle folder are remembered, so NewRecycled and TearDown deal
    // only with what this test added.
    recycledBefore_ = test::FileNamesIn(recycle_);
    ResetTarget();
    ASSERT_TRUE(test::WriteFileBytes(clean_, kNew));
  }
  void TearDown() override {
    holder_.reset();
    for (const std::wstring& name : NewRecycled()) {
      // A recycled target keeps its read-only attribute, and DeleteFile refuses a read-only file,
      // so the attributes are cleared first.
      SetFileAttributesW((recycle_ + L"\\" + name).c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW((recycle_ + L"\\" + name).c_str());
    }
  }

  void ResetTarget() {
    // The target may still be read-only from the previous run, and writing a read-only file fails,
    // so the attribute is cleared before the write.
    SetFileAttributesW(target_.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(test::WriteFileBytes(target_, kOld));
    ASSERT_TRUE(SetFileAttributesW(target_.c_str(), kOldAttributes));
    // The attributes are read back rather than taken from kOldAttributes, since the file system
    // may add bits of its own; ExpectUntouched compares against this exact value.
    oldAttributes_ = GetFileAttributesW(target_.c_str());
  }

  // on64BitWindows true keeps ReplaceFile and DeleteOrSchedule off the boot driver way; only the
  // last test sets it false.
  ReplaceSeams Seams() {
    ReplaceSeams seams;
    seams.files = &files_;
    seams.on64BitWindows = true;
    return seams;
  }
  // By default the expected MD5 is that of kNew, the clean copy's real bytes; a test passes
  // another digest to make verification fail.
  HRESULT Replace(const std::string& md5 = Md5Text(kNew)) { return ReplaceFile(target_, clean_, md5, Seams()); }

  // Names in the recycle folder that were not there when the test began.
  std::vector<std::wstring> NewRecycled() const {
    std::vector<std::wstring> added;
    const std::set<std::wstring> before(recycledBefore_.begin(), recycledBefore_.end());
    for (const std::wstring& name : test::FileNamesIn(recycle_))
      if (!before.count(name)) added.push_back(name);
    return added;
  }

  // The target as it was: bytes, attributes, no stage, nothing recycled or scheduled.
  void ExpectUntouched() {
    EXPECT_EQ(test::ReadFileBytes(target_), kOld);
    EXPECT_EQ(GetFileAttributesW(target_.c_str()), oldAttributes_);
    // A stage left beside the target counts as a change even when the target's bytes are intact.
    EXPECT_FALSE(Exists(StageName(target_)));
    EXPECT_TRUE(NewRecycled().empty());
    EXPECT_TRUE(pending_.Added().empty());
  }

  test::ScratchFolder scratch_{L"tessaro_replace_"};
  test::PendingRenames pending_;
  test::RecordingFileOperations files_;
  // Members initialize in declaration order, and scratch_ is declared before target_ and clean_,
  // so its folder exists when their paths are built.
  std::wstring target_ = scratch_.Path(L"target.dll");
  std::wstring clean_ = scratch_.Path(L"clean.tmp");
  std::wstring recycle_;
  std::vector<std::wstring> recycledBefore_;
  DWORD oldAttributes_ = 0;
  std::unique_ptr<test::RunningHolder> holder_;
};

TEST(ReplaceNames, StageStaysInTheTargetsFolder) {
  // The digest covers the path's UTF-16LE text.
  EXPECT_EQ(StageName(L"C:\\windows\\system32\\wininet.dll"),
            L"C:\\windows\\system32\\wininet.dll.01d6883b1223b0bfff2d269adecb60ba");

  const std::wstring folder = L"C:\\" + std::wstring(100, L'f');
  const std::wstring longName = folder + L"\\" + std::wstring(200, L'n');
  // Path: 3 + 100 + 1 + 200 = 304 characters. The stage keeps the first 220, then a dot and 32 hex
  // digits: 253 in all.
  const std::wstring stage = StageName(longName);
  EXPECT_EQ(stage.substr(0, 220), longName.substr(0, 220));
  EXPECT_EQ(stage.size(), 220u + 33u);
  EXPECT_EQ(stage[220], L'.');
  // The digest covers the whole path, so names equal in their first 220 characters still get
  // different stages.
  EXPECT_NE(StageName(longName + L"a"), StageName(longName + L"b"));  // differ only past the cut

  // A folder longer than the cut stays whole: the stage is still the target's sibling.
  const std::wstring deepFolder = L"C:\\" + std::wstring(230, L'd') + L"\\";
  // deepFolder is 3 + 230 + 1 = 234 characters, past the 220 cut; the stage keeps it whole and
  // adds no backslash after it, so the stage lands in the target's own folder.
  const std::wstring deepStage = StageName(deepFolder + L"file.dll");
  EXPECT_EQ(deepStage.substr(0, deepFolder.size()), deepFolder);
  EXPECT_EQ(deepStage.find(L'\\', deepFolder.size()), std::wstring::npos);
}

TEST(ReplaceNames, RecycleNameIsTheCutNameAndANewGuid) {
  const std::wstring path = L"C:\\windows\\system32\\averyveryverylongname.dll";
  const std::wstring name = RecycleName(L"C:\\VlqaRecycle", path);
  // The file name is cut to its first 16 characters, "averyveryverylon", before 32 lower-case hex
  // digits are appended.
  const std::wstring stem = L"C:\\VlqaRecycle\\averyveryverylon";
  ASSERT_EQ(name.size(), stem.size() + 32);
  EXPECT_EQ(name.substr(0, stem.size()), stem);
  EXPECT_EQ(name.find_first_not_of(L"0123456789abcdef", stem.size()), std::wstring::npos);
  // Each call draws a new GUID, so recycling the same file twice never reuses a name.
  EXPECT_NE(RecycleName(L"C:\\VlqaRecycle", path), name);
}

// Critical by name and place: the name alone elsewhere is not, nor is rpcss.exe (its entry keeps a trailing
// space), nor explorer.exe outside the Windows folder.
TEST(CriticalProcess, IsTheTablesNameAtItsOwnPlace) {
  wchar_t buffer[MAX_PATH] = {};
  GetSystemDirectoryW(buffer, MAX_PATH);
  const std::wstring system = buffer;
  GetWindowsDirectoryW(buffer, MAX_PATH);
  const std::wstring windows = buffer;
  // An all-upper-case path must match the same entry, so the lookup ignores case.
  std::wstring upper = system + L"\\WINLOGON.EXE";
  for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
  struct Row {
    std::wstring path;
    const wchar_t* entry;  // null: not critical
  } rows[] = {
      {system + L"\\winlogon.exe", L"winlogon.exe"},
      {upper, L"winlogon.exe"},
      {L"\\\\?\\" + system + L"\\lsass.exe", L"lsass.exe"},
      {system + L"\\wininit.exe", L"wininit.exe"},
      {windows + L"\\explorer.exe", L"explorer.exe"},
      {system + L"\\explorer.exe", nullptr},
      {system + L"\\rpcss.exe", nullptr},
      {L"C:\\other\\winlogon.exe", nullptr},
      {system + L"\\notepad.exe", nullptr},
  };
  for (const Row& row : rows) {
    // Seeded so a not-critical result can be shown to leave the entry untouched.
    std::wstring entry = L"unchanged";
    const HRESULT hr = FindCriticalProcess(row.path, &entry);
    if (row.entry) {
      EXPECT_EQ(hr, S_OK) << row.path;
      EXPECT_EQ(entry, row.entry) << row.path;
    } else {
      EXPECT_EQ(hr, kNotCriticalProcess) << row.path;
      EXPECT_EQ(entry, L"unchanged") << row.path;
    }
  }
}

TEST_F(ReplaceTest, UnlockedTargetIsReplacedWithNothingLeft) {
  ASSERT_EQ(Replace(), S_OK);
  EXPECT_EQ(test::ReadFileBytes(target_), kNew);
  // Only the two original names remain: the clean copy is still there, so it is copied rather than
  // moved, and no stage is left behind.
  EXPECT_EQ(test::FileNamesIn(scratch_.Folder()), (std::vector<std::wstring>{L"clean.tmp", L"target.dll"}));
  EXPECT_TRUE(NewRecycled().empty());
  EXPECT_TRUE(pending_.Added().empty());
  ExpectMoveFlags(files_.calls);
  // Wine moves onto a read-only file; Windows would not: the attributes go before the first move.
  size_t cleared = files_.calls.size(), moved = files_.calls.size();
  // Scanning backward leaves each index at its earliest match; a call never found keeps the call
  // count, which makes EXPECT_LT fail if no clearing happened at all.
  for (size_t i = files_.calls.size(); i-- > 0;) {
    const test::FileCall& call = files_.calls[i];
    if (call.op == L"SetFileAttributes" && call.from == target_ && call.flags == FILE_ATTRIBUTE_NORMAL) cleared = i;
    if (call.op == L"MoveFileEx" && call.to == target_) moved = i;
  }
  EXPECT_LT(cleared, moved);
}

TEST_F(ReplaceTest, MissingTargetIsPlaced) {
  SetFileAttributesW(target_.c_str(), FILE_ATTRIBUTE_NORMAL);
  ASSERT_TRUE(DeleteFileW(target_.c_str()));
  ASSERT_EQ(Replace(), S_OK);
  EXPECT_EQ(test::ReadFileBytes(target_), kNew);
  EXPECT_FALSE(Exists(StageName(target_)));
}

TEST_F(ReplaceTest, TargetHeldWithoutShareDeleteIsReplacedAtTheNextStart) {
  // Shared for reading only, without share-delete, so the target can be neither replaced by a move
  // nor renamed away while this handle is open.
  RezIru::FileHandle hold(CreateFileW(target_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                      nullptr));
  ASSERT_TRUE(hold);
  ASSERT_EQ(Replace(), kReplacePending);
  EXPECT_EQ(test::ReadFileBytes(target_), kOld);
  EXPECT_EQ(test::ReadFileBytes(StageName(target_)), kNew);
  using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;
  // One delayed move, from stage to target, in NT path form; the "!" before the destination marks
  // a move that replaces an existing file.
  EXPECT_EQ(pending_.Added(), (Pairs{{test::NtName(StageName(target_)), L"!" + test::NtName(target_)}}));
  EXPECT_TRUE(NewRecycled().empty());
  ExpectMoveFlags(files_.calls);
}

TEST_F(ReplaceTest, RunningProgramIsRenamedAwayAndItsOldFileDeletedAtTheNextStart) {
  target_ = scratch_.Path(L"holder.exe");
  // A running executable can be renamed but not written over, which sends ReplaceFile down the
  // rename-away path.
  holder_.reset(new test::RunningHolder(target_));
  ASSERT_TRUE(holder_->Running());
  const std::string old = test::ReadFileBytes(target_);

  ASSERT_EQ(Replace(), kReplacePending);
  EXPECT_EQ(test::ReadFileBytes(target_), kNew);
  EXPECT_FALSE(Exists(StageName(target_)));
  const std::vector<std::wstring> recycled = NewRecycled();
  ASSERT_EQ(recycled.size(), 1u);
  // "holder.exe" has 10 characters, shorter than the 16-character cut, so the whole name starts
  // the recycled name.
  EXPECT_EQ(recycled[0].substr(0, 10), L"holder.exe");
  EXPECT_EQ(test::ReadFileBytes(recycle_ + L"\\" + recycled[0]), old);
  using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;
  // The old image in the recycle folder is scheduled for deletion: an empty destination means
  // delete.
  EXPECT_EQ(pending_.Added(), (Pairs{{test::NtName(recycle_ + L"\\" + recycled[0]), L""}}));
  EXPECT_TRUE(holder_->Running());
  ExpectMoveFlags(files_.calls);
}

TEST_F(ReplaceTest, FailureOfAnySingleCallLeavesTheTargetAsItWas) {
  // Each pass first counts the calls of a run with nothing failing, then reruns once per call
  // index with that call made to fail.
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "held without share-delete" : "unlocked");
    RezIru::FileHandle hold;
    auto open = [&] {
      if (held) hold.reset(CreateFileW(target_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                       nullptr));
    };
    open();
    files_.calls.clear();
    Replace();
    const size_t count = files_.calls.size();
    // Undoes the counting run: handle closed, delayed moves restored, stage deleted and target
    // rewritten, so each failing run starts from the same state.
    hold.reset();
    pending_.Restore();
    DeleteFileW(StageName(target_).c_str());
    ResetTarget();

    int failures = 0;
    for (size_t k = 0; k < count; ++k) {
      SCOPED_TRACE("failed call " + std::to_string(k));
      open();
      files_.calls.clear();
      // The recorder fails call number k of this run; the run may still succeed through a
      // fallback.
      files_.failAt = static_cast<int>(k);
      const HRESULT hr = Replace();
      ExpectMoveFlags(files_.calls);
      // Three outcomes are allowed: a failure must leave nothing changed; a pending result must
      // leave the verified stage and end with a replacing delayed move onto the target; success
      // must look like the unlocked case.
      if (FAILED(hr)) {
        ++failures;
        ExpectUntouched();
      } else if (hr == kReplacePending) {
        EXPECT_EQ(test::ReadFileBytes(StageName(target_)), kNew);
        ASSERT_FALSE(pending_.Added().empty());
        EXPECT_EQ(pending_.Added().back().second, L"!" + test::NtName(target_));
      } else {
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(test::ReadFileBytes(target_), kNew);
        EXPECT_FALSE(Exists(StageName(target_)));
        EXPECT_TRUE(NewRecycled().empty());
      }
      hold.reset();
      pending_.Restore();
      DeleteFileW(StageName(target_).c_str());
      ResetTarget();
    }
    // At least one injected failure must reach the caller, so fallbacks cannot hide every failure.
    EXPECT_GT(failures, 0);

    // Every move refused: the whole fallback chain runs out.
    open();
    files_.failAt = -1;
    // failAt -1 injects no call by number; every MoveFileEx fails instead.
    files_.failOp = L"MoveFileEx";
    EXPECT_TRUE(FAILED(Replace()));
    ExpectUntouched();
    files_.failOp.clear();
  }
}

TEST_F(ReplaceTest, StageOfAnotherDigestIsNeverMovedIn) {
  struct Row {
    const char* what;
    std::string expectedMd5;
    bool alterAfterCopy;
  } rows[] = {
      {"another MD5 expected", Md5Text("other bytes"), false},
      {"stage altered once copied", Md5Text(kNew), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    files_.calls.clear();
    files_.after = [&](const test::FileCall& call) {
      // The stage is overwritten right after it is copied, so its digest no longer matches the
      // expected one.
      if (row.alterAfterCopy && call.op == L"CopyFile") test::WriteFileBytes(call.to, "tampered");
    };
    EXPECT_EQ(Replace(row.expectedMd5), kStageNotVerified);
    ExpectUntouched();
    // A stage that fails verification must never be moved anywhere, not even into a delayed move.
    for (const test::FileCall& call : files_.calls) EXPECT_NE(call.op, L"MoveFileEx");
  }
}

// Opens the file sharing everything, as a tamperer would, and writes over its start.
bool OverwriteShared(const std::wstring& path, const std::string& bytes) {
  // Sharing read, write and delete conflicts with no open that itself allows writes, so this open
  // and write succeed unless a handle holding the stage shares no writing.
  RezIru::FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      0, nullptr));
  DWORD written = 0;
  return file && WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

TEST_F(ReplaceTest, StageCannotBeAlteredBetweenItsCheckAndTheMove) {
  bool tried = false, altered = false;
  // Runs just before the stage's move, after its digest was checked; the test needs this point
  // reached (tried) and the stage not writable there (altered false).
  files_.before = [&](const test::FileCall& call) {
    if (call.op == L"MoveFileEx" && call.from == StageName(target_)) {
      tried = true;
      altered = OverwriteShared(call.from, "tampered");
    }
  };
  ASSERT_EQ(Replace(), S_OK);
  EXPECT_TRUE(tried);
  EXPECT_FALSE(altered);
  EXPECT_EQ(test::ReadFileBytes(target_), kNew);
}

TEST_F(ReplaceTest, BadArgumentsAndDirectoriesAreRefused) {
  const std::wstring missing = scratch_.Path(L"missing.tmp");
  struct Row {
    const char* what;
    HRESULT result;
    HRESULT expected;
  } rows[] = {
      {"replace: no target", ReplaceFile(L"", clean_, Md5Text(kNew), Seams()), E_INVALIDARG},
      {"replace: no clean copy", ReplaceFile(target_, L"", Md5Text(kNew), Seams()), E_INVALIDARG},
      {"replace: a directory", ReplaceFile(scratch_.Folder(), clean_, Md5Text(kNew), Seams()), kReplaceIsDirectory},
      {"replace: clean copy missing", ReplaceFile(target_, missing, Md5Text(kNew), Seams()),
       HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {"delete: no path", DeleteOrSchedule(L"", Seams()), E_INVALIDARG},
      {"delete: a directory", DeleteOrSchedule(scratch_.Folder(), Seams()), kDeleteIsDirectory},
  };
  for (const Row& row : rows) EXPECT_EQ(row.result, row.expected) << row.what;
  ExpectUntouched();
  // Refusing a directory must not remove it.
  EXPECT_TRUE(Exists(scratch_.Folder()));
}

TEST_F(ReplaceTest, DeleteRemovesPlainAndReadOnlyFilesAndAcceptsAMissingOne) {
  const std::wstring plain = scratch_.Path(L"plain.dat");
  ASSERT_TRUE(test::WriteFileBytes(plain, kOld));
  EXPECT_EQ(DeleteOrSchedule(plain, Seams()), S_OK);
  EXPECT_FALSE(Exists(plain));
  // target_ is read-only and hidden from SetUp, so the delete must clear the attributes itself.
  EXPECT_EQ(DeleteOrSchedule(target_, Seams()), S_OK);  // read-only and hidden
  EXPECT_FALSE(Exists(target_));
  EXPECT_EQ(DeleteOrSchedule(scratch_.Path(L"missing.dat"), Seams()), S_OK);
  EXPECT_TRUE(pending_.Added().empty());
}

TEST_F(ReplaceTest, DeleteEndsTheProgramThatRunsTheFile) {
  const std::wstring image = scratch_.Path(L"other.exe");
  holder_.reset(new test::RunningHolder(image));
  ASSERT_TRUE(holder_->Running());
  EXPECT_EQ(DeleteOrSchedule(image, Seams()), S_OK);
  // Seeded with a nonzero value, so the expected zero can only come from Ended.
  DWORD code = 1;
  EXPECT_TRUE(holder_->Ended(&code));
  EXPECT_EQ(code, 0u);
  EXPECT_FALSE(Exists(image));
  EXPECT_TRUE(pending_.Added().empty());
}

TEST_F(ReplaceTest, DeleteOfAFileHeldWithoutShareDeleteIsScheduled) {
  RezIru::FileHandle hold(CreateFileW(target_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                      nullptr));
  ASSERT_TRUE(hold);
  ASSERT_EQ(DeleteOrSchedule(target_, Seams()), kDeletePending);
  // Neither deleted nor renamed away (a rename needs share-delete too): the file itself is marked.
  EXPECT_EQ(test::ReadFileBytes(target_), kOld);
  using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;
  EXPECT_EQ(pending_.Added(), (Pairs{{test::NtName(target_), L""}}));
  ExpectMoveFlags(files_.calls);
}

class FakeSignature final : public ISignatureTest {
public:
  explicit FakeSignature(bool verdict) : m_verdict(verdict) {}
  bool IsSigned(const std::wstring&) override { return m_verdict; }

private:
  bool m_verdict;
};

// The boot driver's way, which only the i686 build on 32-bit Windows takes (the flag is the seam). The driver is
// a code-less fixture; Wine starts registered boot drivers when a prefix starts, so each row removes it.
TEST_F(ReplaceTest, OnThirtyTwoBitWindowsOnlyASignedDriverTakesTheDeletion) {
  // The file where the boot driver's paths are stored; ReadBootPaths reads it back after each row.
  const std::wstring config = scratch_.Path(L"VlqaFileBootClean.config");
  // A path whose stored form does not fit a record: cut, it would name another file.
  const std::wstring longPath = L"\\\\?\\" + scratch_.Path(std::wstring(240, L'x').c_str());
  ASSERT_TRUE(test::WriteFileBytes(longPath, kOld));
  struct Row {
    const char* what;
    std::wstring path;
    bool signedDriver;
    bool driverTakesIt;
  } rows[] = {
      {"signed driver", target_, true, true},
      {"unsigned driver", target_, false, false},
      {"signed driver, path too long for a record", longPath, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FakeSignature signature(row.signedDriver);
    ReplaceSeams seams = Seams();
    seams.on64BitWindows = false;
    seams.driverSource = test::FixturePath("SYSFILE_DRIVER_6_1_0_5");
    seams.driverSignature = &signature;
    seams.bootCleanConfig = config;
    RezIru::FileHandle hold(CreateFileW(row.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                        nullptr));
    ASSERT_TRUE(hold);

    // Every row ends pending; only whether the driver's paths or the delayed-move list holds the
    // deletion differs.
    EXPECT_EQ(DeleteOrSchedule(row.path, seams), kDeletePending);
    BootPathSet paths;
    ReadBootPaths(config, paths);
    using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;
    if (row.driverTakesIt) {
      std::wstring stored = L"\\??\\" + row.path;
      for (wchar_t& c : stored) c = static_cast<wchar_t>(towlower(c));
      EXPECT_EQ(paths, BootPathSet{stored});
      EXPECT_TRUE(pending_.Added().empty());
    } else {
      EXPECT_TRUE(paths.empty());
      EXPECT_EQ(pending_.Added(), (Pairs{{test::NtName(row.path.substr(row.path[1] == L'\\' ? 4 : 0)), L""}}));
    }
    // The driver is installed exactly when it is signed, even in the row where the path does not
    // fit a record.
    EXPECT_EQ(Exists(BootDriverTarget()), row.signedDriver);
    EXPECT_EQ(test::ReadFileBytes(row.path), kOld);
    hold.reset();
    // Driver, delayed moves and config are removed after each row, so the next row starts without
    // them.
    RemoveBootDriver();
    pending_.Restore();
    DeleteFileW(config.c_str());
  }
  DeleteFileW(longPath.c_str());
}

}  // namespace
}  // namespace sysfile
