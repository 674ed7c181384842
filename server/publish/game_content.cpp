/*
 * Renders what the synthetic games publish: file bytes fixed by a seed, their MD5 in hex, and the
 * cfversion.xml and cf.xml list texts with every value XML-escaped. FileListXml takes one MD5 per
 * file, in the same order as the version's files.
 */
#include "server/publish/game_content.h"

#include "server/publish/hex_text.h"
#include "server/publish/rsa_key.h"

#include <openssl/evp.h>

namespace tessaro::publish {
namespace {

// Unknown ids fall back to "game".
const char* GameName(uint32_t gameId)
{
    switch (gameId) {
    case 10001: return "crossfire";
    case 10002: return "csol";
    case 10003: return "DNF";
    }
    return "game";
}

std::string Element(const char* name, const std::string& text)
{
    return std::string("    <") + name + ">" + XmlEscaped(text) + "</" + name + ">\n";
}

} // namespace

std::string SeededBytes(const std::string& seed, uint32_t size)
{
    // FNV-1a of the seed starts a SplitMix64 sequence: cheap, portable and fixed forever.
    uint64_t state = 0xcbf29ce484222325ull;
    for (unsigned char c : seed)
        state = (state ^ c) * 0x100000001b3ull;
    std::string bytes(size, '\0');
    // Each round yields 8 bytes, lowest byte first, so the output does not depend on the machine's
    // byte order. The last round is cut short: size 10 takes 8 bytes from the first round and 2
    // from the second, and size 0 gives an empty string.
    for (uint32_t i = 0; i < size; i += 8) {
        uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        for (uint32_t k = 0; k < 8 && i + k < size; ++k)
            bytes[i + k] = static_cast<char>(z >> (8 * k));
    }
    return bytes;
}

bool Md5Hex(const std::string& bytes, std::string& hex, std::string& error)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    // Fails unless the digest is exactly 16 bytes, so a success always gives 32 hex digits.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1 || length != 16) {
        error = CryptoError("MD5 is not available");
        return false;
    }
    hex = HexOf(digest, length);
    return true;
}

std::string XmlEscaped(const std::string& text)
{
    std::string out;
    // All five predefined XML entities are escaped, so the result fits both element text and
    // quoted attribute values.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string VersionListXml(const std::vector<GameVersion>& versions)
{
    std::string text = "<?xml version=\"1.0\"?>\n<cfversion>\n";
    for (const GameVersion& version : versions)
        text += "  <version id=\"" + XmlEscaped(version.versionId) + "\">" + XmlEscaped(version.listFolder) +
                "</version>\n";
    return text + "</cfversion>\n";
}

std::string FileListXml(const GameVersion& version, const std::vector<std::string>& md5s)
{
    std::string text = "<?xml version=\"1.0\"?>\n<cf>\n";
    for (size_t i = 0; i < version.files.size(); ++i) {
        const GameFile& file = version.files[i];
        // Keeps what follows the last backslash, e.g. "cshell.dll" from "\bin\cshell.dll". With no
        // backslash, npos plus one wraps to 0 and the whole path is kept.
        const std::string name = file.path.substr(file.path.rfind('\\') + 1);
        text += "  <file>\n";
        text += Element("filename", name);
        text += Element("fileFullPath", file.path);
        text += Element("filemd5", md5s[i]);
        text += Element("fileszie", std::to_string(file.size));
        // The version comes from the file's position in the list, e.g. the third file gets
        // 1.0.0.3.
        text += Element("fileversion", "1.0.0." + std::to_string(i + 1));
        text += Element("company", GameName(version.gameId));
        text += Element("description", name + " of " + GameName(version.gameId) + " " + version.versionId);
        // Synthetic files have no import table nor a folder digest worth the name.
        text += Element("iathash", "");
        text += Element("iatexhash", "");
        text += Element("dirhash", "");
        text += "  </file>\n";
    }
    return text + "</cf>\n";
}

} // namespace tessaro::publish
