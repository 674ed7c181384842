/*
 * Maps a file name to a Content-Type by the text after its last dot, compared without regard to
 * ASCII case against a fixed table, and falls back to application/octet-stream. For example,
 * "Setup.EXE" gives "exe", which matches and yields application/octet-stream, and "logo.PNG"
 * yields image/png.
 */
#include "server/mime_types.h"

#include "server/request_target.h"

namespace tessaro::vendor {

std::string_view ContentTypeFor(std::string_view fileName)
{
    static const struct {
        std::string_view extension;
        std::string_view type;
    } kTypes[] = {
        {"htm", "text/html"}, {"html", "text/html"}, {"xml", "text/xml"},
        {"json", "application/json"}, {"txt", "text/plain"}, {"css", "text/css"},
        {"js", "application/javascript"}, {"png", "image/png"}, {"gif", "image/gif"},
        {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"ico", "image/x-icon"},
        {"exe", "application/octet-stream"}, {"dll", "application/octet-stream"},
        {"msi", "application/octet-stream"}, {"zip", "application/zip"},
    };
    // rfind takes only the last extension, so "pack.tar.zip" is looked up as "zip", while "README"
    // has no dot and "notes." gives an empty extension; neither matches, so both get the default.
    size_t dot = fileName.rfind('.');
    if (dot != std::string_view::npos) {
        std::string_view extension = fileName.substr(dot + 1);
        for (const auto& entry : kTypes) {
            if (AsciiEqualNoCase(entry.extension, extension))
                return entry.type;
        }
    }
    return "application/octet-stream";
}

} // namespace tessaro::vendor
