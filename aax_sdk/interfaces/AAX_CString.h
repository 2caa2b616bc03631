#pragma once

#include "aax_sdk/interfaces/AAX_IString.h"

#include <string>

// The library's string: one byte string (no encoding imposed) plus the few operations the
// display delegates need. Numbers are always written and read in the "C" locale.
class AAX_CString : public AAX_IString
{
public:
    AAX_CString() = default;
    AAX_CString (const char* text); // null gives the empty string
    AAX_CString (const AAX_CString& other) = default;
    AAX_CString (AAX_CString&& other) noexcept = default;
    AAX_CString (const AAX_IString& other);
    ~AAX_CString() override = default;

    uint32_t length() const override;
    uint32_t maxLength() const override;
    const char* get() const override;
    void set (const char* text) override;
    AAX_IString& operator= (const char* text) override;
    AAX_IString& operator= (const AAX_IString& other) override;
    AAX_CString& operator= (const AAX_CString& other);
    AAX_CString& operator= (AAX_CString&& other) noexcept;

    void clear() noexcept;

    // Removes count characters from position on (or all that remain); a position past the end
    // throws std::out_of_range.
    void erase (uint32_t position, uint32_t count);

    // Appends the value in fixed notation with precision digits after the point.
    void appendNumber (double value, int32_t precision);

    // Reads the text as a number the way a stream extraction does: leading white space skipped,
    // trailing text ignored. On failure writes 0 and returns false.
    bool toDouble (double& value) const;

    bool operator!= (const char* text) const;
    bool operator== (const char* text) const { return ! operator!= (text); }
    char operator[] (uint32_t index) const { return text[index]; }

    const std::string& stdString() const noexcept { return text; }

private:
    std::string text;
};
