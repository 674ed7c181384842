/*
 * Reads one system set folder into a SystemSet. set.txt gives the system's version, service pack,
 * language, architecture and browser, and every other regular file below <update>/<branch>/
 * becomes a SetFile. ReadSystemSet parses set.txt first with ParseSetText, because ReadSetFile
 * needs the set's architecture. It then walks the folder, refusing links and special files, sorts
 * the paths, checks each update, branch and path, and reads each file's PE version and MD5 through
 * ReadSetFile. The first failure ends the read with a message that names the file or the line.
 */
#include "server/publish/system_set.h"

#include "server/publish/ascii_text.h"
#include "server/publish/pe_version.h"
#include "server/publish/staged_file.h"
#include "support/digest/md5.h"
#include "support/trust/folder_manifest.h"
#include "sysfile/inventory.h"
#include "sysfile/version_order.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace tessaro::publish {
namespace {

namespace fs = std::filesystem;

// set.txt holds five short lines; anything longer is refused before parsing.
constexpr size_t kMaxSetText = 4096;
constexpr size_t kMaxFileLength = size_t{1} << 30; // system files are a few MiB; a bound keeps memory in hand
constexpr char kSetText[] = "set.txt";
constexpr char kVersionsText[] = "versions.txt"; // the survey's notes for the known-version table; not published

// A decimal number without sign, at most `max`.
bool ParseNumber(const std::string& text, uint32_t max, uint32_t& value)
{
    // At most nine digits keeps stoul within uint32_t, so it cannot throw; "1234567890" is refused
    // by length. A value over max is still stored in `value` before false is returned.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = static_cast<uint32_t>(std::stoul(text));
    return value <= max;
}

bool ParseSetText(const std::string& path, const std::string& text, SystemSet& set, std::string& error)
{
    std::map<std::string, std::string> values;
    size_t start = 0;
    size_t line = 0;
    // Every line, the last one included, must end with LF. An empty text gives no values and fails
    // the count below.
    while (start < text.size()) {
        ++line;
        const size_t end = text.find('\n', start);
        const std::string where = path + " line " + std::to_string(line) + ": ";
        if (end == std::string::npos) {
            error = where + "every line ends with LF";
            return false;
        }
        const std::string entry = text.substr(start, end - start);
        start = end + 1;
        const size_t equals = entry.find('=');
        // Taking key before the npos check is harmless: substr(0, npos) is the whole line, and the
        // condition refuses it anyway.
        const std::string key = entry.substr(0, equals);
        if (equals == std::string::npos ||
            (key != "version" && key != "sp" && key != "language" && key != "arch" && key != "browser")) {
            error = where + "not one of version=, sp=, language=, arch=, browser=";
            return false;
        }
        if (!values.emplace(key, entry.substr(equals + 1)).second) {
            error = where + key + " given twice";
            return false;
        }
    }
    // Only five keys are accepted, each at most once, so five values means every key was given.
    if (values.size() != 5) {
        error = path + ": needs version=, sp=, language=, arch= and browser=, each once";
        return false;
    }
    const std::string& version = values["version"];
    // version splits at its first dot: "5.1" gives major 5 and minor 1, while "5.1.2" fails
    // because "1.2" is not a number.
    const size_t dot = version.find('.');
    uint32_t language = 0;
    if (dot == std::string::npos || !ParseNumber(version.substr(0, dot), 99, set.facts.major) ||
        !ParseNumber(version.substr(dot + 1), 99, set.facts.minor)) {
        error = path + ": version is major.minor (\"5.1\")";
        return false;
    }
    if (!ParseNumber(values["sp"], 99, set.facts.servicePackMajor) ||
        !ParseNumber(values["language"], 0xffff, language) || !ParseNumber(values["browser"], 9999, set.browser)) {
        error = path + ": sp, language and browser are decimal numbers (sp=3, language=2052, browser=800)";
        return false;
    }
    set.facts.uiLanguage = static_cast<uint16_t>(language);
    const std::string& arch = values["arch"];
    if (arch != "x86" && arch != "x64") {
        error = path + ": arch is x86 or x64";
        return false;
    }
    // The facts follow from arch: an x64 set describes a 64-bit system that is not x86. The
    // folders are fixed because set.txt does not give them.
    set.x64 = arch == "x64";
    set.facts.processorX86 = !set.x64;
    set.facts.os64 = set.x64;
    set.facts.windowsFolder = L"C:\\WINDOWS";
    set.facts.systemFolder = L"C:\\WINDOWS\\system32";

    // An empty component would match every system: each must name one.
    set.os = NarrowAscii(sysfile::OsName(set.facts.major, set.facts.minor));
    set.language = NarrowAscii(sysfile::LanguageName(set.facts.uiLanguage));
    set.sp = NarrowAscii(sysfile::ServicePackName(set.facts.servicePackMajor));
    if (set.os.empty()) {
        error = path + ": version " + version + " is none of xp (5.1), 2003 (5.2), vista (6.0), win7 (6.1)";
        return false;
    }
    if (set.language.empty()) {
        error = path + ": language " + values["language"] + " is none of chs (2052), enu (1033)";
        return false;
    }
    // Checked on the number, not the name: an sp above 3 is refused whatever ServicePackName
    // gives.
    if (set.facts.servicePackMajor > 3) {
        error = path + ": sp " + values["sp"] + " is none of sp0-sp3";
        return false;
    }
    return true;
}

bool ReadSetFile(const std::string& source, const SystemSet& set, SetFile& file, std::string& error)
{
    std::string bytes;
    if (!ReadWholeFile(source, kMaxFileLength, bytes, error))
        return false;
    PeVersion version;
    const PeVersionStatus status =
        ReadPeVersion(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), version);
    if (status != PeVersionStatus::kOk) {
        error = source + ": " + PeVersionStatusText(status) + "; a system set holds Windows images with a version";
        return false;
    }
    // 0x14c and 0x8664 are the only machines ReadPeVersion accepts, so the two-way message below
    // covers every mismatch.
    const uint16_t wanted = set.x64 ? 0x8664 : 0x14c;
    if (version.machine != wanted) {
        error = source + ": built for " + (version.machine == 0x14c ? "x86" : "x64") + "; the set is " +
                (set.x64 ? "x64" : "x86");
        return false;
    }
    // The MD5 of the whole file, which names the copy in sys3_common and in the clean folders.
    file.md5 = RezIru::Md5Hex(RezIru::Md5Of(bytes.data(), bytes.size()));
    file.version = NarrowAscii(sysfile::FixedVersionText(version.versionMs, version.versionLs));
    return true;
}

} // namespace

bool ReadSystemSet(const std::string& folder, SystemSet& set, std::string& error)
{
    // Reset first, so nothing from the caller's earlier value carries into this set.
    set = SystemSet{};
    set.folder = folder;
    const std::string setText = folder + "/" + kSetText;
    std::string text;
    if (!ReadWholeFile(setText, kMaxSetText, text, error) || !ParseSetText(setText, text, set, error))
        return false;

    std::vector<std::string> sources;
    std::error_code ec;
    // recursive_directory_iterator does not follow links to folders by default. The loop stops at
    // the first error from construction, increment or symlink_status, and ec is checked after the
    // loop.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string relative = fs::relative(it->path(), folder).generic_string();
        const fs::file_status status = it->symlink_status(ec);
        if (ec)
            break;
        // Only the top-level set.txt and versions.txt are skipped; files with those names deeper
        // down are set files.
        if (it.depth() == 0 && (relative == kSetText || relative == kVersionsText))
            continue;
        // symlink_status does not follow links, so a link shows up here as a link and not as its
        // target.
        if (fs::is_symlink(status)) {
            error = it->path().string() + ": a symbolic link; a set holds files and folders only";
            return false;
        }
        if (fs::is_directory(status))
            continue;
        if (!fs::is_regular_file(status)) {
            error = it->path().string() + ": not a regular file";
            return false;
        }
        sources.push_back(relative);
    }
    if (ec) {
        error = folder + ": " + ec.message();
        return false;
    }
    // Sorted, so files are checked and added in the same order on every run.
    std::sort(sources.begin(), sources.end());

    std::map<std::string, std::string> folderOfName; // lower-case name -> its folder below the Windows folder
    for (const std::string& relative : sources) {
        const std::string source = folder + "/" + relative;
        SetFile file;
        file.source = source;
        const size_t first = relative.find('/');
        // "default/gdr/system32/Kernel32.dll" gives update "default", branch "gdr", path
        // "system32/kernel32.dll" and name "kernel32.dll". "default/x.dll" has no second '/' and
        // is refused.
        const size_t second = first == std::string::npos ? first : relative.find('/', first + 1);
        if (second == std::string::npos) {
            error = source + ": not under <update>/<branch>/";
            return false;
        }
        file.update = relative.substr(0, first);
        file.branch = relative.substr(first + 1, second - first - 1);
        file.path = LowerAscii(relative.substr(second + 1));
        // When the path has no '/', rfind gives npos, and npos + 1 wraps to 0, so the name is the
        // whole path.
        file.name = file.path.substr(file.path.rfind('/') + 1);
        if (!sysfile::IsUpdateName(WidenAscii(file.update))) {
            error = source + ": update \"" + file.update +
                    "\" is neither \"default\" nor a lower-case name of letters, digits, '_' and '-'";
            return false;
        }
        if (!sysfile::IsBranchName(WidenAscii(file.branch))) {
            error = source + ": branch \"" + file.branch + "\" is none of gdr, rtm, qfe, ldr";
            return false;
        }
        if (RezIru::CheckFolderManifestName(file.path) != RezIru::FolderManifestError::kNone) {
            error = source + ": the path below the Windows folder must be names of [A-Za-z0-9._-]";
            return false;
        }
        // The lookup asks by name alone: one name in two folders could not be told apart.
        const std::string where = file.path.substr(0, file.path.size() - file.name.size());
        // Keyed by the lower-case name across every update and branch of the set.
        const auto [known, inserted] = folderOfName.emplace(file.name, where);
        if (!inserted && known->second != where) {
            error = source + ": " + file.name + " lies in two folders of the set (/" + known->second + " and /" +
                    where + "); the lookup knows only the name";
            return false;
        }
        // Comes after the path checks because it reads up to kMaxFileLength bytes into memory.
        if (!ReadSetFile(source, set, file, error))
            return false;
        set.files.push_back(std::move(file));
    }
    return true;
}

} // namespace tessaro::publish
