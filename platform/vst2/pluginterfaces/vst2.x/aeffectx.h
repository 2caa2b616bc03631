#pragma once

// The extended VST2 declarations live with the base ones: see aeffect.h.
#include "aeffect.h"
