#pragma once

// The library's seven reverbs.

#include "fxmodules/ReverbLarge.h"
#include "fxmodules/ReverbLarge2.h"
#include "fxmodules/ReverbMediumSmall.h"
#include "fxmodules/ReverbSpacy.h"
