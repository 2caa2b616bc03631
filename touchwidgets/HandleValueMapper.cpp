/*
 * Maps each half of the value range linearly to its side of the centre: over 0 to 1 with centre
 * 0.7, 0.25 goes to 0.35 and 0.75 to 0.85.
 */
#include "touchwidgets/HandleValueMapper.h"

float RecentreHandleValueMapper::valueToPosition (float p, float minimum, float maximum)
{
    const float c = centre.get();
    return p >= 0.5f ? (maximum - c) * (p - 0.5f) * 2.0f + c : (c - minimum) * p * 2.0f + minimum;
}

float RecentreHandleValueMapper::positionToValue (float q, float minimum, float maximum)
{
    const float c = centre.get();
    // A centre at the maximum leaves no upper side to divide by.
    if (q >= c)
        return maximum - c == 0.0f ? 0.5f : (q - c) * (0.5f / (maximum - c)) + 0.5f;
    return c - minimum == 0.0f ? 0.0f : q * 0.5f / (c - minimum);
}
