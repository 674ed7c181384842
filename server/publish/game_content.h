// What the synthetic games publish: each file's bytes (made from its seed), its MD5 and the two list texts.
#pragma once

#include "server/publish/game_source.h"

#include <string>
#include <vector>

namespace tessaro::publish {

// `size` bytes, the same for the same seed and size on every machine.
std::string SeededBytes(const std::string& seed, uint32_t size);

// 32 lower-case hex digits.
bool Md5Hex(const std::string& bytes, std::string& hex, std::string& error);

// Text escaped for XML content and attribute values.
std::string XmlEscaped(const std::string& text);

// cfversion.xml: one <version id="VERSION">FOLDER</version> per version, in the source's order.
std::string VersionListXml(const std::vector<GameVersion>& versions);

// cf.xml of one version; `md5s[i]` is the MD5 of `version.files[i]`.
std::string FileListXml(const GameVersion& version, const std::vector<std::string>& md5s);

} // namespace tessaro::publish
