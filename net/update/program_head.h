// Whether the head of the program file on the download server means a newer program for this build.
// The download server holds one file per build; the client reads only its first 512 bytes and compares them with
// its own. An answer that is not the head of a program of the running build (an error page served with 200, a
// cut-off answer, the other build's file) is never an update: otherwise every start would offer a "newer"
// program that is none. Portable: no Windows header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/update/content_paths.h"

namespace RezIru {

// How many bytes of each program are compared.
constexpr size_t kProgramHeadLength = 512;

// The PE file header's Machine of each build: 0x14C (i686), 0x8664 (x86-64).
uint16_t PeMachineOf(BuildArch arch);

// The Machine of a PE image whose first `length` bytes are at `head`, when "MZ", e_lfanew, "PE\0\0" and the
// Machine field all lie within them; else 0.
uint16_t PeMachineInBytes(const unsigned char* head, size_t length);

// True when served (servedLength bytes as they came) is exactly kProgramHeadLength bytes long, starts with "MZ",
// its e_lfanew points to "PE\0\0" and a Machine field lying wholly within those bytes, that Machine is arch's,
// and the bytes differ from running (runningLength bytes, the running program's head, which must be
// kProgramHeadLength long too). Anything else is no update.
bool IsNewerProgramHead(const unsigned char* served, size_t servedLength, const unsigned char* running,
                        size_t runningLength, BuildArch arch);

}  // namespace RezIru
