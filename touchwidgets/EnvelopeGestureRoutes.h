#pragma once

#include "touchwidgets/EnvelopeGeometry.h"
#include "touchwidgets/EnvelopeParameterValues.h"

// The elements whose gesture a handle's drag holds: a point handle's time first, then its level
// (-1: none). The envelope widget and the envelope overlay route their drags alike.
struct EnvelopeGestureRoute
{
    EnvelopeGeometry::HandleId handle;
    int first, second;
};

namespace EnvelopeGestureRoutes
{
using Values = EnvelopeParameterValues;

inline constexpr EnvelopeGestureRoute envelopeGestureRoutes[] = {
    { EnvelopeGeometry::delay, Values::delay, -1 },
    { EnvelopeGeometry::attack, Values::attack, -1 },
    { EnvelopeGeometry::hold, Values::hold, -1 },
    { EnvelopeGeometry::decay1Level1, Values::decay1, Values::level1 },
    { EnvelopeGeometry::decay, Values::decay, -1 },
    { EnvelopeGeometry::sustain, Values::sustain, -1 },
    { EnvelopeGeometry::fade, Values::fade, -1 },
    { EnvelopeGeometry::release, Values::release, -1 },
    { EnvelopeGeometry::pitchLevel1, Values::pitchLevel1, -1 },
    { EnvelopeGeometry::pitchDelayLevel2, Values::pitchDelay, Values::pitchLevel2 },
    { EnvelopeGeometry::pitchAttackLevel3, Values::pitchAttack, Values::pitchLevel3 },
    { EnvelopeGeometry::pitchDecaySustain, Values::pitchDecay, Values::pitchSustain },
    { EnvelopeGeometry::pitchReleaseLevel5, Values::pitchRelease, Values::pitchLevel5 },
};

} // namespace EnvelopeGestureRoutes
