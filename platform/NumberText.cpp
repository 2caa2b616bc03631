#include "platform/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <limits>
#include <string_view>
#include <sys/types.h>

namespace platform
{
namespace
{
// The text being written: as snprintf, bytes past the buffer are counted, not written.
struct Output
{
    char* out;
    std::size_t size;
    std::size_t length = 0;

    void put (char c) noexcept
    {
        if (length + 1 < size)
            out[length] = c;
        ++length;
    }

    void put (const char* text, std::size_t n) noexcept
    {
        for (std::size_t i = 0; i < n; ++i)
            put (text[i]);
    }

    void repeat (char c, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            put (c);
    }

    // Room for one conversion the C library writes itself (only those that know no locale).
    char* room() const noexcept { return length + 1 < size ? out + length : nullptr; }
    std::size_t roomSize() const noexcept { return length + 1 < size ? size - length : 0; }

    int finish() noexcept
    {
        if (size > 0)
            out[std::min (length, size - 1)] = 0;
        return (int) std::min<std::size_t> (length, INT32_MAX);
    }
};

struct Spec
{
    bool left = false, plus = false, space = false, alternate = false, zero = false;
    int width = 0;
    int precision = -1; // none given
    char length[3] {};  // "", "h", "hh", "l", "ll", "j", "z", "t", "L", "q"
    char conversion = 0;
};

bool isOneOf (char c, const char* set) noexcept { return c != 0 && std::strchr (set, c) != nullptr; }

// Reads one conversion after its '%'; advances past it.
Spec readSpec (const char*& p, std::va_list& args) noexcept
{
    Spec s;
    for (;; ++p)
    {
        if (*p == '-')
            s.left = true;
        else if (*p == '+')
            s.plus = true;
        else if (*p == ' ')
            s.space = true;
        else if (*p == '#')
            s.alternate = true;
        else if (*p == '0')
            s.zero = true;
        else if (*p != '\'') // grouping: the C locale groups nothing
            break;
    }
    if (*p == '*')
    {
        s.width = va_arg (args, int);
        if (s.width < 0)
            s.left = true, s.width = s.width == INT32_MIN ? INT32_MAX : -s.width;
        ++p;
    }
    else
        for (; *p >= '0' && *p <= '9'; ++p)
            s.width = std::min (s.width * 10 + (*p - '0'), 1 << 24);
    if (*p == '.')
    {
        ++p;
        s.precision = 0;
        if (*p == '*')
        {
            s.precision = va_arg (args, int);
            s.precision = s.precision < 0 ? -1 : s.precision;
            ++p;
        }
        else
            for (; *p >= '0' && *p <= '9'; ++p)
                s.precision = std::min (s.precision * 10 + (*p - '0'), 1 << 24);
    }
    int n = 0;
    while (n < 2 && isOneOf (*p, "hljztLq"))
        s.length[n++] = *p++;
    s.conversion = *p;
    if (*p != 0)
        ++p;
    return s;
}

// The conversion rebuilt as a format of its own, for the C library: it writes integers, characters
// and strings the same in every locale.
void writeSpec (const Spec& s, char* format) noexcept
{
    char* f = format;
    *f++ = '%';
    for (const auto& [on, flag] : { std::pair { s.left, '-' }, { s.plus, '+' }, { s.space, ' ' }, { s.alternate, '#' }, { s.zero, '0' } })
        if (on)
            *f++ = flag;
    if (s.width > 0)
        f += std::snprintf (f, 24, "%d", s.width);
    if (s.precision >= 0)
        f += std::snprintf (f, 24, ".%d", s.precision);
    for (const char c : s.length)
        if (c != 0)
            *f++ = c;
    *f++ = s.conversion;
    *f = 0;
}

template <typename T>
void writeByLibrary (Output& o, const Spec& s, T value) noexcept
{
    char format[64];
    writeSpec (s, format);
    const int n = std::snprintf (o.room(), o.roomSize(), format, value);
    o.length += (std::size_t) std::max (n, 0);
}

void writeInteger (Output& o, const Spec& s, std::va_list& args) noexcept
{
    const bool isSigned = s.conversion == 'd' || s.conversion == 'i';
    const std::string_view length (s.length);
    if (length == "l")
        isSigned ? writeByLibrary (o, s, va_arg (args, long)) : writeByLibrary (o, s, va_arg (args, unsigned long));
    else if (length == "ll" || length == "L" || length == "q")
        isSigned ? writeByLibrary (o, s, va_arg (args, long long)) : writeByLibrary (o, s, va_arg (args, unsigned long long));
    else if (length == "j")
        isSigned ? writeByLibrary (o, s, va_arg (args, std::intmax_t)) : writeByLibrary (o, s, va_arg (args, std::uintmax_t));
    else if (length == "z")
        isSigned ? writeByLibrary (o, s, va_arg (args, ssize_t)) : writeByLibrary (o, s, va_arg (args, std::size_t));
    else if (length == "t")
        writeByLibrary (o, s, va_arg (args, std::ptrdiff_t));
    else // int, and the promoted char and short
        isSigned ? writeByLibrary (o, s, va_arg (args, int)) : writeByLibrary (o, s, va_arg (args, unsigned));
}

// Enough for any double in fixed notation at maxPrecision: 309 digits, the point, the fraction.
constexpr int numberRoom = 320 + maxPrecision;

// |x| (finite) in the conversion's notation, into digits; returns its end.
char* writeMagnitude (char* digits, double x, const Spec& s) noexcept
{
    char* const end = digits + numberRoom;
    const int precision = std::min (s.precision < 0 ? 6 : s.precision, maxPrecision);
    const auto pointIfAlternate = [&s] (char* from, char* to)
    {
        // '#' keeps a point even with no digits after it.
        if (! s.alternate || std::memchr (from, '.', (std::size_t) (to - from)) != nullptr)
            return to;
        char* exponent = std::find (from, to, (s.conversion | 0x20) == 'a' ? 'p' : 'e');
        std::memmove (exponent + 1, exponent, (std::size_t) (to - exponent));
        *exponent = '.';
        return to + 1;
    };

    switch (s.conversion | 0x20) // lower case
    {
        case 'f': return pointIfAlternate (digits, std::to_chars (digits, end, x, std::chars_format::fixed, precision).ptr);
        case 'e': return pointIfAlternate (digits, std::to_chars (digits, end, x, std::chars_format::scientific, precision).ptr);
        case 'a':
        {
            digits[0] = '0', digits[1] = 'x';
            const auto r = s.precision < 0 ? std::to_chars (digits + 2, end, x, std::chars_format::hex)
                                           : std::to_chars (digits + 2, end, x, std::chars_format::hex, precision);
            return pointIfAlternate (digits, r.ptr);
        }
        default: break;
    }

    // %g: P significant digits, in scientific notation when the exponent X is below -4 or at
    // least P, else in fixed notation with P - 1 - X decimals; then without trailing zeros
    // unless '#' is given.
    const int p = precision == 0 ? 1 : precision;
    char* stop = std::to_chars (digits, end, x, std::chars_format::scientific, p - 1).ptr;
    const char* e = std::find (digits, stop, 'e') + 1;
    int exponent = 0;
    std::from_chars (*e == '+' ? e + 1 : e, stop, exponent);
    if (exponent >= -4 && exponent < p)
        stop = std::to_chars (digits, end, x, std::chars_format::fixed, p - 1 - exponent).ptr;
    if (s.alternate)
        return pointIfAlternate (digits, stop);

    char* fractionEnd = std::find (digits, stop, 'e');
    char* point = std::find (digits, fractionEnd, '.');
    if (point == fractionEnd)
        return stop;
    char* kept = fractionEnd;
    while (kept > point + 1 && kept[-1] == '0')
        --kept;
    if (kept == point + 1)
        kept = point;
    std::memmove (kept, fractionEnd, (std::size_t) (stop - fractionEnd));
    return kept + (stop - fractionEnd);
}

void writeFloating (Output& o, const Spec& s, double x) noexcept
{
    char digits[numberRoom + 8];
    const bool finite = std::isfinite (x);
    char* end = digits;
    if (! finite)
        end = std::strcpy (digits, std::isnan (x) ? "nan" : "inf") + 3;
    else
        end = writeMagnitude (digits, std::fabs (x), s);
    if (isOneOf (s.conversion, "FEGA"))
        for (char* c = digits; c < end; ++c)
            *c = (*c >= 'a' && *c <= 'z') ? (char) (*c - 'a' + 'A') : *c;

    const char sign = std::signbit (x) ? '-' : (s.plus ? '+' : (s.space ? ' ' : 0));
    const int signLength = sign != 0 ? 1 : 0;
    const bool hex = (s.conversion | 0x20) == 'a' && finite;
    const int prefixLength = signLength + (hex ? 2 : 0); // zeros go after the sign and the "0x"
    const int padding = std::max (0, s.width - (int) (end - digits) - signLength);
    if (! s.left && ! (s.zero && finite))
        o.repeat (' ', padding);
    if (sign != 0)
        o.put (sign);
    if (! s.left && s.zero && finite)
    {
        o.put (digits, (std::size_t) (prefixLength - signLength));
        o.repeat ('0', padding);
        o.put (digits + prefixLength - signLength, (std::size_t) (end - digits - (prefixLength - signLength)));
    }
    else
        o.put (digits, (std::size_t) (end - digits));
    if (s.left)
        o.repeat (' ', padding);
}
} // namespace

int formatTextV (char* out, std::size_t size, const char* format, std::va_list args) noexcept
{
    Output o { out, size };
    std::va_list rest;
    va_copy (rest, args);
    for (const char* p = format; p != nullptr && *p != 0;)
    {
        if (*p != '%')
        {
            o.put (*p++);
            continue;
        }
        ++p;
        const Spec s = readSpec (p, rest);
        switch (s.conversion)
        {
            case '%': o.put ('%'); break;
            case 'd':
            case 'i':
            case 'u':
            case 'o':
            case 'x':
            case 'X': writeInteger (o, s, rest); break;
            case 'c':
                if (std::string_view (s.length) == "l")
                    writeByLibrary (o, s, va_arg (rest, std::wint_t));
                else
                    writeByLibrary (o, s, va_arg (rest, int));
                break;
            case 's':
                if (std::string_view (s.length) == "l")
                    writeByLibrary (o, s, va_arg (rest, const wchar_t*));
                else
                    writeByLibrary (o, s, va_arg (rest, const char*));
                break;
            case 'p': writeByLibrary (o, s, va_arg (rest, void*)); break;
            case 'n': (void) va_arg (rest, void*); break; // writes nothing through a pointer
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
                if (s.length[0] == 'L')
                    writeFloating (o, s, (double) va_arg (rest, long double));
                else
                    writeFloating (o, s, va_arg (rest, double));
                break;
            default: break; // no conversion: the format ends or is broken here
        }
        if (s.conversion == 0)
            break;
    }
    va_end (rest);
    return o.finish();
}

int formatText (char* out, std::size_t size, const char* format, ...) noexcept
{
    std::va_list args;
    va_start (args, format);
    const int n = formatTextV (out, size, format, args);
    va_end (args);
    return n;
}

namespace
{
std::string formatStringV (const char* format, std::va_list args)
{
    char small[256];
    std::va_list again;
    va_copy (again, args);
    const int n = formatTextV (small, sizeof (small), format, args);
    std::string text;
    if (n < (int) sizeof (small))
        text.assign (small, (std::size_t) n);
    else
    {
        text.resize ((std::size_t) n + 1);
        formatTextV (text.data(), text.size(), format, again);
        text.resize ((std::size_t) n);
    }
    va_end (again);
    return text;
}
} // namespace

std::string formatString (const char* format, ...)
{
    std::va_list args;
    va_start (args, format);
    auto text = formatStringV (format, args);
    va_end (args);
    return text;
}

int printText (std::FILE* stream, const char* format, ...)
{
    std::va_list args;
    va_start (args, format);
    const auto text = formatStringV (format, args);
    va_end (args);
    return std::fwrite (text.data(), 1, text.size(), stream) == text.size() ? (int) text.size() : -1;
}

//==============================================================================
namespace
{
bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }
bool isBlank (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The extent of a decimal number's digits, point and exponent from p (after any sign); p itself
// when there is none. power is the power of ten of the first significant digit, which tells an
// overflow from an underflow when the value is out of range.
const char* scanDecimal (const char* p, const char* end, bool withExponent, long& power) noexcept
{
    const char* q = p;
    int digits = 0;
    long leading = 0; // the power of ten of the first non-zero digit, counted as digits pass
    bool significant = false, fraction = false;
    for (; q < end; ++q)
    {
        if (*q == '.' && ! fraction)
        {
            fraction = true;
            continue;
        }
        if (! isDigit (*q))
            break;
        ++digits;
        if (! significant && *q != '0')
            significant = true, leading = fraction ? leading - 1 : 0;
        else if (significant && ! fraction)
            ++leading;
        else if (! significant && fraction)
            --leading;
    }
    if (digits == 0)
        return p;
    power = leading;
    if (withExponent && q < end && (*q == 'e' || *q == 'E'))
    {
        const char* e = q + 1;
        const bool negative = e < end && *e == '-';
        if (e < end && (*e == '+' || *e == '-'))
            ++e;
        if (e < end && isDigit (*e))
        {
            long exponent = 0;
            for (; e < end && isDigit (*e); ++e)
                exponent = std::min (exponent * 10 + (*e - '0'), 1L << 30);
            power += negative ? -exponent : exponent;
            q = e;
        }
    }
    return q;
}

bool startsWithWord (const char* p, const char* end, const char* word) noexcept
{
    for (; *word != 0; ++p, ++word)
        if (p >= end || (*p | 0x20) != *word)
            return false;
    return true;
}

template <typename T>
const char* readValue (const char* text, const char* end, T& value, NumberSyntax syntax) noexcept
{
    if (text == nullptr)
        return nullptr;
    const char* p = text;
    if (syntax == NumberSyntax::c)
        while (p < end && isBlank (*p))
            ++p;
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+'))
        ++p;

    long power = 0;
    const char* stop = scanDecimal (p, end, syntax == NumberSyntax::c, power);
    if (stop == p)
    {
        // No digits: the C syntax's words.
        if (syntax != NumberSyntax::c || ! (startsWithWord (p, end, "inf") || startsWithWord (p, end, "nan")))
            return nullptr;
        stop = end;
    }

    T magnitude {};
    const auto r = std::from_chars (p, stop, magnitude, syntax == NumberSyntax::c ? std::chars_format::general : std::chars_format::fixed);
    if (r.ec == std::errc::result_out_of_range)
        magnitude = power >= 0 ? std::numeric_limits<T>::infinity() : T (0);
    else if (r.ec != std::errc())
        return nullptr;
    value = negative ? -magnitude : magnitude;
    return r.ptr;
}

const char* textEnd (const char* text) noexcept { return text != nullptr ? text + std::strlen (text) : nullptr; }
} // namespace

const char* readNumber (const char* text, const char* end, double& value, NumberSyntax syntax) noexcept
{
    return readValue (text, end, value, syntax);
}

const char* readNumber (const char* text, double& value, NumberSyntax syntax) noexcept
{
    return readValue (text, textEnd (text), value, syntax);
}

const char* readNumber (const char* text, float& value, NumberSyntax syntax) noexcept
{
    return readValue (text, textEnd (text), value, syntax);
}
} // namespace platform
