// Whether a file on disk carries a valid Authenticode or catalog signature: the test that lets a signed system
// file of an accepted version stay. An interface, so that the fetch can be checked where the platform gives no
// real verdict (Wine has no catalogs and no signed system files).
#pragma once

#include <string>

namespace sysfile {

class ISignatureTest {
public:
  virtual bool IsSigned(const std::wstring& path) = 0;

protected:
  ~ISignatureTest() = default;
};

// The system's own through WINTRUST.DLL (loaded from the system folder once per process): the file's embedded
// signature, verified without user interface or revocation checks; otherwise its hash in any system catalog.
// False when the library or one of its six functions is missing.
ISignatureTest& SystemSignatureTest();

}  // namespace sysfile
