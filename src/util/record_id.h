#pragma once
// Record ids as the catalogue keeps them: decimal integers, written in the digits 0-9 only
// (full-width digits are not), at most 40 of them.
#include <string_view>

namespace util {

enum class Sign { Allowed, NotAllowed };

// Whether `id` is such an id, with a leading minus sign when `sign` allows one.
constexpr bool isDecimalId(std::string_view id, Sign sign) {
    if (sign == Sign::Allowed && !id.empty() && id.front() == '-')
        id.remove_prefix(1);
    if (id.empty() || id.size() > 40)
        return false;
    for (char c : id)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace util
