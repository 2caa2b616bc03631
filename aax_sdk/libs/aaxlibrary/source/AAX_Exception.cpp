/*
 * Turns result codes into readable text and into exceptions. A code is first paired with its name,
 * then joined with an optional function and line into the message an exception carries.
 * AAX_CheckedResult::check connects the two worlds: it lets accepted codes pass and, for others,
 * records the code, traces the message and throws a ResultError.
 */
#include "aax_sdk/interfaces/AAX_Exception.h"
#include "aax_sdk/interfaces/AAXHostServicesGlobal.h"

namespace AAX
{
// Returns string literals, so the pointer stays valid for the life of the program, nothing is
// allocated, and the caller must not free it.
const char* resultCodeName (AAX_Result code) noexcept
{
    switch (code)
    {
        case AAX_SUCCESS: return "AAX_SUCCESS";
        case AAX_ERROR_INVALID_PARAMETER_ID: return "AAX_ERROR_INVALID_PARAMETER_ID";
        case AAX_ERROR_INVALID_STRING_CONVERSION: return "AAX_ERROR_INVALID_STRING_CONVERSION";
        case AAX_ERROR_INVALID_METER_INDEX: return "AAX_ERROR_INVALID_METER_INDEX";
        case AAX_ERROR_NULL_OBJECT: return "AAX_ERROR_NULL_OBJECT";
        case AAX_ERROR_OLDER_VERSION: return "AAX_ERROR_OLDER_VERSION";
        case AAX_ERROR_INVALID_CHUNK_INDEX: return "AAX_ERROR_INVALID_CHUNK_INDEX";
        case AAX_ERROR_INVALID_CHUNK_ID: return "AAX_ERROR_INVALID_CHUNK_ID";
        case AAX_ERROR_INCORRECT_CHUNK_SIZE: return "AAX_ERROR_INCORRECT_CHUNK_SIZE";
        case AAX_ERROR_UNIMPLEMENTED: return "AAX_ERROR_UNIMPLEMENTED";
        case AAX_ERROR_INVALID_PARAMETER_INDEX: return "AAX_ERROR_INVALID_PARAMETER_INDEX";
        case AAX_ERROR_NOT_INITIALIZED: return "AAX_ERROR_NOT_INITIALIZED";
        case AAX_ERROR_ACF_ERROR: return "AAX_ERROR_ACF_ERROR";
        case AAX_ERROR_INVALID_METER_TYPE: return "AAX_ERROR_INVALID_METER_TYPE";
        case AAX_ERROR_CONTEXT_ALREADY_HAS_METERS: return "AAX_ERROR_CONTEXT_ALREADY_HAS_METERS";
        case AAX_ERROR_NULL_COMPONENT: return "AAX_ERROR_NULL_COMPONENT";
        case AAX_ERROR_PORT_ID_OUT_OF_RANGE: return "AAX_ERROR_PORT_ID_OUT_OF_RANGE";
        case AAX_ERROR_FIELD_TYPE_DOES_NOT_SUPPORT_DIRECT_ACCESS: return "AAX_ERROR_FIELD_TYPE_DOES_NOT_SUPPORT_DIRECT_ACCESS";
        case AAX_ERROR_DIRECT_ACCESS_OUT_OF_BOUNDS: return "AAX_ERROR_DIRECT_ACCESS_OUT_OF_BOUNDS";
        case AAX_ERROR_FIFO_FULL: return "AAX_ERROR_FIFO_FULL";
        case AAX_ERROR_INITIALIZING_PACKET_STREAM_THREAD: return "AAX_ERROR_INITIALIZING_PACKET_STREAM_THREAD";
        case AAX_ERROR_POST_PACKET_FAILED: return "AAX_ERROR_POST_PACKET_FAILED";
        case AAX_RESULT_PACKET_STREAM_NOT_EMPTY: return "AAX_RESULT_PACKET_STREAM_NOT_EMPTY";
        case AAX_RESULT_ADD_FIELD_UNSUPPORTED_FIELD_TYPE: return "AAX_RESULT_ADD_FIELD_UNSUPPORTED_FIELD_TYPE";
        case AAX_ERROR_MIXER_THREAD_FALLING_BEHIND: return "AAX_ERROR_MIXER_THREAD_FALLING_BEHIND";
        case AAX_ERROR_INVALID_FIELD_INDEX: return "AAX_ERROR_INVALID_FIELD_INDEX";
        case AAX_ERROR_MALFORMED_CHUNK: return "AAX_ERROR_MALFORMED_CHUNK";
        case AAX_ERROR_TOD_BEHIND: return "AAX_ERROR_TOD_BEHIND";
        case AAX_RESULT_NEW_PACKET_POSTED: return "AAX_RESULT_NEW_PACKET_POSTED";
        case AAX_ERROR_PLUGIN_NOT_AUTHORIZED: return "AAX_ERROR_PLUGIN_NOT_AUTHORIZED";
        case AAX_ERROR_PLUGIN_NULL_PARAMETER: return "AAX_ERROR_PLUGIN_NULL_PARAMETER";
        case AAX_ERROR_NOTIFICATION_FAILED: return "AAX_ERROR_NOTIFICATION_FAILED";
        case AAX_ERROR_INVALID_VIEW_SIZE: return "AAX_ERROR_INVALID_VIEW_SIZE";
        case AAX_ERROR_SIGNED_INT_OVERFLOW: return "AAX_ERROR_SIGNED_INT_OVERFLOW";
        case AAX_ERROR_NO_COMPONENTS: return "AAX_ERROR_NO_COMPONENTS";
        case AAX_ERROR_DUPLICATE_EFFECT_ID: return "AAX_ERROR_DUPLICATE_EFFECT_ID";
        case AAX_ERROR_DUPLICATE_TYPE_ID: return "AAX_ERROR_DUPLICATE_TYPE_ID";
        case AAX_ERROR_EMPTY_EFFECT_NAME: return "AAX_ERROR_EMPTY_EFFECT_NAME";
        case AAX_ERROR_UNKNOWN_PLUGIN: return "AAX_ERROR_UNKNOWN_PLUGIN";
        case AAX_ERROR_PROPERTY_UNDEFINED: return "AAX_ERROR_PROPERTY_UNDEFINED";
        case AAX_ERROR_INVALID_PATH: return "AAX_ERROR_INVALID_PATH";
        case AAX_ERROR_UNKNOWN_ID: return "AAX_ERROR_UNKNOWN_ID";
        case AAX_ERROR_UNKNOWN_EXCEPTION: return "AAX_ERROR_UNKNOWN_EXCEPTION";
        case AAX_ERROR_INVALID_ARGUMENT: return "AAX_ERROR_INVALID_ARGUMENT";
        case AAX_ERROR_NULL_ARGUMENT: return "AAX_ERROR_NULL_ARGUMENT";
        case AAX_ERROR_INVALID_INTERNAL_DATA: return "AAX_ERROR_INVALID_INTERNAL_DATA";
        case AAX_ERROR_ARGUMENT_BUFFER_OVERFLOW: return "AAX_ERROR_ARGUMENT_BUFFER_OVERFLOW";
        // Codes without a case leave the switch and get the placeholder name below, so the result
        // is never null.
        default: break;
    }

    return "<unknown error code>";
}

// The number is added after the name so that a code unknown to resultCodeName can still be
// identified: such a code 5 would read "<unknown error code> (5)".
std::string describeResultCode (AAX_Result code) { return std::string (resultCodeName (code)) + " (" + std::to_string (code) + ")"; }

// Empty parts are left out together with their labels. "failed", "run" and "12" give "failed
// func:run line:12", while an empty function gives "failed line:12".
std::string composeWhatText (const std::string& description, const std::string& function, const std::string& line)
{
    auto text = description;

    if (! function.empty())
        text += " func:" + function;

    if (! line.empty())
        text += " line:" + line;

    return text;
}

namespace Exception
{
// The message is composed from the members, because the parameters have already been moved from.
// Members are initialised in the order of their declaration, so whatText must stay declared after
// description, function and line.
Any::Any (std::string descriptionIn, std::string functionIn, std::string lineIn)
    : description (std::move (descriptionIn)), function (std::move (functionIn)), line (std::move (lineIn)),
      whatText (composeWhatText (description, function, line))
{
}

// The base class gets the code as text for its message, while result keeps the number itself so
// that a catcher can act on it without parsing.
ResultError::ResultError (AAX_Result resultIn, std::string functionIn, std::string lineIn)
    : Any (describeResultCode (resultIn), std::move (functionIn), std::move (lineIn)), result (resultIn)
{
}
} // namespace Exception
} // namespace AAX

// Returns quietly, leaving current as it is, when the code is among acceptedResults; otherwise it
// does not return but throws.
void AAX_CheckedResult::check()
{
    if (acceptedResults.count (current) != 0)
        return;

    // The error must be built before current is reset two lines below, or it would describe
    // success instead of the rejected code.
    AAX::Exception::ResultError error (current);
    // The rejected code moves to lastError and current goes back to success, so a caller that
    // catches the exception can go on using this object and still ask what went wrong.
    lastError = current;
    current = AAX_SUCCESS;

    // Tracing comes before the throw, so the message is sent even if a caller swallows the
    // exception.
    AAXHostServicesGlobal::trace (AAX::tracePriorityResultThrown, "AAX_CheckedResult - throwing %s", error.what());
    throw error;
}
