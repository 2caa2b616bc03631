/*
 * Answers the host's questions about a plug-in's parameters and carries out its changes to them.
 * initialize wraps the host object, connects mParameterManager and mPacketDispatcher to those
 * wrappers and then lets initializeEffect set up the effect; uninitialize takes this apart again.
 * Lookups by id go through mParameterManager, and an unknown id usually gives
 * AAX_ERROR_INVALID_PARAMETER_ID. A value arriving through updateParameterNormalizedValue is
 * stored, marked dirty in the dispatcher and counted in changeCounter, and sendPendingPackets
 * later runs the dispatch.
 */
#include "aax_sdk/interfaces/AAX_CEffectParameters.h"
#include "aax_sdk/interfaces/AAX_Exception.h"
#include "aax_sdk/interfaces/AAXHostServicesGlobal.h"
#include "aax_sdk/interfaces/ACFIds.h"

#include "ACFQuery.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

AAX_CEffectParameters::AAX_CEffectParameters() = default;

AAX_CEffectParameters::~AAX_CEffectParameters() = default;

ACFRESULT AAX_CEffectParameters::innerQueryInterface (const acfIID& iid, void** interfaceOut)
{
    // One V4 pointer answers all four ids, which relies on V4 extending the earlier interfaces. A
    // new interface version needs its id added here, or the query falls through to CACFUnknown.
    if (interfaceOut != nullptr
        && (iid == AAX::Ids::effectParameters1 || iid == AAX::Ids::effectParameters2 || iid == AAX::Ids::effectParameters3
            || iid == AAX::Ids::effectParameters4))
    {
        *interfaceOut = static_cast<AAX_IACFEffectParameters_V4*> (this);
        AddRef();
        return ACF::ok;
    }

    return CACFUnknown::innerQueryInterface (iid, interfaceOut);
}

AAX_Result AAX_CEffectParameters::initialize (IACFUnknown* hostObject)
try
{
    controller = new AAX_VController (hostObject);
    automationDelegate = new AAX_VAutomationDelegate (hostObject);
    transport = new AAX_VTransport (hostObject);

    // The manager and dispatcher get their collaborators before initializeEffect runs, so
    // parameters and packets registered in that hook find them in place.
    mParameterManager.setAutomationDelegate (automationDelegate);
    mPacketDispatcher.initialize (controller, this);

    // A failing hook ends the setup here, before the filter set and chunk count are filled in. The
    // wrappers created above stay until uninitialize deletes them.
    if (const auto hook = initializeEffect(); hook != AAX_SUCCESS)
        return hook;

    AAX_CString bypass;
    getMasterBypassParameter (&bypass);
    // Ids in mFilteredParameters are skipped when the controls chunk is built, restored or
    // compared, so the bypass state is not part of it.
    mFilteredParameters.insert (bypass.get());

    int32_t count = 0;
    getNumberOfParameters (&count);

    if (count > 0)
    {
        // With 10 parameters and one filtered id this gives 9. It would drop below zero if the set
        // held more ids than there are parameters.
        mNumChunkedParameters = count - static_cast<int32_t> (mFilteredParameters.size());
        AAX_REPORT_UNLESS (mNumChunkedParameters >= 0);
    }

    return AAX_SUCCESS;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::uninitialize()
try
{
    // Parameters, delegate link and dispatcher link are cleared before the wrappers are deleted,
    // so that neither the manager nor the dispatcher is left with a pointer to a deleted object.
    mParameterManager.removeAllParameters();
    mParameterManager.setAutomationDelegate (nullptr);
    mPacketDispatcher.initialize (nullptr, this);

    delete controller;
    controller = nullptr;
    delete automationDelegate;
    automationDelegate = nullptr;
    delete transport;
    transport = nullptr;
    return AAX_SUCCESS;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::notificationReceived (uint32_t type, const void* data, uint32_t size)
try
{
    // The payload is read as one int32_t, so a null or shorter one is ignored. Other notification
    // types also return success without any effect.
    if (type == AAX::notificationPreviewState && data != nullptr && size >= sizeof (int32_t))
    {
        if (auto* preview = mParameterManager.getParameterByID (AAX::previewId))
        {
            int32_t on = 0;
            // Copying the bytes avoids assuming that the host's data is aligned for int32_t.
            std::memcpy (&on, data, sizeof (on));
            preview->setValueWithBool (on != 0);
        }
    }

    return AAX_SUCCESS;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::getNumberOfParameters (int32_t* count) const
try
{
    if (count == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;

    *count = mParameterManager.getNumberOfParameters();
    return AAX_SUCCESS;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::getMasterBypassParameter (AAX_IString* identifier) const
try
{
    if (identifier == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;

    // An effect without a bypass parameter reports an empty identifier and still succeeds.
    identifier->set (mParameterManager.getParameterByID (AAX::masterBypassId) != nullptr ? AAX::masterBypassId : "");
    return AAX_SUCCESS;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::getParameterIsAutomatable (AAX_CParamID id, bool* automatable) const
try
{
    // Cleared before the lookup, so the caller reads false even when the id is unknown.
    if (automatable != nullptr)
        *automatable = false;

    const auto* p = mParameterManager.getParameterByID (id);

    if (p == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;

    if (automatable != nullptr)
        *automatable = p->automatable();

    return AAX_SUCCESS;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::getParameterNumberOfSteps (AAX_CParamID id, int32_t* steps) const
try
{
    const auto* p = mParameterManager.getParameterByID (id);

    if (p == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;

    const auto count = p->getNumberOfSteps();

    // The count is unsigned but the host's result is signed. 2147483647 still fits, while
    // 2147483648 would turn negative in the cast, so it is refused and steps stays untouched.
    if (count > uint32_t (std::numeric_limits<int32_t>::max()))
        return AAX_ERROR_SIGNED_INT_OVERFLOW;

    if (steps != nullptr)
        *steps = static_cast<int32_t> (count);

    return AAX_SUCCESS;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::getParameterName (AAX_CParamID id, AAX_IString* name) const
try
{
    // Unlike the numeric getters, this one treats neither a null output nor an unknown id as an
    // error; the unknown id yields an empty name.
    if (name == nullptr)
        return AAX_SUCCESS;

    const auto* p = mParameterManager.getParameterByID (id);
    name->set (p != nullptr ? p->name().get() : "");
    return AAX_SUCCESS;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::getParameterNameOfLength (AAX_CParamID id, AAX_IString* name, int32_t limit) const
try
{
    // A null output is an error here, although getParameterName accepts it.
    if (name == nullptr)
        return AAX_ERROR_INVALID_STRING_CONVERSION;

    const auto* p = mParameterManager.getParameterByID (id);

    if (p == nullptr)
    {
        name->set ("");
        return AAX_SUCCESS;
    }

    const std::string shortened = p->shortenedName (limit).stdString();
    // The search for a fitting line looks at no more than the first 255 characters.
    const std::string buffer = shortened.substr (0, 255);

    // With nothing to offer, name keeps whatever the caller had in it.
    if (buffer.empty())
        return AAX_SUCCESS;

    // Each line is a candidate: the longest that fits wins, the first among equals.
    std::string best;
    // With limit 4 and the text "Gain", "Gn", "Level" on three lines, "Gain" is taken, "Gn" is
    // shorter and "Level" is too long, so the result is "Gain".
    size_t start = 0;

    while (start <= buffer.size())
    {
        auto end = buffer.find ('\n', start);

        // The last line has no newline after it, so it ends at the end of the buffer. start then
        // becomes size + 1, which ends the loop.
        if (end == std::string::npos)
            end = buffer.size();

        const auto line = buffer.substr (start, end - start);

        // A negative limit is raised to 0 before the cast, since it would otherwise become a huge
        // unsigned number and let every line fit. The strict comparison keeps the earlier of two
        // equally long lines.
        if (! line.empty() && line.size() <= size_t (std::max (limit, 0)) && line.size() > best.size())
            best = line;

        start = end + 1;
    }

    // When no line fits, the text is cut instead: "Gain" with limit 3 becomes "Gai". The limit < 1
    // case is handled first so that a negative number never reaches the size_t cast.
    if (! best.empty())
        name->set (best.c_str());
    else if (limit < 1)
        name->set ("");
    else
        name->set (shortened.substr (0, size_t (limit)).c_str());

    return AAX_SUCCESS;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::getParameterDefaultNormalizedValue (AAX_CParamID id, double* value) const
try
{
    const auto* p = mParameterManager.getParameterByID (id);

    if (p == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;

    // The output is optional, so a null pointer turns the call into a check that the id exists.
    // Several getters below work the same way.
    if (value != nullptr)
        *value = p->getNormalizedDefaultValue();

    return AAX_SUCCESS;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::setParameterDefaultNormalizedValue (AAX_CParamID id, double value)
try
{
    auto* p = mParameterManager.getParameterByID (id);

    if (p == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;

    p->setNormalizedDefaultValue (value);
    return AAX_SUCCESS;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::getParameterType (AAX_CParamID id, int32_t* type) const
try
{
    const auto* p = mParameterManager.getParameterByID (id);

    if (p == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;

    if (type != nullptr)
        *type = p->getType();

    return AAX_SUCCESS;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::getParameterOrientation (AAX_CParamID id, int32_t* orientation) const
try
{
    const auto* p = mParameterManager.getParameterByID (id);

    if (p == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;

    if (orientation != nullptr)
        *orientation = p->getOrientation();

    return AAX_SUCCESS;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::getParameter (AAX_CParamID id, AAX_IParameter** parameter)
try
{
    auto* p = mParameterManager.getParameterByID (id);

    // Hands out the manager's own pointer rather than a copy, or null for an unknown id. The
    // caller must not delete it or keep it beyond uninitialize, which removes the parameters.
    if (parameter != nullptr)
        *parameter = p;

    return p != nullptr ? AAX_SUCCESS : AAX_ERROR_INVALID_PARAMETER_ID;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::getParameterIndex (AAX_CParamID id, int32_t* index) const
try
{
    const auto found = mParameterManager.getParameterIndex (id);

    // The index is written even when the lookup fails, so the caller then sees the negative number
    // that marks a missing parameter.
    if (index != nullptr)
        *index = found;

    return found >= 0 ? AAX_SUCCESS : AAX_ERROR_INVALID_PARAMETER_ID;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::getParameterIDFromIndex (int32_t index, AAX_IString* id) const
try
{
    const auto* p = mParameterManager.getParameterAtIndex (index);

    // An index without a parameter clears the string, so no stale id is left behind when the error
    // is returned.
    if (id != nullptr)
        id->set (p != nullptr ? p->identifier() : "");

    return p != nullptr ? AAX_SUCCESS : AAX_ERROR_INVALID_PARAMETER_ID;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::getParameterValueInfo (AAX_CParamID, int32_t, int32_t* value) const
try
{
    // No value information is offered at this level; the output is zeroed so that it is defined
    // despite the error.
    if (value != nullptr)
        *value = 0;

    return AAX_ERROR_UNIMPLEMENTED;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::getParameterValueFromString (AAX_CParamID id, double* value, const AAX_IString& text) const
try
{
    const auto* p = mParameterManager.getParameterByID (id);

    if (p == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;

    // Parsing goes into a local, so the caller's value changes only after the text has been
    // converted.
    double normalized = 0.0;

    if (! p->getNormalizedValueFromString (AAX_CString (text), &normalized))
        return AAX_ERROR_INVALID_STRING_CONVERSION;

    if (value != nullptr)
        *value = normalized;

    return AAX_SUCCESS;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::getParameterStringFromValue (AAX_CParamID id, double value, AAX_IString* text, int32_t limit) const
try
{
    const auto* p = mParameterManager.getParameterByID (id);

    if (p == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;

    AAX_CString formatted;

    // The null test comes first, so no formatting is done without a place for the result. Both
    // cases report the same conversion error.
    if (text == nullptr || ! p->getStringFromNormalizedValue (value, limit, formatted))
        return AAX_ERROR_INVALID_STRING_CONVERSION;

    text->set (formatted.get());
    return AAX_SUCCESS;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::getParameterValueString (AAX_CParamID id, AAX_IString* text, int32_t limit) const
try
{
    const auto* p = mParameterManager.getParameterByID (id);

    if (p == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;

    AAX_CString current;
    p->getValueString (limit, &current);

    if (text != nullptr)
        text->set (current.get());

    return AAX_SUCCESS;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::getParameterNormalizedValue (AAX_CParamID id, double* value) const
try
{
    const auto* p = mParameterManager.getParameterByID (id);

    if (p == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;

    if (value != nullptr)
        *value = p->getNormalizedValue();

    return AAX_SUCCESS;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::setParameterNormalizedValue (AAX_CParamID id, double value)
try
{
    auto* p = mParameterManager.getParameterByID (id);

    if (p == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;

    // Passes the request to the parameter object. Marking packets dirty and advancing
    // changeCounter are done in updateParameterNormalizedValue, not in this method.
    p->setNormalizedValue (value);
    return AAX_SUCCESS;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

namespace
{
// Adds a step to a normalized value and keeps the result within 0 to 1: 0.75 + 0.5 gives 1.0, and
// 0.25 - 0.5 gives 0.0.
double clampedSum (double value, double delta)
{
    auto sum = value + delta;

    // Written as a negated comparison so that NaN, which fails every ordered comparison, also ends
    // up as 1.0 and not in the parameter.
    if (! (sum <= 1.0))
        sum = 1.0;

    if (sum < 0.0)
        sum = 0.0;

    return sum;
}
} // namespace

AAX_Result AAX_CEffectParameters::setParameterNormalizedRelative (AAX_CParamID id, double delta)
try
{
    double value = 0.0;

    // The current value is read first, so an unknown id is reported before anything is changed.
    if (const auto r = getParameterNormalizedValue (id, &value); r != AAX_SUCCESS)
        return r;

    return setParameterNormalizedValue (id, clampedSum (value, delta));
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::touchParameter (AAX_CParamID id)
try
{
    auto* p = mParameterManager.getParameterByID (id);

    if (p == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;

    // Marks the start of a user gesture on the control; releaseParameter with the same id ends it.
    p->touch();
    return AAX_SUCCESS;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::releaseParameter (AAX_CParamID id)
try
{
    auto* p = mParameterManager.getParameterByID (id);

    if (p == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;

    p->release();
    return AAX_SUCCESS;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::updateParameterNormalizedValue (AAX_CParamID id, double value)
try
{
    auto* p = mParameterManager.getParameterByID (id);

    if (p == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;

    // Has to be read before the update, or the comparison below would find no difference.
    const auto previous = p->getNormalizedValue();
    p->updateNormalizedValue (value);
    // The parameter already holds the new value when it is marked dirty. This happens even if the
    // value did not change, and the outcome is what the method returns.
    const auto result = mPacketDispatcher.markDirty (id);

    // Going from 0.5 to 0.5 leaves the counter alone, and 0.5 to 0.6 advances it. NaN on either
    // side counts as a change, even NaN to NaN.
    if (previous != value || std::isnan (previous) || std::isnan (value))
        ++changeCounter;

    return result;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::updateParameterNormalizedRelative (AAX_CParamID id, double delta)
try
{
    double value = 0.0;

    if (const auto r = getParameterNormalizedValue (id, &value); r != AAX_SUCCESS)
        return r;

    // Takes the update path, so a relative step also marks packets dirty and counts as a change.
    return updateParameterNormalizedValue (id, clampedSum (value, delta));
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::sendPendingPackets()
try
{
    return mPacketDispatcher.dispatch();
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::fillFieldData (uint32_t, void* data, uint32_t size) const
try
{
    // The default content of a field is all zero bytes, whichever field is asked for. A null
    // buffer is accepted and nothing is written.
    if (data != nullptr)
        std::memset (data, 0, size);

    return AAX_SUCCESS;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::hostEntry42 (uint32_t, uint32_t, uint32_t, uint32_t* out)
try
{
    // Ignores its three inputs and answers zero with success.
    if (out != nullptr)
        *out = 0;

    return AAX_SUCCESS;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::updatePageTable (uint32_t tableType, int32_t pageSize, void*, IACFUnknown* hostPageTable) const
try
{
    AAX_VPageTable table (hostPageTable);

    if (hostPageTable == nullptr)
        return AAX_SUCCESS;

    // Probes whether the host's table supports the V1 interface. A table without it is left alone,
    // and this is not treated as an error.
    auto* first = AAX::Acf::query<IACFUnknown> (hostPageTable, AAX::Ids::pageTableV1);

    if (first == nullptr)
        return AAX_SUCCESS;

    // Only the existence of the interface mattered, so the reference gained by the query is given
    // back at once.
    first->Release();
    return fillPageTable (tableType, pageSize, &table);
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::fillPageTable (uint32_t, int32_t, AAX_IPageTable*) const { return AAX_ERROR_UNIMPLEMENTED; }

// Base version of the setup hook. Any result other than AAX_SUCCESS makes initialize stop and
// return it.
AAX_Result AAX_CEffectParameters::initializeEffect() { return AAX_SUCCESS; }
