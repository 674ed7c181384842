// The update decision on program heads built here byte by byte: only a whole head of a program of the running
// build that differs from the running one is an update.
#include "net/update/program_head.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace RezIru {
namespace {

// A 512-byte program head: "MZ", e_lfanew at 0x3C, "PE\0\0", Machine, then a link time stamp.
std::string Head(uint16_t machine, uint32_t peOffset = 0x80, uint32_t timeStamp = 0x5F000000) {
  // The head starts as all zero bytes at its full length, so every field that is not set below
  // reads as zero.
  std::string head(kProgramHeadLength, '\0');
  head[0] = 'M';
  head[1] = 'Z';
  // e_lfanew is written little-endian. For example, 0x80 becomes the bytes 80 00 00 00 at 0x3C
  // through 0x3F.
  for (int i = 0; i < 4; ++i) head[0x3C + i] = static_cast<char>(peOffset >> (8 * i));
  auto put = [&](size_t at, const std::string& bytes) {
    // Writes are clipped at the head's end. A PE offset near or past the end leaves a header that
    // is cut short or missing, and that is how the rows about byte 512 are built.
    for (size_t i = 0; i < bytes.size() && at + i < head.size(); ++i) head[at + i] = bytes[i];
  };
  put(peOffset, std::string("PE\0\0", 4));
  put(peOffset + 4, std::string{static_cast<char>(machine & 0xFF), static_cast<char>(machine >> 8)});
  // TimeDateStamp follows Machine and NumberOfSections.
  std::string stamp(4, '\0');
  for (int i = 0; i < 4; ++i) stamp[i] = static_cast<char>(timeStamp >> (8 * i));
  put(peOffset + 8, stamp);
  return head;
}

// This adapts strings to the pointer-and-length form that IsNewerProgramHead takes, for both
// heads.
bool Newer(const std::string& served, const std::string& running, BuildArch arch) {
  return IsNewerProgramHead(reinterpret_cast<const unsigned char*>(served.data()), served.size(),
                            reinterpret_cast<const unsigned char*>(running.data()), running.size(), arch);
}

// This overwrites in place and keeps the length, so a patched head stays whole.
std::string Patched(std::string bytes, size_t at, const std::string& with) {
  bytes.replace(at, with.size(), with);
  return bytes;
}

TEST(ProgramHead, MachinesOfTheBuilds) {
  EXPECT_EQ(PeMachineOf(BuildArch::kX86), 0x14C);
  EXPECT_EQ(PeMachineOf(BuildArch::kX64), 0x8664);
}

TEST(ProgramHead, OnlyAWholeHeadOfThisBuildThatDiffersIsNewer) {
  // The 53-character page is padded to the full head length, so only its content can make it fail
  // the check, never its size.
  const std::string html =
      "<html><head><title>404 Not Found</title></head><body>" + std::string(kProgramHeadLength - 53, ' ');
  struct Row {
    const char* name;
    BuildArch arch;
    std::string served;
    bool newer;
  } rows[] = {
      {"x64: another link time stamp", BuildArch::kX64, Head(0x8664, 0x80, 0x60000000), true},
      {"i686: another link time stamp", BuildArch::kX86, Head(0x14C, 0x80, 0x60000000), true},
      {"x64 build, i686 program", BuildArch::kX64, Head(0x14C, 0x80, 0x60000000), false},
      {"i686 build, x64 program", BuildArch::kX86, Head(0x8664, 0x80, 0x60000000), false},
      {"another machine altogether (ARM64)", BuildArch::kX64, Head(0xAA64, 0x80, 0x60000000), false},
      {"equal heads", BuildArch::kX64, Head(0x8664), false},
      {"511 bytes", BuildArch::kX64, Head(0x8664, 0x80, 0x60000000).substr(0, 511), false},
      {"100 bytes", BuildArch::kX64, Head(0x8664, 0x40, 0x60000000).substr(0, 100), false},
      {"nothing", BuildArch::kX64, std::string(), false},
      {"HTML page", BuildArch::kX64, html, false},
      {"no MZ", BuildArch::kX64, Patched(Head(0x8664, 0x80, 0x60000000), 0, "ZM"), false},
      {"bad PE signature", BuildArch::kX64, Patched(Head(0x8664, 0x80, 0x60000000), 0x80, std::string("PE\0\1", 4)),
       false},
      {"NE signature", BuildArch::kX64, Patched(Head(0x8664, 0x80, 0x60000000), 0x80, "NE"), false},
      // The PE header must lie wholly within the 512 bytes: signature and Machine end exactly at the last byte.
      {"PE header ends at byte 512", BuildArch::kX64, Head(0x8664, 506, 0x60000000), true},
      {"Machine cut by byte 512", BuildArch::kX64, Head(0x8664, 507, 0x60000000), false},
      {"signature cut by byte 512", BuildArch::kX64, Head(0x8664, 510, 0x60000000), false},
      {"PE header at 512", BuildArch::kX64, Head(0x8664, 512, 0x60000000), false},
      {"PE header far past 512", BuildArch::kX64, Head(0x8664, 0x10000, 0x60000000), false},
      // An offset near 2^32 must not wrap around to a place inside the head.
      {"e_lfanew 0xFFFFFFFF", BuildArch::kX64, Head(0x8664, 0xFFFFFFFF, 0x60000000), false},
      {"e_lfanew 0xFFFFFFFC", BuildArch::kX64, Head(0x8664, 0xFFFFFFFC, 0x60000000), false},
  };
  for (const Row& row : rows) {
    // The running head uses the default time stamp, so the rows built with 0x60000000 differ from
    // it, while the equal-heads row matches it byte for byte.
    const std::string running = Head(PeMachineOf(row.arch));
    EXPECT_EQ(Newer(row.served, running, row.arch), row.newer) << row.name;
  }
}

TEST(ProgramHead, ADifferenceAnywhereInTheHeadCounts) {
  const std::string running = Head(0x8664);
  // The flipped bytes lie outside the MZ, e_lfanew, signature, Machine and time stamp fields, up
  // to the last byte, 511. Any difference at all must count as newer.
  for (size_t at : {size_t{2}, size_t{0x40}, size_t{0x90}, kProgramHeadLength - 1}) {
    std::string served = running;
    served[at] = static_cast<char>(served[at] ^ 0x01);
    EXPECT_TRUE(Newer(served, running, BuildArch::kX64)) << at;
  }
}

TEST(ProgramHead, TheRunningHeadMustBeWholeToo) {
  const std::string served = Head(0x8664, 0x80, 0x60000000);
  const std::string running = Head(0x8664);
  // A cut-short or empty running head gives false even when the served head is whole and differs.
  EXPECT_FALSE(Newer(served, running.substr(0, 511), BuildArch::kX64));
  EXPECT_FALSE(Newer(served, std::string(), BuildArch::kX64));
  // A null served pointer gives false even with a full length given.
  EXPECT_FALSE(IsNewerProgramHead(nullptr, kProgramHeadLength, reinterpret_cast<const unsigned char*>(running.data()),
                                  running.size(), BuildArch::kX64));
}

}  // namespace
}  // namespace RezIru
