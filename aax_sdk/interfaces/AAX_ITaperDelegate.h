#pragma once

// Maps between a parameter's real value and the normalized 0..1 value the host works with, and
// limits real values to the parameter's range. Parameters keep clones, never shared delegates.
class AAX_ITaperDelegateBase
{
public:
    virtual ~AAX_ITaperDelegateBase() = default;
};

template <typename T>
class AAX_ITaperDelegate : public AAX_ITaperDelegateBase
{
public:
    virtual AAX_ITaperDelegate* clone() const = 0;
    virtual T getMaximumValue() const = 0;
    virtual T getMinimumValue() const = 0;
    virtual T constrainRealValue (T value) const = 0;
    virtual T normalizedToReal (double normalizedValue) const = 0;
    virtual double realToNormalized (T realValue) const = 0;
};
