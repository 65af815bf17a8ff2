// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Conversions between 32-bit integers and text. Texts are UTF-8.

#include <cstdint>
#include <string>
#include <string_view>

// Reads a whole text as a 32-bit signed integer: leading spaces, one optional
// sign, then decimal digits or a hexadecimal number after "$", "x", "X", "0x"
// or "0X". Raises EConvertError naming the text when it is anything else.
std::int32_t StrToInt(std::string_view text);

// The decimal text of a value: "-" for negatives, no leading zeros.
std::string IntToStr(std::int32_t value);

// The message StrToInt raises for a text it cannot read.
std::string InvalidIntegerMessage(std::string_view text);
