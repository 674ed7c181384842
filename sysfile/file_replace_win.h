// Replacing a file that a process holds or Windows File Protection guards, and deleting one now or at the next
// start of Windows: the sibling stage, the recycle folder, the boot driver or the delayed move.
#pragma once

#include <windows.h>

#include <string>

#include "sysfile/file_operations_win.h"
#include "sysfile/signature_test_win.h"

namespace sysfile {

constexpr HRESULT kDeletePending = static_cast<HRESULT>(0x60050601);   // deletion at the next start
constexpr HRESULT kReplacePending = static_cast<HRESULT>(0x60050602);  // replacement completes at the next start
constexpr HRESULT kReplaceIsDirectory = static_cast<HRESULT>(0xA0012101);
constexpr HRESULT kDeleteIsDirectory = static_cast<HRESULT>(0xA0012004);
// The staged copy does not have the expected MD5: nothing was placed and the stage is gone.
constexpr HRESULT kStageNotVerified = CRYPT_E_HASH_VALUE;

// What the machinery asks of the system, so that tests can inject failures and take the other branch.
struct ReplaceSeams {
  IFileOperations* files = &SystemFileOperations();
  // Whether Windows is 64-bit: the driver is used only on 32-bit Windows (the x86-64 build: always true).
  bool on64BitWindows = true;  // the product's value: ProductReplaceSeams()
  std::wstring driverSource;   // BootDriverSource()
  ISignatureTest* driverSignature = nullptr;  // SystemSignatureTest()
  std::wstring bootCleanConfig;  // BootConfigPath(kBootCleanConfig)
};
ReplaceSeams ProductReplaceSeams();

// "<root of path's volume>VlqaRecycle", created hidden when missing; empty when it cannot be made or is a
// reparse point (then the rename-away step is skipped).
std::wstring RecycleFolder(const std::wstring& path, const ReplaceSeams& seams);
// "<recycle folder>\<file name cut to 16><32 lower-case hex digits of a new GUID>".
std::wstring RecycleName(const std::wstring& recycleFolder, const std::wstring& path);
// "<path cut to 220 characters, the file-name part only>.<32 hex digits of the MD5 of the path's UTF-16LE
// text>": in the target's folder.
std::wstring StageName(const std::wstring& path);

// Replaces target with the bytes of cleanCopy, which must have MD5 expectedMd5 (32 lower-case hex digits)
// when it is staged: 0, kReplacePending, kReplaceIsDirectory, E_INVALIDARG, or a failure with the target's
// bytes and attributes as they were.
HRESULT ReplaceFile(const std::wstring& target, const std::wstring& cleanCopy, const std::string& expectedMd5,
                    const ReplaceSeams& seams);
// 0, kDeletePending, kDeleteIsDirectory, E_INVALIDARG or a failure.
HRESULT DeleteOrSchedule(const std::wstring& path, const ReplaceSeams& seams);

}  // namespace sysfile
