/*
 * Reads the head of a file and takes the PE machine field from it with RezIru::PeMachineInBytes,
 * accepting only i386 and AMD64. CheckPeMachine adds a comparison with the machine a build
 * expects.
 */
#include "server/publish/pe_machine.h"

#include "net/update/program_head.h"
#include "server/publish/staged_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace tessaro::publish {
namespace {

// How far into the file the PE header may start (e_lfanew): real images keep it within the first page.
constexpr size_t kMaxLfanew = 64 * 1024;
// The four-byte "PE\0\0" signature plus the two-byte machine field after it.
constexpr size_t kPeSignatureAndMachine = 6;

} // namespace

const char* MachineName(uint16_t machine)
{
    return machine == kMachineI386 ? "i686 (x86)" : machine == kMachineAmd64 ? "x86-64" : "unknown";
}

bool ReadPeMachine(const std::string& path, uint16_t& machine, std::string& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = ErrnoText("cannot read " + path);
        return false;
    }
    // One read of up to the largest accepted e_lfanew plus those six bytes. A shorter file gives
    // fewer bytes, and only those are passed on.
    std::vector<unsigned char> head(kMaxLfanew + kPeSignatureAndMachine);
    const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
    ::close(fd);
    // A failed or empty read gives 0, which is refused like any other unknown machine.
    const uint16_t found = got > 0 ? RezIru::PeMachineInBytes(head.data(), static_cast<size_t>(got)) : 0;
    if (found != kMachineI386 && found != kMachineAmd64) {
        error = path + ": not a Windows program or DLL for x86 or x86-64";
        return false;
    }
    machine = found;
    return true;
}
bool CheckPeMachine(const std::string& path, uint16_t machine, std::string& error)
{
    uint16_t found = 0;
    if (!ReadPeMachine(path, found, error))
        return false;
    if (found != machine) {
        error = path + ": built for " + MachineName(found) + ", not " + MachineName(machine);
        return false;
    }
    return true;
}

} // namespace tessaro::publish
