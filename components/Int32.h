// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// 32-bit two's complement arithmetic that wraps around on overflow. Signed
// overflow is undefined in C++, so the work is done in unsigned 32 bits and
// the bit pattern is read back as signed.

#include <cstdint>

constexpr std::int32_t WrapAdd(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

constexpr std::int32_t WrapSub(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

constexpr std::int32_t WrapMul(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
