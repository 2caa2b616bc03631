/*
 * Stands for one page table obtained from a createPageTable overload of AAX_IController, with
 * every operation sharing the same shape of one pointer in and a result code out.
 */
#pragma once

#include "aax_sdk/interfaces/AAX.h"

// A copy of a control-surface page table. Nothing in the plug-in reads one yet; every operation
// only reaches the host.
class AAX_IPageTable
{
public:
    // The caller of createPageTable deletes the table through this type, which needs a virtual
    // destructor.
    virtual ~AAX_IPageTable() = default;

    // The argument is untyped here and in the operations below, so the compiler cannot catch a
    // pointer to the wrong kind of object.
    virtual AAX_Result operation1 (void* argument) = 0;
    virtual AAX_Result operation2 (void* argument) = 0;
    virtual AAX_Result operation3 (void* argument) = 0;
    virtual AAX_Result operation4 (void* argument) = 0;
    virtual AAX_Result operation5 (void* argument) = 0;
    virtual AAX_Result operation6 (void* argument) = 0;
    virtual AAX_Result operation7 (void* argument) = 0;
    virtual AAX_Result operation8 (void* argument) = 0;
    virtual AAX_Result operation9 (void* argument) = 0;
    virtual AAX_Result operation10 (void* argument) = 0;
    virtual AAX_Result operation11 (void* argument) = 0;
    virtual AAX_Result operation12 (void* argument) = 0;
    virtual AAX_Result operation13 (void* argument) = 0;
    virtual AAX_Result operation14 (void* argument) = 0;
    virtual AAX_Result operation15 (void* argument) = 0;
    virtual AAX_Result operation16 (void* argument) = 0;
    virtual AAX_Result operation17 (void* argument) = 0;
};
