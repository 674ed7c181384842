// The publisher's PE version reader on the built fixtures (both toolchains) and on damaged copies of them.
#include "server/publish/pe_version.h"
#include "server/publish/tests/tool_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace tessaro::publish {
namespace {

// Root of the built sets, laid out as <os-language-sp-arch>/<update>/<branch>/<path below the
// Windows folder>.
const std::string kSets = TESSARO_SYSFILE_SETS;

PeVersionStatus Read(const std::string& bytes, PeVersion& version)
{
    // ReadPeVersion takes a byte pointer and length; this passes the string's bytes without
    // copying them.
    return ReadPeVersion(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), version);
}

// Reads 4 bytes at offset in host order, which matches the PE format's little-endian fields on a
// little-endian host; offset + 4 must not pass the end.
uint32_t Le32(const std::string& bytes, size_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// versionMs and versionLs each pack two 16-bit parts high first: 8 << 16 | 0 with 6001 << 16 |
// 18702 reads as 8.0.6001.18702. Machine 0x8664 is x86-64 and 0x14c is i386 in the PE format.
TEST(PeVersion, ReadsTheFixedVersionOfBothToolchainsImages)
{
    const struct {
        const char* path;
        uint16_t machine;
        uint32_t ms, ls;
    } cases[] = {
        {"xp-chs-sp3-x64/default/gdr/system32/wininet.dll", 0x8664, 8 << 16 | 0, 6001 << 16 | 18702},
        {"xp-chs-sp3-x86/kb2618444/qfe/system32/wininet.dll", 0x14c, 8 << 16 | 0, 6001 << 16 | 23259},
        {"win7-enu-sp1-x64/default/gdr/explorer.exe", 0x8664, 6 << 16 | 1, 7601 << 16 | 17514},
        {"xp-chs-sp3-x86/default/gdr/system32/drivers/netbios.sys", 0x14c, 5 << 16 | 1, 2600 << 16 | 5512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string bytes = ReadFile(kSets + "/" + c.path);
        ASSERT_FALSE(bytes.empty());
        PeVersion version;
        ASSERT_EQ(Read(bytes, version), PeVersionStatus::kOk);
        EXPECT_EQ(version.machine, c.machine);
        EXPECT_EQ(version.versionMs, c.ms);
        EXPECT_EQ(version.versionLs, c.ls);
    }
}

TEST(PeVersion, DamagedImages)
{
    const auto patchAt = [](std::string& bytes, const std::string& find, const std::string& with) {
        const size_t at = bytes.find(find);
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at, with.size(), with);
    };
    // The optional header's resource directory entry (data directory 2).
    const auto resourceEntry = [](const std::string& bytes) {
        // e_lfanew at 0x3c gives the PE signature; 4 signature bytes and the 20-byte file header
        // come before the optional header.
        const size_t optional = Le32(bytes, 0x3c) + 24;
        // Magic bytes 0b 02 mark PE32+, whose data directories start 112 bytes in, against 96 for
        // PE32; each entry is 8 bytes, so entry 2 lies 16 bytes further on.
        return optional + (bytes[optional] == 0x0b && bytes[optional + 1] == 0x02 ? 112 : 96) + 16;
    };
    const struct {
        const char* name;
        std::function<void(std::string&)> damage;
        PeVersionStatus expected;
    } cases[] = {
        {"no MZ", [](std::string& b) { b[0] = 'Z'; }, PeVersionStatus::kNotPe},
        {"e_lfanew past the end", [](std::string& b) { b.replace(0x3c, 4, "\xff\xff\xff\x7f", 4); },
         PeVersionStatus::kNotPe},
        {"ARM machine", [](std::string& b) { b.replace(Le32(b, 0x3c) + 4, 2, "\xc4\x01", 2); },
         PeVersionStatus::kNotPe},
        {"optional header magic", [](std::string& b) { b[Le32(b, 0x3c) + 24] = 0x07; }, PeVersionStatus::kNotPe},
        {"section table beyond the file",
         [](std::string& b) { b.replace(Le32(b, 0x3c) + 6, 2, "\xff\xff", 2); }, PeVersionStatus::kNotPe},
        {"no resource directory",
         [&](std::string& b) { b.replace(resourceEntry(b), 8, std::string(8, '\0')); },
         PeVersionStatus::kNoVersionResource},
        {"resource tree outside every section",
         [&](std::string& b) { b.replace(resourceEntry(b), 4, "\x00\x00\x00\x70", 4); },
         PeVersionStatus::kNoVersionResource},
        {"wrong block key", [&](std::string& b) { patchAt(b, std::string("V\0S\0_\0V", 7), std::string("X", 1)); },
         PeVersionStatus::kNoFixedVersion},
        {"fixed info signature", [&](std::string& b) { patchAt(b, "\xbd\x04\xef\xfe", "\xbd\x04\xef\xff"); },
         PeVersionStatus::kNoFixedVersion},
    };
    // Every damage is applied to a copy of an x64 image and of an x86 image, so both optional
    // header layouts are covered.
    const std::string good = ReadFile(kSets + "/xp-chs-sp3-x64/default/gdr/system32/dsound.dll");
    const std::string good86 = ReadFile(kSets + "/xp-chs-sp3-x86/default/gdr/system32/dsound.dll");
    for (const auto& c : cases) {
        for (const std::string* image : {&good, &good86}) {
            SCOPED_TRACE(std::string(c.name) + (image == &good ? " x64" : " x86"));
            std::string bytes = *image;
            c.damage(bytes);
            PeVersion version;
            EXPECT_EQ(Read(bytes, version), c.expected);
        }
    }
}

// Every cut of an image: never a read outside the bytes (the sanitizers watch), and a version only once the
// whole version block is there.
TEST(PeVersion, EveryTruncation)
{
    const std::string bytes = ReadFile(kSets + "/win7-enu-sp1-x64/default/gdr/system32/urlmon.dll");
    // The first match of VS_FIXEDFILEINFO's signature; its file version fields end 16 bytes after
    // it.
    const size_t fixed = bytes.find("\xbd\x04\xef\xfe");
    ASSERT_NE(fixed, std::string::npos);
    for (size_t length = 0; length <= bytes.size(); ++length) {
        const std::string cut = bytes.substr(0, length);
        PeVersion version;
        const PeVersionStatus status = Read(cut, version);
        // A cut before the end of the file version must fail; cuts between that point and the full
        // length may go either way, since only out-of-range reads and the full image's success are
        // checked.
        if (length < fixed + 16) {
            EXPECT_NE(status, PeVersionStatus::kOk) << length;
        } else if (length == bytes.size()) {
            EXPECT_EQ(status, PeVersionStatus::kOk);
        }
    }
}

} // namespace
} // namespace tessaro::publish
