#pragma once

#include "aax_sdk/interfaces/AAX_IDisplayDelegate.h"

#include <cstdint>

// Numbers in fixed notation with Precision digits after the point, in the "C" locale. Variant 0
// is the plain number; no other variant is used here.
template <typename T, uint32_t Precision = 2, uint32_t Variant = 0>
class AAX_CNumberDisplayDelegate : public AAX_IDisplayDelegate<T>
{
    static_assert (Variant == 0, "only the plain number display is supported");

public:
    AAX_CNumberDisplayDelegate* clone() const override { return new AAX_CNumberDisplayDelegate(); }

    bool valueToString (T value, AAX_CString* valueString) const override
    {
        if (valueString == nullptr)
            return false;

        valueString->clear();
        valueString->appendNumber (double (value), int32_t (Precision));
        return true;
    }

    bool valueToString (T value, int32_t maxNumChars, AAX_CString* valueString) const override
    {
        if (! valueToString (value, valueString))
            return false;

        const uint32_t limit = maxNumChars > 0 ? uint32_t (maxNumChars) : 0u;

        if (valueString->length() > limit)
            valueString->erase (limit, valueString->length() - limit);

        // A cut that ends on the decimal point drops the point too.
        if (maxNumChars > 0 && valueString->length() == limit && (*valueString)[limit - 1] == '.')
            valueString->erase (limit - 1, 1);

        return true;
    }

    bool stringToValue (const AAX_CString& valueString, T* value) const override
    {
        if (value == nullptr)
            return false;

        double read = 0.0;

        if (! valueString.toDouble (read))
        {
            *value = T (0);
            return false;
        }

        *value = static_cast<T> (read);
        return true;
    }
};
