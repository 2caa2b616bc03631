#include "platform/NumberText.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>

// {fmt} writes numbers without the locale unless a format asks for it ('L', never used here), and
// std::from_chars reads them the same way. What is left here is printf's side: reading a
// conversion to know its argument's type, and its flags given to {fmt} as a replacement field.
namespace platform
{
namespace
{
// The text being written: as snprintf, what does not fit is counted, not written.
struct Output
{
    char* out;
    std::size_t size;
    std::size_t length = 0;

    void put (std::string_view text) noexcept
    {
        if (length + 1 < size)
            std::memcpy (out + length, text.data(), std::min (text.size(), size - 1 - length));
        length += text.size();
    }

    void repeat (char c, int n) noexcept
    {
        for (; n > 0; --n)
            put ({ &c, 1 });
    }

    // Padded to width by bytes, as printf pads. A number's zeros (those of an integer's precision,
    // then those padding it with the '0' flag) go after its sign and "0x", its prefix.
    void putPadded (std::string_view text, int width, bool left, bool zeroPadded = false, std::size_t prefix = 0, int zeros = 0) noexcept
    {
        const int padding = width - (int) text.size() - zeros;
        const bool zeroPadding = zeroPadded && ! left;
        if (! left && ! zeroPadding)
            repeat (' ', padding);
        put (text.substr (0, prefix));
        repeat ('0', zeros + (zeroPadding ? std::max (0, padding) : 0));
        put (text.substr (prefix));
        if (left)
            repeat (' ', padding);
    }

    int finish() noexcept
    {
        if (size > 0)
            out[std::min (length, size - 1)] = 0;
        return (int) std::min<std::size_t> (length, INT32_MAX);
    }
};

// One printf conversion.
struct Conversion
{
    bool left = false, plus = false, space = false, alternate = false, zero = false;
    int width = 0;
    int precision = -1;      // none given
    std::string_view length; // "", "h", "hh", "l", "ll", "j", "z", "t", "L", "q"
    char conversion = 0;
};

// Reads one conversion after its '%', with the '*' widths and precisions it takes from args;
// advances past it.
Conversion readConversion (const char*& p, std::va_list& args) noexcept
{
    Conversion s;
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
            s.precision = std::max (-1, va_arg (args, int)), ++p;
        else
            for (; *p >= '0' && *p <= '9'; ++p)
                s.precision = std::min (s.precision * 10 + (*p - '0'), 1 << 24);
    }
    const char* lengthStart = p;
    while (p - lengthStart < 2 && *p != 0 && std::strchr ("hljztLq", *p) != nullptr)
        ++p;
    s.length = std::string_view (lengthStart, (std::size_t) (p - lengthStart));
    s.conversion = *p;
    if (*p != 0)
        ++p;
    return s;
}

// Room for any number {fmt} writes here: a double in fixed notation at maxPrecision.
constexpr std::size_t numberRoom = 330 + maxPrecision;

// The length of a number's sign and "0x", after which zeros pad it.
std::size_t prefixOf (std::string_view number) noexcept
{
    const std::size_t sign = ! number.empty() && std::strchr ("+- ", number[0]) != nullptr ? 1 : 0;
    const auto rest = number.substr (sign, 2);
    return sign + (rest == "0x" || rest == "0X" ? 2 : 0);
}

// A number's text, without the width, through {fmt}: the conversion's sign and '#' flags and its
// precision (the argument after the value) as a replacement field, "{:+#.{}f}". Only fields {fmt} takes
// are made (no '#' for 'd', no precision for an integer, none above maxPrecision), so it throws none.
template <typename T>
std::string_view writeNumber (char (&text)[numberRoom], const Conversion& s, bool withSign, bool alternate, char type, T value,
                              int precision) noexcept
{
    char field[16] = "{:";
    char* p = field + 2;
    if (withSign && (s.plus || s.space))
        *p++ = s.plus ? '+' : ' ';
    if (alternate)
        *p++ = '#';
    if (precision >= 0)
        p = std::copy_n (".{}", 3, p);
    *p++ = type;
    *p++ = '}';
    const std::string_view format (field, (std::size_t) (p - field));
    const auto r = precision >= 0 ? fmt::format_to_n (text, numberRoom, fmt::runtime (format), value, precision)
                                  : fmt::format_to_n (text, numberRoom, fmt::runtime (format), value);
    return { text, std::min (r.size, numberRoom) };
}

template <typename T>
void writeInteger (Output& o, const Conversion& s, T value)
{
    const bool isSigned = std::is_signed_v<T>;
    const char type = std::strchr ("oxX", s.conversion) != nullptr ? s.conversion : 'd';
    // printf gives no "0x" to a zero; {fmt} would.
    const bool alternate = s.alternate && type != 'd' && (type == 'o' || value != 0);
    char text[numberRoom];
    auto number = writeNumber (text, s, isSigned, alternate, type, value, -1);
    const auto prefix = prefixOf (number);
    // A precision is a least number of digits, which {fmt} does not take for integers.
    if (s.precision == 0 && value == 0 && ! alternate)
        number = number.substr (0, prefix);
    const int zeros = std::max (0, s.precision - (int) (number.size() - prefix));
    o.putPadded (number, s.width, s.left, s.zero && s.precision < 0, prefix, zeros);
}

// An integer as its length modifier says it was passed, cut as printf cuts it.
template <typename Signed, typename Unsigned>
void writeInteger (Output& o, const Conversion& s, Signed value)
{
    if (s.conversion == 'd' || s.conversion == 'i')
        writeInteger (o, s, value);
    else
        writeInteger (o, s, (Unsigned) value);
}

void writeInteger (Output& o, const Conversion& s, std::va_list& args)
{
    const auto& l = s.length;
    if (l == "hh")
        writeInteger<signed char, unsigned char> (o, s, (signed char) va_arg (args, int));
    else if (l == "h")
        writeInteger<short, unsigned short> (o, s, (short) va_arg (args, int));
    else if (l == "l")
        writeInteger<long, unsigned long> (o, s, va_arg (args, long));
    else if (l == "ll" || l == "L" || l == "q")
        writeInteger<long long, unsigned long long> (o, s, va_arg (args, long long));
    else if (l == "j")
        writeInteger<std::intmax_t, std::uintmax_t> (o, s, va_arg (args, std::intmax_t));
    else if (l == "z" || l == "t")
        writeInteger<std::ptrdiff_t, std::size_t> (o, s, va_arg (args, std::ptrdiff_t));
    else
        writeInteger<int, unsigned> (o, s, va_arg (args, int));
}

void writeFloating (Output& o, const Conversion& s, double x)
{
    char text[numberRoom];
    std::string_view number;
    int precision = std::min (s.precision, maxPrecision);
    if (s.conversion == 'a' || s.conversion == 'A')
    {
        // {fmt} 9 hands hexadecimal floats to snprintf, which writes the locale's decimal point.
        char* p = text;
        if (std::signbit (x) || s.plus || s.space)
            *p++ = std::signbit (x) ? '-' : (s.plus ? '+' : ' ');
        char* end = p;
        if (! std::isfinite (x))
            end = std::copy_n (std::isnan (x) ? "nan" : "inf", 3, p);
        else
        {
            *p++ = '0', *p++ = 'x';
            const auto hex = std::chars_format::hex;
            end = (precision < 0 ? std::to_chars (p, text + numberRoom, std::fabs (x), hex)
                                 : std::to_chars (p, text + numberRoom, std::fabs (x), hex, precision))
                      .ptr;
            if (s.alternate && std::find (p, end, '.') == end) // '#' keeps the point
            {
                char* exponent = std::find (p, end, 'p');
                std::move_backward (exponent, end, end + 1);
                *exponent = '.', ++end;
            }
        }
        if (s.conversion == 'A')
            std::transform (text, end, text, [] (char c) { return c >= 'a' && c <= 'z' ? (char) (c - 'a' + 'A') : c; });
        number = { text, (std::size_t) (end - text) };
    }
    else
    {
        char type = s.conversion;
        if ((type == 'g' || type == 'G') && s.alternate && std::isfinite (x))
        {
            // "%#g" as printf defines it, by %e's exponent X at P significant digits: %f with
            // P - 1 - X decimals when -4 <= X < P, else %e with P - 1. ({fmt}'s '#' writes "100.0"
            // where printf writes "100.", when the digits fill P.)
            const int p = precision < 0 ? 6 : std::max (precision, 1);
            const auto e = writeNumber (text, {}, false, false, 'e', x, p - 1);
            int exponent = 0;
            const auto at = e.find ('e') + 1;
            std::from_chars (e.data() + at + (e[at] == '+' ? 1 : 0), e.data() + e.size(), exponent);
            const bool fixed = exponent >= -4 && exponent < p;
            type = fixed ? (type == 'g' ? 'f' : 'F') : (type == 'g' ? 'e' : 'E');
            precision = fixed ? p - 1 - exponent : p - 1;
        }
        number = writeNumber (text, s, true, s.alternate, type, x, precision);
    }
    o.putPadded (number, s.width, s.left, s.zero && std::isfinite (x), prefixOf (number));
}

void writeConversion (Output& o, const Conversion& s, std::va_list& args)
{
    switch (s.conversion)
    {
        case '%': o.put ("%"); break;
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X': writeInteger (o, s, args); break;
        case 'c':
        {
            const char c = (char) va_arg (args, int);
            o.putPadded ({ &c, 1 }, s.width, s.left);
            break;
        }
        case 's':
        {
            const char* text = va_arg (args, const char*);
            text = text != nullptr ? text : "(null)";
            // A precision may bound a text with no terminator.
            o.putPadded ({ text, s.precision < 0 ? std::strlen (text) : strnlen (text, (std::size_t) s.precision) }, s.width, s.left);
            break;
        }
        case 'p':
        {
            const void* pointer = va_arg (args, void*);
            char text[32];
            const auto r = fmt::format_to_n (text, sizeof (text), "{}", pointer);
            o.putPadded (pointer != nullptr ? std::string_view (text, r.size) : "(nil)", s.width, s.left);
            break;
        }
        case 'n': (void) va_arg (args, void*); break; // writes nothing through a pointer
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A': writeFloating (o, s, s.length == "L" ? (double) va_arg (args, long double) : va_arg (args, double)); break;
        default: break; // unknown: nothing written
    }
}
} // namespace

int formatTextV (char* out, std::size_t size, const char* format, std::va_list args) noexcept
{
    Output o { out, size };
    std::va_list rest;
    va_copy (rest, args);
    for (const char* p = format; p != nullptr && *p != 0;)
    {
        const char* percent = std::strchr (p, '%');
        o.put (percent != nullptr ? std::string_view (p, (std::size_t) (percent - p)) : std::string_view (p));
        if (percent == nullptr)
            break;
        p = percent + 1;
        const Conversion s = readConversion (p, rest);
        if (s.conversion == 0) // the format ends or is broken here
            break;
        writeConversion (o, s, rest);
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
bool isBlank (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

template <typename T>
const char* readValue (const char* text, const char* end, T& value, NumberSyntax syntax) noexcept
{
    if (text == nullptr)
        return nullptr;
    const char* p = text;
    if (syntax == NumberSyntax::c)
        while (p < end && isBlank (*p))
            ++p;
    // std::from_chars reads a '-' but no '+'.
    const bool plus = p < end && *p == '+';
    if (plus)
        ++p;
    const bool minus = p < end && *p == '-';
    const char* digits = p + (minus ? 1 : 0);
    // A plain decimal starts with a digit or a point (no "inf" or "nan").
    if ((plus && minus) || digits >= end || (syntax == NumberSyntax::decimal && ! (isDigit (*digits) || *digits == '.')))
        return nullptr;

    const auto form = syntax == NumberSyntax::c ? std::chars_format::general : std::chars_format::fixed;
    const auto r = std::from_chars (p, end, value, form);
    if (r.ec == std::errc::result_out_of_range)
    {
        // Beyond the type's range: infinity or zero, as strtod gives them, by the magnitude read at
        // long double's range (beyond that too, by the exponent's sign).
        long double wide = 0;
        const auto w = std::from_chars (digits, r.ptr, wide, form);
        const char* e = std::find_if (digits, r.ptr, [] (char c) { return c == 'e' || c == 'E'; });
        const bool large = w.ec == std::errc() ? wide >= 1 : ! (e < r.ptr - 1 && e[1] == '-');
        value = large ? std::numeric_limits<T>::infinity() : T (0);
        if (minus)
            value = -value;
    }
    else if (r.ec != std::errc())
        return nullptr;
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
