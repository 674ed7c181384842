// The built-in known-version table.
#include "sysfile/known_versions.h"

namespace sysfile {
namespace {

// Static rows of string literals, so the pointers the table hands out stay valid for the whole
// run.
const KnownVersionRow kRows[] = {
    {L"0501.0300.2052", L"dsound.dll", L"5.3.2600.5512 (xpsp.080413-0845)"},
    {L"0501.0300.2052", L"kernel32.dll", L"5.1.2600.5512 (xpsp.080413-2111)"},
    {L"0601.0000.0000", L"urlmon.dll", L"8.00.7600.16385 (win7_rtm.090713-1255)"},
    {L"0600.0000.0000", L"olepro32.dll", L"6.0.6000.16386"},
};

}  // namespace

// The count comes from the array's size, so a row added to kRows needs no other change.
KnownVersionTable KnownVersions() { return {kRows, sizeof kRows / sizeof kRows[0]}; }

}  // namespace sysfile
