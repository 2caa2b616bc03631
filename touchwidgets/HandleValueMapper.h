#pragma once

#include "core/Signals.h"

// A non-linear mapping between a handle's value and its position along its travel (both as
// proportions of the range).
class HandleValueMapper
{
public:
    virtual ~HandleValueMapper() = default;
    virtual float valueToPosition (float proportion, float minimum, float maximum) = 0;
    virtual float positionToValue (float position, float minimum, float maximum) = 0;
};

// Puts the middle value at `centre` and spreads each half of the range linearly over its side,
// so a neutral setting sits at a level that another value decides.
class RecentreHandleValueMapper : public HandleValueMapper
{
public:
    float valueToPosition (float proportion, float minimum, float maximum) override;
    float positionToValue (float position, float minimum, float maximum) override;

    Property<float> centre { 0.5f };
};
