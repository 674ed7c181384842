// Content-Type by file name extension.
#pragma once

#include <string_view>

namespace tessaro::vendor {

std::string_view ContentTypeFor(std::string_view fileName);

} // namespace tessaro::vendor
