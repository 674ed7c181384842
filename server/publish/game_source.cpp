/*
 * Reads the game description into versions and files, and refuses the whole text at the first line
 * that breaks a rule. ParseGameSource cuts the text at each LF and passes every numbered line to
 * one Parser. The Parser keeps the version ids and list folders seen over the whole text, and the
 * paths seen since the last version line. A version line opens a new GameVersion and a file line
 * appends to the last one. Each path goes through CheckGamePath, whose last test is the client's
 * own list-path check.
 */
#include "server/publish/game_source.h"

#include "config_fix/game_lists.h"

#include <map>
#include <set>

namespace tessaro::publish {
namespace {

constexpr uint64_t kMaxFileSize = 0x7fffffff; // the lists' "fileszie" is read as a signed 32-bit number

// Folds only A to Z, one byte at a time, so case-blind comparisons do not depend on the locale:
// "CrFile" becomes "crfile".
std::string Lower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool IsNameText(const std::string& text)
{
    // Empty, "." and ".." are refused before the character test, because a name of dots alone
    // would pass it.
    if (text.empty() || text == "." || text == "..")
        return false;
    for (char c : text) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            return false;
    }
    return true;
}

bool IsDeviceName(const std::string& component)
{
    static const std::set<std::string> devices = {
        "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5",   "com6",    "com7",
        "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7",   "lpt8",    "lpt9",
        "conin$", "conout$"};
    // Only the part before the first '.' is compared, ignoring case: "Con.txt" and "LPT1.dll"
    // count as devices, but "console.txt" does not.
    return devices.count(Lower(component.substr(0, component.find('.')))) != 0;
}

// Splits at runs of spaces: the first `count - 1` fields, then the rest of the line as the last one.
std::vector<std::string> Fields(const std::string& line, size_t count)
{
    std::vector<std::string> fields;
    size_t at = 0;
    // With count 4, "file 100 s1 \bin\a b.dll" gives "file", "100", "s1" and "\bin\a b.dll". A
    // line with too few fields returns a shorter vector, which the callers refuse by its size.
    while (fields.size() + 1 < count) {
        at = line.find_first_not_of(' ', at);
        if (at == std::string::npos)
            return fields;
        const size_t end = line.find(' ', at);
        fields.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
        if (at == std::string::npos)
            return fields;
    }
    at = line.find_first_not_of(' ', at);
    if (at != std::string::npos)
        fields.push_back(line.substr(at));
    return fields;
}

bool ParseDecimal(const std::string& text, uint64_t limit, uint64_t& value)
{
    // At most ten digits and no leading zero, so stoull cannot overflow and each number has one
    // spelling. "4294967296" passes the digit test but is refused by the limit 0xffffffff.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos ||
        (text.size() > 1 && text[0] == '0'))
        return false;
    value = std::stoull(text);
    return value <= limit;
}

class Parser {
public:
    bool Line(size_t number, const std::string& line, std::vector<GameVersion>& versions, std::string& error)
    {
        error_ = &error;
        number_ = number;
        for (unsigned char c : line) {
            if (c >= 0x80)
                return Refuse("not ASCII");
            // Tab and CR count as control characters here, so CRLF files and tab separators are
            // refused.
            if (c < 0x20 || c == 0x7f)
                return Refuse("a control character (LF line ends, spaces between fields)");
        }
        if (line.empty() || line[0] == '#')
            return true;
        // The keyword ends at the first space. A bare "version" with nothing after it matches
        // here, then fails the field count.
        const std::string keyword = line.substr(0, line.find(' '));
        if (keyword == "version")
            return Version(Fields(line, 4), versions);
        if (keyword == "file")
            return File(Fields(line, 4), versions);
        return Refuse("neither \"version\" nor \"file\"");
    }

private:
    bool Refuse(const std::string& rule)
    {
        *error_ = "line " + std::to_string(number_) + ": " + rule;
        return false;
    }

    bool Version(const std::vector<std::string>& fields, std::vector<GameVersion>& versions)
    {
        uint64_t gameId = 0;
        // Fields puts the rest of the line into the fourth field, so a space there means more than
        // three values followed the keyword.
        if (fields.size() != 4 || fields[3].find(' ') != std::string::npos)
            return Refuse("version takes GAME-ID VERSION-ID LIST-FOLDER");
        if (!ParseDecimal(fields[1], 0xffffffff, gameId))
            return Refuse("the game id is not a decimal number");
        if (!IsNameText(fields[2]))
            return Refuse("the version id is not of [A-Za-z0-9._-]");
        if (!versionIds_.insert(fields[2]).second)
            return Refuse("version id " + fields[2] + " given twice");
        const std::string& folder = fields[3];
        if (!IsNameText(folder))
            return Refuse("the list folder is not of [A-Za-z0-9._-] (nor . or ..)");
        static const std::set<std::string> taken = {"crfile", "dx", "cfversion.xml", "manifest.txt", "manifest.sig"};
        if (taken.count(Lower(folder)) != 0)
            return Refuse("list folder " + folder + " is a name the common folder holds already");
        // A folder of 32 hex digits, in either case, is refused so that it cannot be taken for a
        // clean copy's name.
        if (folder.size() == 32 && folder.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos)
            return Refuse("list folder " + folder + " is named like a clean copy (32 hex digits)");
        if (!folders_.insert(Lower(folder)).second)
            return Refuse("list folder " + folder + " used twice (ignoring case)");
        versions.push_back({static_cast<uint32_t>(gameId), fields[2], folder, {}});
        // Clearing the paths here makes path uniqueness hold within each version only, so two
        // versions may list the same path.
        paths_.clear();
        return true;
    }

    bool File(const std::vector<std::string>& fields, std::vector<GameVersion>& versions)
    {
        if (versions.empty())
            return Refuse("a file before any version");
        if (fields.size() != 4)
            return Refuse("file takes SIZE SEED PATH");
        uint64_t size = 0;
        if (!ParseDecimal(fields[1], kMaxFileSize, size))
            return Refuse("the size is not a decimal number of at most 2147483647");
        const std::string& path = fields[3];
        if (const std::string rule = CheckGamePath(path); !rule.empty())
            return Refuse("path " + path + ": " + rule);
        // Paths are compared lower-cased, so "\Bin\A.dll" and "\bin\a.dll" in one version are
        // duplicates.
        if (!paths_.insert(Lower(path)).second)
            return Refuse("path " + path + " given twice in version " + versions.back().versionId +
                          " (ignoring case)");
        // The size fits uint32_t because ParseDecimal capped it at kMaxFileSize. The seed is kept
        // exactly as written.
        versions.back().files.push_back({path, static_cast<uint32_t>(size), fields[2]});
        return true;
    }

    std::string* error_ = nullptr;
    size_t number_ = 0;
    std::set<std::string> versionIds_, folders_, paths_;
};

} // namespace

std::string CheckGamePath(const std::string& path)
{
    // The checks run cheapest first, and the first rule broken is the one reported.
    if (path.empty() || path[0] != '\\')
        return "does not start with \\";
    if (path.find("  ") != std::string::npos)
        return "two spaces in a row";
    for (char c : std::string(":/*?\"<>|")) {
        if (path.find(c) != std::string::npos)
            return std::string("holds '") + c + "'";
    }
    // Walks the components between backslashes, starting at index 1. "\bin\cshell.dll" gives
    // "bin", then "cshell.dll" as the last. A lone "\", a trailing backslash or a doubled
    // backslash each give an empty component.
    size_t start = 1;
    while (true) {
        const size_t end = path.find('\\', start);
        const std::string component = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (component.empty())
            return "an empty component";
        if (component == "." || component == "..")
            return "a . or .. component";
        if (component.back() == '.' || component.back() == ' ')
            return "a component ending in '.' or a space";
        if (IsDeviceName(component))
            return "a DOS device name";
        // The whole path goes to the client's check only after its last component has passed every
        // rule here.
        if (end == std::string::npos)
            return gamefix::IsSafeListPath(path) ? std::string() : "the client's path check refuses it";
        start = end + 1;
    }
}

bool ParseGameSource(const std::string& text, std::vector<GameVersion>& out, std::string& error)
{
    std::vector<GameVersion> versions;
    Parser parser;
    size_t number = 0;
    // A final LF does not open an extra empty line, because the loop stops once start reaches the
    // end. Lines are numbered from 1.
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!parser.Line(++number, line, versions, error))
            return false;
        start = end == std::string::npos ? text.size() : end + 1;
    }
    out = std::move(versions);
    return true;
}

} // namespace tessaro::publish
