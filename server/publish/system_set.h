// A system set as publish-content sysfiles reads it: one folder holding set.txt (which Windows it was taken from)
// and the clean files under <update>/<branch>/<path below the Windows folder>. Every rule is checked here, before
// anything is written: a refusal names the file and the rule.
#pragma once

#include "sysfile/system_facts.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessaro::publish {

struct SetFile {
    std::string source;   // the local file
    std::string update;   // "default", "kb2618444", "package_for_kb2618444"
    std::string branch;   // gdr rtm qfe ldr
    std::string path;     // below the Windows folder, '/'-separated, lower case: "system32/wininet.dll"
    std::string name;     // its last component
    std::string md5;      // lower-case hex
    std::string version;  // the fixed file version, "%d.%d.%d.%d"
};

struct SystemSet {
    std::string folder;
    sysfile::SystemFacts facts;  // what set.txt says; Windows folder "C:\WINDOWS"
    bool x64 = false;
    uint32_t browser = 0;
    std::string os, language, sp;  // "xp" "chs" "sp3"
    std::vector<SetFile> files;    // sorted by update, branch, path
};

// Reads set.txt and every file of `folder` (each a PE image for the set's architecture with a fixed version).
bool ReadSystemSet(const std::string& folder, SystemSet& set, std::string& error);

} // namespace tessaro::publish
