#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

// Numbers written and read as text, the same in every locale. The C library's printf, scanf and
// strtod follow LC_NUMERIC, which a host sets to its user's locale: in a comma locale they write
// "2,49 s" and stop reading "2.49" at the point. A plug-in may not change the host's locale, so
// every text the instrument writes or reads goes through these instead: they write through {fmt}'s
// printf and read through std::from_chars, which know no locale, so '.' is the decimal point whatever the
// process's or the calling thread's locale. Nothing here allocates (but formatString's result) or
// takes a lock, so any thread may call them.
namespace platform
{
// snprintf with printf's formats (flags "-+ #0", width and precision with '*', the length
// modifiers hh h l ll j z t L, the conversions d i u o x X c s p f F e E g G a A and %%), its
// numbers written as in the "C" locale. Writes at most size bytes, the terminator included (none
// when size is 0), and returns the length of the whole text. A conversion it does not write (or a
// format cut off) ends the text at its '%'. A floating-point precision above maxPrecision counts
// as maxPrecision, an 'L' argument is written at double precision, and "%.0d" writes a zero as "0".
int formatText (char* out, std::size_t size, const char* format, ...) noexcept __attribute__ ((format (printf, 3, 4)));
int formatTextV (char* out, std::size_t size, const char* format, std::va_list args) noexcept;
constexpr int maxPrecision = 100;

// What one conversion of a format takes as its value.
enum class ArgumentKind
{
    none,    // "%%"
    integer, // d i u o x X c, an int or as its length modifier says
    floating,
    text,
    pointer
};

// One conversion of a printf format, as formatText reads it.
struct FormatConversion
{
    const char* begin = nullptr;                   // its '%'
    const char* dot = nullptr;                     // its precision's '.', else null
    const char* lengthAt = nullptr;                // past its precision: its length modifier, then its letter
    const char* end = nullptr;                     // past its letter
    bool alternate = false;                        // the '#' flag
    bool starWidth = false, starPrecision = false; // int arguments before the value
    char length[3] {};                             // "", "hh", "h", "l", "ll", "j", "z", "t" or "L"
    char conversion = 0;
    ArgumentKind kind = ArgumentKind::none;
};

// Reads the first conversion at or after from into c and moves from past it. False when none is
// left or the format breaks there; c.begin is then where formatText's text ends.
bool nextConversion (const char*& from, FormatConversion& c) noexcept;

// The whole formatted text, for callers that build strings anyway (messages, tools' reports).
std::string formatString (const char* format, ...) __attribute__ ((format (printf, 1, 2)));
// fprintf: the formatted text written to a stream. Returns its length, or -1 when writing fails.
int printText (std::FILE* stream, const char* format, ...) __attribute__ ((format (printf, 2, 3)));

// How much of a number readNumber accepts.
enum class NumberSyntax
{
    // As strtod reads in the "C" locale (and scanf's %f): blanks skipped, a sign, digits with at
    // most one '.', an exponent ("1e3"), "inf", "infinity" and "nan" in any case. Hexadecimal
    // numbers are not read ("0x10" reads as 0, up to the 'x').
    c,
    // Digits with at most one '.' and a sign, nothing else: what a user types as an amount.
    decimal
};

// Reads the number at the start of text. Returns the end of what was read, or nullptr (value
// untouched) when no number starts there. A number too large for the type reads as ±infinity and
// one too small as ±0, as strtod gives them. The float forms round once, from the text.
const char* readNumber (const char* text, double& value, NumberSyntax syntax = NumberSyntax::c) noexcept;
const char* readNumber (const char* text, float& value, NumberSyntax syntax = NumberSyntax::c) noexcept;
// The same within [text, end): nothing at or past end is read.
const char* readNumber (const char* text, const char* end, double& value, NumberSyntax syntax = NumberSyntax::c) noexcept;
} // namespace platform
