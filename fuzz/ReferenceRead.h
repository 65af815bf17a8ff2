// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A second, independent reading of box text, kept for checking StrToInt:
// it classifies the whole text first and then evaluates it with 64-bit
// integers and explicit range checks, where StrToInt reads digit by digit.

#include <cstdint>
#include <optional>
#include <string>

std::optional<std::int32_t> ReferenceRead(const std::string& text);
std::string ReferenceMessage(const std::string& text);
