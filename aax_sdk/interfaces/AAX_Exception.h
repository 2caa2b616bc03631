#pragma once

#include "aax_sdk/interfaces/AAX.h"

#include <set>
#include <string>

// The end of a host's call into the plug-in written as a function try block: anything thrown
// inside (out of memory, an index out of a container's range) answers `failure` instead of going
// on into the host, which ends unless it catches it. Costs nothing unless something is thrown.
#define AAX_HOST_CALL_FAILURE(failure) \
    catch (...) { return failure; }

namespace AAX
{
// The fixed name of a result code, or "<unknown error code>".
const char* resultCodeName (AAX_Result code) noexcept;

// The name followed by the signed decimal code in parentheses: "AAX_ERROR_NULL_OBJECT (-20004)".
std::string describeResultCode (AAX_Result code);

// The description, then " func:" and the function and " line:" and the line, each only when given.
std::string composeWhatText (const std::string& description, const std::string& function, const std::string& line);

namespace Exception
{
// The library's own exception: a description, where it came from, and the composed text that
// catchers print. Deliberately not derived from std::exception: catchers tell the two apart.
class Any
{
public:
    explicit Any (std::string description, std::string function = {}, std::string line = {});
    virtual ~Any() = default;

    Any (const Any&) = default;
    Any (Any&&) = default;
    Any& operator= (const Any&) = default;
    Any& operator= (Any&&) = default;

    const char* what() const noexcept { return whatText.c_str(); }

    std::string description;
    std::string function;
    std::string line;
    std::string whatText;
};

// A result code that a check did not accept.
class ResultError : public Any
{
public:
    explicit ResultError (AAX_Result result, std::string function = {}, std::string line = {});

    AAX_Result result;
};
} // namespace Exception
} // namespace AAX

// Turns results that are not in the accepted set into exceptions, for code that would rather
// unwind than test every call.
class AAX_CheckedResult
{
public:
    AAX_CheckedResult() = default;
    explicit AAX_CheckedResult (AAX_Result result) : current (result) {}

    AAX_CheckedResult& operator= (AAX_Result result)
    {
        current = result;
        return *this;
    }

    // Returns when the current result is accepted; otherwise resets it to 0, remembers it as the
    // last error, traces it and throws AAX::Exception::ResultError.
    void check();

    AAX_Result current = AAX_SUCCESS;
    AAX_Result lastError = AAX_SUCCESS;
    std::set<AAX_Result> acceptedResults;
};
