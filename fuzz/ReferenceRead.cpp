// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReferenceRead.h"

#include <algorithm>

namespace {

bool isDecimal(char c)
{
    return c >= '0' && c <= '9';
}

bool isHex(char c)
{
    return isDecimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::int64_t hexValue(char c)
{
    if (isDecimal(c))
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

} // namespace

std::optional<std::int32_t> ReferenceRead(const std::string& text)
{
    // Leading blanks (only the space character), then at most one sign.
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ')
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        negative = text[at++] == '-';
    std::string rest = text.substr(at);

    // The form: a hexadecimal prefix, or none.
    std::size_t prefix = 0;
    if (rest.rfind("0x", 0) == 0 || rest.rfind("0X", 0) == 0)
        prefix = 2;
    else if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X'))
        prefix = 1;
    const bool hex = prefix > 0;
    const std::string digits = rest.substr(prefix);

    // Every remaining character must be a digit of the form, and there must be one.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), hex ? isHex : isDecimal))
        return std::nullopt;

    // Significant digits: eight at most in hexadecimal, ten in decimal.
    const std::string significant = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    if (significant.size() > (hex ? 8u : 10u))
        return std::nullopt;

    std::int64_t value = 0;
    for (char c : significant)
        value = value * (hex ? 16 : 10) + hexValue(c);

    if (hex) {
        // The 32-bit pattern as it stands, negated modulo 2^32 after a "-".
        const std::int64_t pattern = negative ? (0x100000000LL - value) % 0x100000000LL : value;
        return static_cast<std::int32_t>(pattern >= 0x80000000LL ? pattern - 0x100000000LL : pattern);
    }
    const std::int64_t signedValue = negative ? -value : value;
    if (signedValue < -2147483648LL || signedValue > 2147483647LL)
        return std::nullopt;
    return static_cast<std::int32_t>(signedValue);
}

std::string ReferenceMessage(const std::string& text)
{
    return "'" + text + "' ist kein g\xc3\xbcltiger Integerwert";
}
