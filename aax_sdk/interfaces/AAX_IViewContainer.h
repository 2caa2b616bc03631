/*
 * Gives the editor its native parent view, the modifier keys and a way to ask for a new size, and
 * lets it offer mouse events on a parameter's control to the host first.
 */
#pragma once

#include "aax_sdk/interfaces/AAX.h"
#include "aax_sdk/interfaces/AAX_IACFRuntime.h"

#include <cstdint>

// The host window the editor lives in.
class AAX_IViewContainer
{
public:
    virtual ~AAX_IViewContainer() = default;

    virtual int32_t queryContainerType() = 0;
    // Untyped because the view differs by platform; queryContainerType tells what to cast it to.
    virtual void* queryNativeView() = 0;
    virtual AAX_Result queryModifiers (uint32_t* modifiers) = 0;
    // Non-zero: the host refused the size.
    virtual AAX_Result requestViewSize (AAX_Point* size) = 0;
    // When the host reports success it has handled the event, and the editor should not act on it
    // too.
    virtual AAX_Result forwardParameterMouseDown (const char* parameterId, uint32_t modifiers) = 0;
    virtual AAX_Result forwardParameterMouseDrag (const char* parameterId, uint32_t modifiers) = 0;
    virtual AAX_Result forwardParameterMouseUp (const char* parameterId, uint32_t modifiers) = 0;
    virtual AAX_Result unusedOperation8 (void* argument) = 0;
    virtual AAX_Result unusedOperation9 (void* argument) = 0;
    virtual AAX_Result unusedOperation10 (void* argument) = 0;
};
