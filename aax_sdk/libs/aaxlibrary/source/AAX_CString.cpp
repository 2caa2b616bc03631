/*
 * Wraps a text string behind the AAX_IString interface, taking a null C string as empty text, and
 * converts between text and numbers the same way whatever locale the process runs in.
 */
#include "aax_sdk/interfaces/AAX_CString.h"

#include <cstring>
#include <locale>
#include <sstream>

AAX_CString::AAX_CString (const char* t) : text (t != nullptr ? t : "") {}

AAX_CString::AAX_CString (const AAX_IString& other) : text (other.get()) {}

uint32_t AAX_CString::length() const { return static_cast<uint32_t> (text.size()); }

uint32_t AAX_CString::maxLength() const { return 0xFFFFFFFEu; }

const char* AAX_CString::get() const { return text.c_str(); }

void AAX_CString::set (const char* t) { text = t != nullptr ? t : ""; }

AAX_IString& AAX_CString::operator= (const char* t)
{
    set (t);
    return *this;
}

AAX_IString& AAX_CString::operator= (const AAX_IString& other)
{
    if (&other != this)
        text = other.get();

    return *this;
}

AAX_CString& AAX_CString::operator= (const AAX_CString& other)
{
    if (&other != this)
        text = other.text;

    return *this;
}

AAX_CString& AAX_CString::operator= (AAX_CString&& other) noexcept
{
    text = std::move (other.text);
    return *this;
}

void AAX_CString::clear() noexcept { text.clear(); }

void AAX_CString::erase (uint32_t position, uint32_t count) { text.erase (position, count); }

// Fixed notation with the classic locale gives a point as decimal mark and exactly precision
// digits after it: 1.5 with precision 2 appends "1.50".
void AAX_CString::appendNumber (double value, int32_t precision)
{
    std::ostringstream out;
    out.imbue (std::locale::classic());
    out.setf (std::ios::fixed, std::ios::floatfield);
    out.precision (precision);
    out << value;
    text += out.str();
}

// Reads a number from the start of the text and ignores what follows, so "3.5 dB" gives 3.5 and
// true. Empty or non-numeric text gives false and sets value to 0.0.
bool AAX_CString::toDouble (double& value) const
{
    std::istringstream in (text);
    in.imbue (std::locale::classic());

    double read = 0.0;
    in >> read;

    if (in.fail())
    {
        value = 0.0;
        return false;
    }

    value = read;
    return true;
}

bool AAX_CString::operator!= (const char* t) const { return text != (t != nullptr ? t : ""); }
