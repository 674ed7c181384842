// The five server roles; one listening address may carry any set of them.
#pragma once

#include <string>
#include <string_view>

namespace tessaro::vendor {

enum Role : unsigned {
    kRoleDownload = 1u << 0, // program and installer downloads
    kRoleFile = 1u << 1,     // engine files, system files, lists
    kRoleUsage = 1u << 2,    // usage reports
    kRolePlugStat = 1u << 3, // plug-in statistics reports
    kRoleWeb = 1u << 4,      // product pages and forum
};
constexpr unsigned kAllRoles = kRoleDownload | kRoleFile | kRoleUsage | kRolePlugStat | kRoleWeb;

struct RoleInfo {
    Role role;
    std::string_view name; // command-line option and content subfolder
};
inline constexpr RoleInfo kRoleInfo[] = {
    {kRoleDownload, "download"}, {kRoleFile, "file"}, {kRoleUsage, "usage"},
    {kRolePlugStat, "plugstat"}, {kRoleWeb, "web"},
};

std::string DescribeRoles(unsigned roles);

} // namespace tessaro::vendor
