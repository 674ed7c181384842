// Fuzzes the publisher's PE version reader: no crash and no read outside the input (the sanitizers), and a
// found version only with a machine the reader accepts.
#include "server/publish/pe_version.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tessaro::publish;
    PeVersion version;
    const PeVersionStatus status = ReadPeVersion(data, size, version);
    if (status != PeVersionStatus::kNotPe && version.machine != 0x14c && version.machine != 0x8664)
        std::abort();
    if (PeVersionStatusText(status)[0] == '?')
        std::abort();
    return 0;
}
