// Fuzzes the games description parser: no crash, no read past the input, a refusal always says which line, and
// whatever it accepts is content the client takes: every path passes the client's own path check, every version
// id and list folder is a plain name, and no list folder is one other content owns.
#include "config_fix/game_lists.h"
#include "server/publish/game_source.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tessaro::publish;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<GameVersion> versions;
    std::string error;
    if (!ParseGameSource(text, versions, error)) {
        if (error.compare(0, 5, "line ") != 0 || !versions.empty())
            std::abort();
        return 0;
    }
    for (const GameVersion& version : versions) {
        if (!gamefix::IsListFolderName(version.listFolder) || version.listFolder.empty() ||
            !gamefix::IsListFolderName(version.versionId) || version.versionId.empty())
            std::abort();
        for (const char* owned : {"crfile", "dx", "CRFILE", "DX", "Dx", "dX"}) {
            if (version.listFolder == owned)
                std::abort();
        }
        for (const GameFile& file : version.files) {
            if (!CheckGamePath(file.path).empty() || !gamefix::IsSafeListPath(file.path) || file.size > 0x7fffffffu)
                std::abort();
        }
    }
    return 0;
}
