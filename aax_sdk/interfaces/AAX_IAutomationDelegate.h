#pragma once

#include "aax_sdk/interfaces/AAX.h"

// The host's parameter automation. Parameters register while they have a delegate, ask the host
// for value changes and report the values they actually took.
class AAX_IAutomationDelegate
{
public:
    virtual ~AAX_IAutomationDelegate() = default;

    virtual AAX_Result registerParameter (const char* parameterId) = 0;
    virtual AAX_Result unregisterParameter (const char* parameterId) = 0;
    virtual AAX_Result requestValueChange (const char* parameterId, double normalizedValue) const = 0;
    virtual AAX_Result reportCurrentValue (const char* parameterId, double normalizedValue) const = 0;
    virtual AAX_Result touchParameter (const char* parameterId) = 0;
    virtual AAX_Result releaseParameter (const char* parameterId) = 0;
    virtual AAX_Result unusedOperation7 (void* argument) = 0;
};
