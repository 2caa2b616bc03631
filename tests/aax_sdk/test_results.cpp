/*
 * Checks the texts made from result codes, the exceptions that carry them, and the checked result
 * that throws when its code is not accepted. A code is assigned first and judged only when check()
 * is called, against a set of accepted codes that the caller fills. The plain tests need no host,
 * while the checked-result tests use the host fixture to read the trace written on a throw.
 */
#include "aax_sdk/interfaces/AAX_Exception.h"
#include "HostServicesFixture.h"

#include <gtest/gtest.h>

#include <climits>

TEST (ResultCodes, NamesOfKnownAndUnknownCodes)
{
    // -20000 and -20047 lie just outside the known run of -20001 to -20046, and INT32_MIN is the
    // lowest value the type can hold.
    const std::pair<AAX_Result, const char*> cases[] = {
        { 0, "AAX_SUCCESS" },
        { -20001, "AAX_ERROR_INVALID_PARAMETER_ID" },
        { -20004, "AAX_ERROR_NULL_OBJECT" },
        { -20009, "AAX_ERROR_UNIMPLEMENTED" },
        { -20022, "AAX_RESULT_PACKET_STREAM_NOT_EMPTY" },
        { -20026, "AAX_ERROR_MALFORMED_CHUNK" },
        { -20042, "AAX_ERROR_UNKNOWN_EXCEPTION" },
        { -20046, "AAX_ERROR_ARGUMENT_BUFFER_OVERFLOW" },
        { -20047, "<unknown error code>" },
        { -20000, "<unknown error code>" },
        { 1, "<unknown error code>" },
        { -333, "<unknown error code>" },
        { INT32_MIN, "<unknown error code>" },
    };

    for (auto& [code, name] : cases)
        EXPECT_STREQ (AAX::resultCodeName (code), name) << code;
}

TEST (ResultCodes, EveryLibraryCodeHasItsOwnName)
{
    std::set<std::string> names;

    for (AAX_Result code = -20046; code <= -20001; ++code)
    {
        const std::string name = AAX::resultCodeName (code);
        // rfind() with position 0 matches only at the start, so this is a prefix test; it also
        // fails for the text given to unknown codes.
        EXPECT_EQ (name.rfind ("AAX_", 0), 0u) << code;
        names.insert (name);
    }

    // -20046 to -20001 is 46 codes. The set drops repeats, so a name shared by two codes would
    // make it smaller.
    EXPECT_EQ (names.size(), 46u);
}

TEST (ResultCodes, DescriptionCarriesTheSignedCode)
{
    EXPECT_EQ (AAX::describeResultCode (-20004), "AAX_ERROR_NULL_OBJECT (-20004)");
    EXPECT_EQ (AAX::describeResultCode (-5), "<unknown error code> (-5)");
    EXPECT_EQ (AAX::describeResultCode (0), "AAX_SUCCESS (0)");
}

TEST (ResultCodes, WhatTextAppendsFunctionAndLineOnlyWhenGiven)
{
    EXPECT_EQ (AAX::composeWhatText ("desc", "", ""), "desc");
    EXPECT_EQ (AAX::composeWhatText ("desc", "f", "12"), "desc func:f line:12");
    // Function and line are independent: either can be given without the other.
    EXPECT_EQ (AAX::composeWhatText ("desc", "", "12"), "desc line:12");
    EXPECT_EQ (AAX::composeWhatText ("desc", "f", ""), "desc func:f");

    const AAX::Exception::Any e ("broken", "f", "12");
    EXPECT_STREQ (e.what(), "broken func:f line:12");

    // Copies and moves carry all four texts.
    AAX::Exception::Any copy (e);
    EXPECT_EQ (copy.function, "f");
    AAX::Exception::Any moved (std::move (copy));
    EXPECT_EQ (moved.line, "12");
    EXPECT_EQ (moved.whatText, "broken func:f line:12");
}

using CheckedResultTest = HostServicesTest;

TEST_F (CheckedResultTest, AcceptedResultPassesUntouched)
{
    AAX_CheckedResult r;
    r.acceptedResults.insert (0);
    r = 0;
    EXPECT_NO_THROW (r.check());
    EXPECT_EQ (r.current, 0);
    EXPECT_EQ (r.lastError, 0);

    // Any accepted code passes, not only success.
    r.acceptedResults.insert (-20009);
    r = -20009;
    EXPECT_NO_THROW (r.check());
    EXPECT_EQ (r.current, -20009);
    // An accepted code is not recorded as an error, even when it is not success.
    EXPECT_EQ (r.lastError, 0);
}

TEST_F (CheckedResultTest, UnacceptedResultThrowsResetsAndTraces)
{
    startServices();

    // Constructing with an error code does not throw; that waits for check().
    AAX_CheckedResult r (-20004);
    r.acceptedResults.insert (0);

    try
    {
        r.check();
        // FAIL() records the failure and returns from the test instead of throwing, so the handler
        // below cannot swallow it.
        FAIL() << "no exception";
    }
    catch (const AAX::Exception::ResultError& e)
    {
        EXPECT_EQ (e.result, -20004);
        EXPECT_EQ (e.description, "AAX_ERROR_NULL_OBJECT (-20004)");
        EXPECT_EQ (e.whatText, e.description);
        EXPECT_TRUE (e.function.empty());
        EXPECT_TRUE (e.line.empty());
    }

    // The throw puts the current code back to 0, so the object can be used again, and the rejected
    // code survives in lastError.
    EXPECT_EQ (r.current, 0);
    EXPECT_EQ (r.lastError, -20004);

    ASSERT_EQ (traces().size(), 1u);
    EXPECT_EQ (traces()[0], (std::vector<std::string> { "0x04000000", "AAX_CheckedResult - throwing AAX_ERROR_NULL_OBJECT (-20004)" }));
}

TEST_F (CheckedResultTest, EmptyAcceptedSetRejectsEvenSuccessAndWorksWithoutAHost)
{
    // A new object holds 0 but accepts nothing, so even success is rejected until the caller
    // inserts it. Services are not started here, so the throw has to work without a trace.
    AAX_CheckedResult r;
    EXPECT_THROW (r.check(), AAX::Exception::ResultError);
    EXPECT_EQ (r.lastError, 0);

    // A result error is also caught as the library's general exception.
    r.acceptedResults.insert (0);
    r = -20042;
    EXPECT_THROW (r.check(), AAX::Exception::Any);
    EXPECT_EQ (r.lastError, -20042);
}
