#include "platform/NumberText.h"

#include <fmt/printf.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <locale.h>
#include <optional>
#include <string_view>

// The text is {fmt}'s printf, which writes numbers without the locale; std::from_chars reads them
// the same way. What is ours is reading a format's conversions, to take each argument from a
// va_list with the type it was passed as.
namespace platform
{
namespace
{
bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

ArgumentKind kindOf (char conversion) noexcept
{
    if (conversion == 0)
        return ArgumentKind::none;
    if (std::strchr ("diuoxXc", conversion) != nullptr)
        return ArgumentKind::integer;
    if (std::strchr ("fFeEgGaA", conversion) != nullptr)
        return ArgumentKind::floating;
    if (conversion == 's')
        return ArgumentKind::text;
    if (conversion == 'p')
        return ArgumentKind::pointer;
    return ArgumentKind::none;
}
} // namespace

bool nextConversion (const char*& from, FormatConversion& c) noexcept
{
    c = {};
    const char* p = from != nullptr ? std::strchr (from, '%') : nullptr;
    if (p == nullptr)
    {
        c.begin = from != nullptr ? from + std::strlen (from) : nullptr;
        return false;
    }
    c.begin = p++;
    if (*p != '%')
    {
        for (; *p != 0 && std::strchr ("-+ #0", *p) != nullptr; ++p)
            c.alternate = c.alternate || *p == '#';
        if (*p == '*')
            c.starWidth = true, ++p;
        else
            while (isDigit (*p))
                ++p;
        if (*p == '.')
        {
            c.dot = p++;
            if (*p == '*')
                c.starPrecision = true, ++p;
            else
                while (isDigit (*p))
                    ++p;
        }
        c.lengthAt = p;
        if (*p != 0 && std::strchr ("hljztL", *p) != nullptr)
        {
            c.length[0] = *p++;
            if ((c.length[0] == 'h' || c.length[0] == 'l') && *p == c.length[0])
                c.length[1] = *p++;
        }
        // An argument's index ('$'), a flag {fmt} does not take ('\''), a letter it does not know.
        c.kind = kindOf (*p);
        if (c.kind == ArgumentKind::none)
            return false;
    }
    c.conversion = *p;
    c.end = from = p + 1;
    return true;
}

namespace
{
using Context = fmt::printf_context;
using Argument = fmt::basic_format_arg<Context>;

// Far more than any format of ours holds; a conversion beyond them ends the text.
constexpr int maxArguments = 32;
// A '*' width beyond this is one of this width.
constexpr int maxWidth = 1 << 24;

template <typename T>
Argument argument (T value) noexcept
{
    return fmt::detail::make_arg<Context> (value);
}

// An integer, read as its length modifier says it was passed (hh and h as int: {fmt} cuts them).
Argument readInteger (const FormatConversion& c, std::va_list& args) noexcept
{
    const std::string_view length (c.length);
    if (length == "l")
        return argument (va_arg (args, long));
    if (length == "ll" || length == "L")
        return argument (va_arg (args, long long));
    if (length == "j")
        return argument (va_arg (args, std::intmax_t));
    if (length == "z" || length == "t")
        return argument (va_arg (args, std::ptrdiff_t));
    return argument (va_arg (args, int));
}

// The precision written in the format, up to maxPrecision + 1.
int writtenPrecision (const FormatConversion& c) noexcept
{
    int precision = 0;
    for (const char* p = c.dot + 1; p < c.lengthAt; ++p)
        precision = std::min (precision * 10 + (*p - '0'), maxPrecision + 1);
    return precision;
}

// "%#g" as printf defines it, by %e's exponent X at P significant digits: %#f with P - 1 - X
// decimals when -4 <= X < P, else %#e with P - 1. ({fmt} 9 writes "100.0" where printf writes "100.",
// when the digits fill P.) Returns the letter, and sets the precision.
char alternateGeneral (char letter, double x, int& precision) noexcept
{
    const int p = precision < 0 ? 6 : std::max (precision, 1);
    char text[2 * maxPrecision];
    const auto r = std::to_chars (text, text + sizeof (text), std::fabs (x), std::chars_format::scientific, p - 1);
    const char* e = std::find (text, r.ptr, 'e') + 1;
    int exponent = 0;
    std::from_chars (e + (*e == '+' ? 1 : 0), r.ptr, exponent);
    const bool fixed = exponent >= -4 && exponent < p;
    precision = fixed ? p - 1 - exponent : p - 1;
    return fixed ? (letter == 'g' ? 'f' : 'F') : (letter == 'g' ? 'e' : 'E');
}

// The format with some conversions' precision and letter written again, made only when one is:
// a precision above maxPrecision, a negative '*' one (none) and "%#g". The precision becomes ".*",
// or nothing; a format too long for the copy ends the text at that conversion.
struct RewrittenFormat
{
    char text[512];
    std::size_t length = 0;
    const char* copied = nullptr; // the format before this is in text; null: no copy made

    bool rewrite (const char* format, const FormatConversion& c, bool withPrecision, char letter) noexcept
    {
        if (copied == nullptr)
        {
            if (std::strlen (format) + 2 * maxArguments >= sizeof (text))
                return false;
            copied = format;
        }
        append (copied, c.dot != nullptr ? c.dot : c.lengthAt);
        if (withPrecision)
            append (".*", nullptr);
        append (c.lengthAt, c.end - 1);
        text[length++] = letter;
        copied = c.end;
        return true;
    }

    std::string_view finish (const char* stop) noexcept
    {
        append (copied, stop);
        return { text, length };
    }

    void append (const char* from, const char* to) noexcept
    {
        const std::size_t n = to != nullptr ? (std::size_t) (to - from) : std::strlen (from);
        std::memcpy (text + length, from, n);
        length += n;
    }
};

// {fmt} 9 writes hexadecimal floats through snprintf, which reads the calling thread's locale: the
// thread has the "C" locale while it does (the host's own locale is left alone).
class CLocaleOnThisThread
{
public:
    CLocaleOnThisThread() noexcept : previous (cLocale != (locale_t) 0 ? uselocale (cLocale) : (locale_t) 0) {}
    ~CLocaleOnThisThread()
    {
        if (previous != (locale_t) 0)
            uselocale (previous);
    }
    CLocaleOnThisThread (const CLocaleOnThisThread&) = delete;
    CLocaleOnThisThread& operator= (const CLocaleOnThisThread&) = delete;

private:
    static inline const locale_t cLocale = newlocale (LC_NUMERIC_MASK, "C", (locale_t) 0);
    locale_t previous;
};
} // namespace

int formatTextV (char* out, std::size_t size, const char* format, std::va_list args) noexcept
{
    Argument values[maxArguments];
    int count = 0;
    RewrittenFormat rewritten;
    bool hexadecimal = false;
    std::va_list rest;
    va_copy (rest, args);
    const char* p = format;
    FormatConversion c;
    while (nextConversion (p, c) && count + 3 <= maxArguments)
    {
        if (c.starWidth)
            values[count++] = argument (std::clamp (va_arg (rest, int), -maxWidth, maxWidth));
        int precision = -1; // none
        if (c.starPrecision)
            precision = std::max (-1, va_arg (rest, int));
        else if (c.dot != nullptr)
            precision = writtenPrecision (c);

        bool rewrite = c.starPrecision && precision < 0;
        char letter = c.conversion;
        Argument value;
        if (c.kind == ArgumentKind::floating)
        {
            const double x = c.length[0] == 'L' ? (double) va_arg (rest, long double) : va_arg (rest, double);
            value = argument (x);
            rewrite = rewrite || (precision > maxPrecision && ! c.starPrecision);
            precision = std::min (precision, maxPrecision);
            if (c.alternate && (letter == 'g' || letter == 'G') && std::isfinite (x))
                letter = alternateGeneral (letter, x, precision), rewrite = true;
        }
        else if (c.kind == ArgumentKind::integer)
            value = readInteger (c, rest);
        else if (c.kind == ArgumentKind::text)
        {
            const char* text = va_arg (rest, const char*);
            value = argument (text != nullptr ? text : "(null)");
        }
        else if (c.kind == ArgumentKind::pointer)
            value = argument ((const void*) va_arg (rest, void*));

        if (rewrite && ! rewritten.rewrite (format, c, precision >= 0, letter))
            break;
        if (rewrite ? precision >= 0 : c.starPrecision)
            values[count++] = argument (precision);
        if (c.kind != ArgumentKind::none)
            values[count++] = value;
        hexadecimal = hexadecimal || letter == 'a' || letter == 'A';
    }
    va_end (rest);

    const char* stop = c.begin != nullptr ? c.begin : format;
    const auto written = rewritten.copied != nullptr ? rewritten.finish (stop) : std::string_view (format, (std::size_t) (stop - format));
    // As format_to_n writes: into out up to its size, the rest only counted.
    fmt::detail::iterator_buffer<char*, char, fmt::detail::fixed_buffer_traits> buffer (out, size > 0 ? size - 1 : 0);
    try
    {
        std::optional<CLocaleOnThisThread> cLocale;
        if (hexadecimal)
            cLocale.emplace();
        fmt::detail::vprintf (buffer, fmt::string_view (written.data(), written.size()), fmt::basic_format_args<Context> (values, count));
    }
    catch (...) // what was written before a conversion {fmt} refuses stays
    {
    }
    char* end = buffer.out();
    if (size > 0)
        *end = 0;
    return (int) std::min<std::size_t> (buffer.count(), INT32_MAX);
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
