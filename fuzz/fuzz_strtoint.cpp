// SPDX-License-Identifier: GPL-3.0-or-later
// Differential fuzz target: StrToInt against ReferenceRead on any text. Both
// must accept the same texts with the same value and refuse the rest with
// the same message; an accepted value must read back from its own text.

#include "ReferenceRead.h"
#include "components/Conversions.h"
#include "components/Errors.h"

#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <string>

namespace {

[[noreturn]] void mismatch(const std::string& text, const char* what)
{
    std::fprintf(stderr, "mismatch on %zu-byte text \"%s\": %s\n", text.size(), text.c_str(), what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto expected = ReferenceRead(text);
    try {
        const std::int32_t value = StrToInt(text);
        if (!expected)
            mismatch(text, "accepted, the reference refuses it");
        if (value != *expected)
            mismatch(text, "read a different value");
        if (StrToInt(IntToStr(value)) != value)
            mismatch(text, "the value does not read back from its own text");
    } catch (const EConvertError& error) {
        if (expected)
            mismatch(text, "refused, the reference accepts it");
        if (error.Message() != ReferenceMessage(text))
            mismatch(text, "refused with another message");
    }
    return 0;
}
