#pragma once

#include <cstdint>

// The string interface through which names, identifiers and value texts pass between the host and
// the plug-in's objects. Foreign implementations are read only through these operations.
class AAX_IString
{
public:
    virtual ~AAX_IString() = default;

    virtual uint32_t length() const = 0;
    virtual uint32_t maxLength() const = 0;
    // The characters, terminated by a zero byte; valid until the next change.
    virtual const char* get() const = 0;
    virtual void set (const char* text) = 0;
    virtual AAX_IString& operator= (const char* text) = 0;
    virtual AAX_IString& operator= (const AAX_IString& other) = 0;

protected:
    AAX_IString() = default;
    AAX_IString (const AAX_IString&) = default;
};
