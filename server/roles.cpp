/*
 * Turns a role bit set into a comma-separated list of role names in kRoleInfo order; an empty set
 * gives an empty string.
 */
#include "server/roles.h"

namespace tessaro::vendor {

std::string DescribeRoles(unsigned roles)
{
    std::string text;
    for (const RoleInfo& info : kRoleInfo) {
        if (roles & info.role) {
            if (!text.empty())
                text += ", ";
            text += info.name;
        }
    }
    return text;
}

} // namespace tessaro::vendor
