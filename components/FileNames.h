// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// File names as the system gives them, in the program's own text.

#include <QString>

#include <string_view>

// A file name's bytes as the system reads them: UTF-8, and every byte that
// is not part of a valid UTF-8 sequence as its Latin-1 character.
QString DecodeFileName(std::string_view bytes);
