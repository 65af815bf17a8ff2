// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileNames.h"

#include <utility>

namespace {

// The code point of a valid UTF-8 sequence at the start of `bytes` and its
// length, or a length of 0.
std::pair<char32_t, std::size_t> utf8Sequence(std::string_view bytes)
{
    // The first byte is read unchecked, so `bytes` must not be empty; DecodeFileName's loop
    // condition ensures that.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t code = 0;
    char32_t least = 0;
    if (lead < 0x80)
        return {lead, 1};
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return {0, 0};
    }
    if (bytes.size() < length)
        return {0, 0};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return {0, 0};
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 =
        // 0xE9.
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // E0 80 80 passes the bit tests but yields 0, below the 0x800 that three bytes must reach.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {0, 0};
    return {code, length};
}

} // namespace

// The result cannot be turned back into bytes: a lone E9 and the pair C3 A9 both give U+00E9.
QString DecodeFileName(std::string_view bytes)
{
    QString name;
    name.reserve(qsizetype(bytes.size()));
    while (!bytes.empty()) {
        const auto [code, length] = utf8Sequence(bytes);
        if (length == 0) {
            name += QChar(char16_t(static_cast<unsigned char>(bytes.front())));
            // Dropping a single byte lets the next one start its own sequence: E2 41 gives U+00E2,
            // then A.
            bytes.remove_prefix(1);
        } else {
            const char32_t one[] = {code};
            name += QString::fromUcs4(one, 1);
            bytes.remove_prefix(length);
        }
    }
    return name;
}
