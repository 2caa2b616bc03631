#pragma once

#include "aax_sdk/interfaces/AAX_CString.h"

#include <cstdint>

// Turns a parameter's real value into text for the host and reads text back into a value.
class AAX_IDisplayDelegateBase
{
public:
    virtual ~AAX_IDisplayDelegateBase() = default;
};

template <typename T>
class AAX_IDisplayDelegate : public AAX_IDisplayDelegateBase
{
public:
    virtual AAX_IDisplayDelegate* clone() const = 0;
    // The text cut to at most maxNumChars characters (none for a limit of 0 or below).
    virtual bool valueToString (T value, int32_t maxNumChars, AAX_CString* valueString) const = 0;
    virtual bool valueToString (T value, AAX_CString* valueString) const = 0;
    virtual bool stringToValue (const AAX_CString& valueString, T* value) const = 0;
};
