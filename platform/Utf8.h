#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform
{
// One code point as UTF-8. Callers decide what they let through: a lone surrogate is written as
// its own three bytes, as a host passing UTF-16 on unit by unit would.
inline void appendUtf8 (std::string& out, uint32_t c)
{
    if (c < 0x80)
        out += (char) c;
    else if (c < 0x800)
        out += { (char) (0xc0 | (c >> 6)), (char) (0x80 | (c & 0x3f)) };
    else if (c < 0x10000)
        out += { (char) (0xe0 | (c >> 12)), (char) (0x80 | ((c >> 6) & 0x3f)), (char) (0x80 | (c & 0x3f)) };
    else
        out += { (char) (0xf0 | (c >> 18)), (char) (0x80 | ((c >> 12) & 0x3f)), (char) (0x80 | ((c >> 6) & 0x3f)),
                 (char) (0x80 | (c & 0x3f)) };
}

// UTF-16 units as UTF-8: surrogate pairs joined, an unpaired surrogate kept as its own sequence.
inline std::string utf16ToUtf8 (const char16_t* units, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t c = units[i];
        if (c >= 0xd800 && c < 0xdc00 && i + 1 < count && units[i + 1] >= 0xdc00 && units[i + 1] < 0xe000)
            c = 0x10000 + ((c - 0xd800) << 10) + (uint32_t) (units[++i] - 0xdc00);
        appendUtf8 (out, c);
    }
    return out;
}
} // namespace platform
