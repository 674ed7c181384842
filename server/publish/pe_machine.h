// The machine a Windows program or DLL is built for, from its PE header: a build's files are published only to
// the paths of that build (an x64 DLL loaded by the i686 program fails with error 193).
#pragma once

#include <cstdint>
#include <string>

namespace tessaro::publish {

constexpr uint16_t kMachineI386 = 0x014c;
constexpr uint16_t kMachineAmd64 = 0x8664;

// kMachineI386 or kMachineAmd64 into `machine`; refuses files that are not PE images of either.
bool ReadPeMachine(const std::string& path, uint16_t& machine, std::string& error);

// Refuses with a message naming the file when it is not a PE image for `machine`.
bool CheckPeMachine(const std::string& path, uint16_t machine, std::string& error);

const char* MachineName(uint16_t machine);

} // namespace tessaro::publish
