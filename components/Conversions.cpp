// SPDX-License-Identifier: GPL-3.0-or-later
#include "Conversions.h"

#include "Errors.h"

#include <optional>

namespace {

constexpr std::string_view SInvalidInteger = "'%s' ist kein gültiger Integerwert";

// The largest value that may still take another digit without leaving
// 32 bits: eight significant hexadecimal digits, 2147483649 in decimal.
constexpr std::uint32_t MaxBeforeHexDigit = 0x0FFFFFFF;
constexpr std::uint32_t MaxBeforeDecimalDigit = 214748364;

std::optional<std::uint32_t> hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return std::nullopt;
}

std::optional<std::uint32_t> decimalDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    return std::nullopt;
}

// Accumulates the digits of `digits` in `base`; fails on an empty text, a
// character that is not a digit, or a value past `maxBeforeDigit` before a
// further digit.
template <class DigitOf>
std::optional<std::uint32_t> readDigits(std::string_view digits, std::uint32_t base, std::uint32_t maxBeforeDigit,
                                        DigitOf digitOf)
{
    if (digits.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const auto digit = digitOf(digits[i]);
        if (!digit || (i > 0 && value > maxBeforeDigit))
            return std::nullopt;
        value = value * base + *digit;
    }
    return value;
}

std::optional<std::int32_t> parse(std::string_view text)
{
    const auto start = text.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(start);

    bool negative = false;
    if (text.front() == '-' || text.front() == '+') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }

    for (std::string_view prefix : {"$", "0x", "0X", "x", "X"}) {
        if (text.starts_with(prefix)) {
            // The 32-bit pattern is taken as it stands; "-" negates it modulo 2^32.
            const auto bits = readDigits(text.substr(prefix.size()), 16, MaxBeforeHexDigit, hexDigit);
            if (!bits)
                return std::nullopt;
            return static_cast<std::int32_t>(negative ? 0u - *bits : *bits);
        }
    }

    const auto magnitude = readDigits(text, 10, MaxBeforeDecimalDigit, decimalDigit);
    const std::uint32_t limit = negative ? 2147483648u : 2147483647u;
    if (!magnitude || *magnitude > limit)
        return std::nullopt;
    return static_cast<std::int32_t>(negative ? 0u - *magnitude : *magnitude);
}

} // namespace

std::string InvalidIntegerMessage(std::string_view text)
{
    // The text is put in place once; a '%' in it is never read as a directive.
    const auto slot = SInvalidInteger.find("%s");
    std::string message(SInvalidInteger.substr(0, slot));
    message += text;
    message += SInvalidInteger.substr(slot + 2);
    return message;
}

std::int32_t StrToInt(std::string_view text)
{
    if (const auto value = parse(text))
        return *value;
    throw EConvertError(InvalidIntegerMessage(text), TQuote{SInvalidInteger.find("%s"), text.size()});
}

std::string IntToStr(std::int32_t value)
{
    return std::to_string(value);
}
