#pragma once

#include "aax_sdk/interfaces/AAX_ITaperDelegate.h"

#include <cstdint>

// A straight line between minimum and maximum. The minimum may lie above the maximum: values are
// still limited to the range between the two, and normalizing runs from minimum to maximum.
// RealPrecision 0 means real values are not rounded; no other precision is used here.
template <typename T, int32_t RealPrecision = 0>
class AAX_CLinearTaperDelegate : public AAX_ITaperDelegate<T>
{
    static_assert (RealPrecision == 0, "only unrounded real values are supported");

public:
    AAX_CLinearTaperDelegate (T minimumValue = T (0), T maximumValue = T (1)) : minimum (minimumValue), maximum (maximumValue) {}

    AAX_CLinearTaperDelegate* clone() const override { return new AAX_CLinearTaperDelegate (*this); }
    T getMaximumValue() const override { return maximum; }
    T getMinimumValue() const override { return minimum; }

    T constrainRealValue (T value) const override
    {
        if (minimum == maximum)
            return minimum;

        const T hi = maximum > minimum ? maximum : minimum;
        const T lo = maximum > minimum ? minimum : maximum;

        if (value > hi)
            return hi;

        if (value < lo)
            return lo;

        return value; // a value that is not a number passes unchanged
    }

    T normalizedToReal (double normalizedValue) const override
    {
        const double real = (double (maximum) - double (minimum)) * normalizedValue + double (minimum);
        return constrainRealValue (static_cast<T> (real));
    }

    double realToNormalized (T realValue) const override
    {
        const T constrained = constrainRealValue (realValue);

        if (maximum == minimum)
            return 0.5;

        return (double (constrained) - double (minimum)) / (double (maximum) - double (minimum));
    }

private:
    T minimum;
    T maximum;
};
