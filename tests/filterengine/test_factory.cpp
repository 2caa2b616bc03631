/*
 * Checks what fxlib::createFilterKernels hands out for a type, an order and a stereo flag: the
 * number of state floats, four kernel pointers and a coefficient function. Each test goes through
 * ask, which calls the factory once and collects the results in an Answer. Expected values come
 * from allKernelKeys or from numbers written out in the tests. No kernel is run here; the pointers
 * are only compared with null, with each other or with known functions.
 */
#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <set>

using namespace filtertest;
using fxlib::FilterCoefficientFunction;
using fxlib::FilterPairKernel;
using fxlib::FilterSampleKernel;

namespace
{
struct Answer
{
    FilterSampleKernel sample = nullptr, block = nullptr;
    FilterPairKernel pairSample = nullptr, pairBlock = nullptr;
    FilterCoefficientFunction coefficients = nullptr;
    int32_t count = -1;
};

// Never called here; its address serves as a non-null marker that the factory has to replace.
void poisonKernel (fxlib::FilterSlot*, float*) {}

Answer ask (uint32_t type, int32_t order, uint8_t stereo)
{
    Answer a;
    // Poison the outputs so that "written in every case" is observable.
    a.sample = a.block = &poisonKernel;
    // Single and pair outputs alternate in the argument list, unlike the field order of Answer.
    // The sample and block pointers have the same type, so swapping them would still compile.
    a.count = fxlib::createFilterKernels (type, order, stereo, &a.sample, &a.pairSample, &a.block, &a.pairBlock, &a.coefficients);
    return a;
}

// Types 9 and up match on the type alone, so type 14 with order 7 still gives 16. A combination
// without a key, such as type 3 with order 5, gives 0, which the tests read as not offered.
int expectedFloats (uint32_t type, int32_t order)
{
    for (const auto& key : allKernelKeys())
        if (key.type == type && (key.order == order || type >= 9))
            return key.floats;
    return 0;
}
} // namespace

TEST (Factory, CountsAndNullsOverEveryTypeOrderAndFlag)
{
    // The extreme values catch an order or type used as a table index without a range check, or
    // arithmetic on it that overflows.
    const int32_t orders[] = { INT_MIN, -2, -1, 0, 1, 2, 3, 4, 5, 7, INT_MAX };
    const uint32_t types[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 1000, UINT_MAX };
    for (uint32_t type : types)
        for (int32_t order : orders)
            for (uint8_t stereo : { uint8_t (0), uint8_t (1), uint8_t (2), uint8_t (255) })
            {
                SCOPED_TRACE (testing::Message() << "type " << type << " order " << order << " stereo " << int (stereo));
                const Answer a = ask (type, order, stereo);
                const int floats = expectedFloats (type, order);
                // Any nonzero flag means stereo: 2 and 255 must double the count just as 1 does,
                // not multiply it by the flag.
                EXPECT_EQ (a.count, stereo ? 2 * floats : floats);
                // The five pointers come as a set, either all present or all null.
                const bool offered = floats > 0;
                EXPECT_EQ (a.sample != nullptr, offered);
                EXPECT_EQ (a.pairSample != nullptr, offered);
                EXPECT_EQ (a.block != nullptr, offered);
                EXPECT_EQ (a.pairBlock != nullptr, offered);
                EXPECT_EQ (a.coefficients != nullptr, offered);
            }
}

TEST (Factory, PublishedCounts)
{
    // Written out as numbers indexed by order, so a wrong entry in allKernelKeys cannot confirm
    // itself.
    const int lowpass[5] = { 3, 3, 4, 6, 8 };
    const int highpass[5] = { 1, 3, 5, 7, 9 };
    for (int order = 0; order <= 4; ++order)
    {
        EXPECT_EQ (ask (1, order, 0).count, lowpass[order]);
        EXPECT_EQ (ask (3, order, 0).count, highpass[order]);
    }
    EXPECT_EQ (ask (14, 0, 0).count, 16);
    EXPECT_EQ (ask (14, 0, 1).count, 32);
    // A stereo slot of type 14 fills the state array to its last float, so a larger count there
    // needs a larger array.
    EXPECT_EQ (ask (14, 0, 1).count, fxlib::FilterSlot::stateFloats);

    // Each pair lies just outside an offered range: the type after the last, an order for type 0
    // which has only order 0, an order above 4, and order 0 for type 5 which starts at 1.
    for (auto [type, order] : { std::pair<uint32_t, int32_t> { 15, 0 }, { 0, 1 }, { 3, 5 }, { 5, 0 } })
    {
        const Answer a = ask (type, order, 1);
        EXPECT_EQ (a.count, 0);
        // This pointer held poisonKernel before the call, so null proves that the factory wrote it
        // even when refusing.
        EXPECT_EQ (a.sample, nullptr);
        EXPECT_EQ (a.block, nullptr);
    }
}

TEST (Factory, OrderFreeTypesGiveOneSetForAnyOrder)
{
    for (uint32_t type = 9; type <= 14; ++type)
        for (uint8_t stereo : { uint8_t (0), uint8_t (1) })
        {
            // Order 0 serves as the reference. The other orders, negative and out of range ones
            // included, must return the very same pointers and not just equal counts.
            const Answer reference = ask (type, 0, stereo);
            for (int32_t order : { 4, 7, -1, INT_MIN })
            {
                const Answer a = ask (type, order, stereo);
                EXPECT_EQ (a.sample, reference.sample);
                EXPECT_EQ (a.pairSample, reference.pairSample);
                EXPECT_EQ (a.block, reference.block);
                EXPECT_EQ (a.pairBlock, reference.pairBlock);
                EXPECT_EQ (a.coefficients, reference.coefficients);
                EXPECT_EQ (a.count, reference.count);
            }
        }
}

TEST (Factory, EverySetHasItsOwnKernelsAndTheExpectedCoefficientFunction)
{
    // A set drops duplicates, so a kernel shared between two sets, or used for two roles, makes
    // the final size too small. A linker that folds identical functions could have the same
    // effect.
    std::set<void*> kernels;
    int sets = 0;
    for (const auto& key : allKernelKeys())
    {
        FilterCoefficientFunction expected = nullptr;
        switch (key.type)
        {
            case 0: expected = &fxlib::allpassCoefficient; break;
            case 9: expected = &fxlib::ladderCoefficients4; break;
            case 10: expected = &fxlib::stateVariableCoefficients2; break;
            case 11: expected = &fxlib::ladderCoefficients3; break;
            case 12: expected = &fxlib::bankCoefficients12; break;
            case 13: expected = &fxlib::bankCoefficients13; break;
            case 14: expected = &fxlib::bankCoefficients14; break;
            default:
            {
                // Types 1 to 8 choose by order alone. Entry 0 is never used, because order 0 takes
                // the one-pole branch below, with lowpass for types 1 and 2 and highpass for 3 and
                // 4.
                const FilterCoefficientFunction byOrder[5] = { nullptr, &fxlib::stateVariableCoefficients1,
                                                               &fxlib::stateVariableCoefficients2, &fxlib::stateVariableCoefficients3,
                                                               &fxlib::stateVariableCoefficients4 };
                if (key.order > 0)
                    expected = byOrder[key.order];
                else
                    expected = key.type <= 2 ? &fxlib::onePoleLowpassCoefficient : &fxlib::onePoleHighpassCoefficient;
            }
        }

        for (uint8_t stereo : { uint8_t (0), uint8_t (1) })
        {
            const Answer a = ask (key.type, key.order, stereo);
            EXPECT_EQ (a.coefficients, expected) << "type " << key.type << " order " << key.order;
            kernels.insert (reinterpret_cast<void*> (a.sample));
            kernels.insert (reinterpret_cast<void*> (a.pairSample));
            kernels.insert (reinterpret_cast<void*> (a.block));
            kernels.insert (reinterpret_cast<void*> (a.pairBlock));
            ++sets;
        }
    }
    // One set for type 0, five orders for each of types 1 to 4, four for each of 5 to 8 and one
    // for each of 9 to 14 make 1 + 20 + 16 + 6 = 43, doubled for mono and stereo. Four kernels
    // each give 344.
    EXPECT_EQ (sets, 86);
    EXPECT_EQ (kernels.size(), 344u);
}
