#include "server/publish/pe_machine.h"

#include "server/publish/staged_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace tessaro::publish {
namespace {

// The MS-DOS header holds the PE header's offset at 0x3c; the PE signature is followed by the machine field.
constexpr size_t kLfanewOffset = 0x3c;
constexpr uint32_t kMaxLfanew = 64 * 1024;

uint32_t Le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

bool ReadAt(int fd, off_t offset, unsigned char* bytes, size_t length)
{
    return ::pread(fd, bytes, length, offset) == static_cast<ssize_t>(length);
}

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
    unsigned char dos[kLfanewOffset + 4];
    unsigned char pe[6];
    const bool read = ReadAt(fd, 0, dos, sizeof dos) && dos[0] == 'M' && dos[1] == 'Z' &&
                      Le32(dos + kLfanewOffset) <= kMaxLfanew &&
                      ReadAt(fd, static_cast<off_t>(Le32(dos + kLfanewOffset)), pe, sizeof pe) &&
                      pe[0] == 'P' && pe[1] == 'E' && pe[2] == 0 && pe[3] == 0;
    ::close(fd);
    const uint16_t found = read ? static_cast<uint16_t>(pe[4] | pe[5] << 8) : 0;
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
