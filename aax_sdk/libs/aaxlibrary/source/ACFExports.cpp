/*
 * Provides the entry points through which a host loads the plug-in library. ACFStartup hands the
 * host object to AAXHostServicesGlobal, ACFRegisterPlugin runs the description entry that
 * setDescriptionEntry stored, and ACFShutdown clears the host object again. The entry must be set
 * before registration, which otherwise fails with AAX_ERROR_NULL_OBJECT. The exported functions
 * run their bodies in guarded, so failures leave as result codes and not as exceptions.
 */
#include "aax_sdk/interfaces/ACFExports.h"
#include "aax_sdk/interfaces/AAXHostServicesGlobal.h"
#include "aax_sdk/interfaces/AAX_Exception.h"
#include "aax_sdk/interfaces/AAX_VCollection.h"
#include "aax_sdk/interfaces/ACFIds.h"
#include "aax_sdk/interfaces/CACFUnknown.h"

#include <atomic>
#include <exception>

namespace
{
// Atomic, so that setting and reading the entry from different threads does not race. Null means
// that none was set.
std::atomic<AAX::DescriptionEntry> descriptionEntry { nullptr };

AAX_Result describeEffects (AAX_ICollection& collection)
{
    // Loaded once, so that the pointer tested is also the pointer called.
    const auto entry = descriptionEntry.load();
    return entry != nullptr ? entry (collection) : AAX_ERROR_NULL_OBJECT;
}

// Runs an entry point's body; nothing thrown inside may reach the host.
template <typename Body>
ACFRESULT guarded (Body&& body) noexcept
try
{
    return body();
}
// The macro supplies the handlers of the function try block. Because of noexcept, anything they
// let through would end the process.
AAX_HOST_CALL_FAILURE (ACF::unexpected)

constexpr const char* registrationFailure = "AAXRegisterPlugin exception caught: %s";
} // namespace

void AAX::setDescriptionEntry (DescriptionEntry entry) noexcept { descriptionEntry.store (entry); }

AAX_Result AAXRegisterPlugin (IACFUnknown* host, IACFUnknown** pluginDefinition)
{
    if (pluginDefinition == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;

    try
    {
        AAX_VCollection collection (host);
        AAX_CheckedResult checked (describeEffects (collection));
        checked.acceptedResults.insert (AAX_SUCCESS);
        checked.check();

        *pluginDefinition = nullptr;
        auto* hostCollection = collection.hostInterface();

        if (hostCollection == nullptr
            || hostCollection->QueryInterface (AAX::Ids::pluginDefinition, reinterpret_cast<void**> (pluginDefinition)) != ACF::ok)
        {
            // Success is returned below, so this failure reaches the host only by check() throwing
            // it.
            checked = AAX_ERROR_NULL_OBJECT;
            checked.check();
        }

        return AAX_SUCCESS;
    }
    catch (const AAX::Exception::ResultError& e)
    {
        // Only this handler passes on the result code that was thrown; the ones below report
        // AAX_ERROR_UNKNOWN_EXCEPTION and leave the detail to the trace.
        AAXHostServicesGlobal::trace (AAX::tracePriorityFailure, registrationFailure, e.what());
        return e.result;
    }
    catch (const AAX::Exception::Any& e)
    {
        AAXHostServicesGlobal::trace (AAX::tracePriorityFailure, registrationFailure, e.what());
        return AAX_ERROR_UNKNOWN_EXCEPTION;
    }
    catch (const std::exception& e)
    {
        AAXHostServicesGlobal::trace (AAX::tracePriorityFailure, registrationFailure, e.what());
        return AAX_ERROR_UNKNOWN_EXCEPTION;
    }
    catch (...)
    {
        AAXHostServicesGlobal::trace (AAX::tracePriorityFailure, registrationFailure, "unknown");
        return AAX_ERROR_UNKNOWN_EXCEPTION;
    }
}

ACF_EXPORT ACFRESULT ACFRegisterPlugin (IACFUnknown* host, IACFUnknown** pluginDefinition)
{
    return guarded ([&] { return AAXRegisterPlugin (host, pluginDefinition); });
}

ACF_EXPORT ACFRESULT ACFRegisterComponent (IACFUnknown*, const acfCLSID&, IACFUnknown** component)
{
    return guarded (
        [&]
        {
            // The answer is success with a null component, so a caller must test the pointer as
            // well as the result.
            if (component != nullptr)
                *component = nullptr;

            return ACF::ok;
        });
}

ACF_EXPORT ACFRESULT ACFGetClassFactory (IACFUnknown*, const acfCLSID&, const acfIID&, void** factory)
{
    return guarded (
        [&]
        {
            if (factory != nullptr)
                *factory = nullptr;

            return static_cast<ACFRESULT> (AAX_ERROR_UNIMPLEMENTED);
        });
}

ACF_EXPORT ACFRESULT ACFCanUnloadNow (IACFUnknown*)
{
    // The number of live objects is itself the result, so it is 0 only when none are left.
    return guarded ([] { return CACFUnknown::liveObjectCount(); });
}

ACF_EXPORT ACFRESULT ACFStartup (IACFUnknown* host)
{
    return guarded (
        [&]
        {
            AAXHostServicesGlobal::set (host);
            return ACF::ok;
        });
}

ACF_EXPORT ACFRESULT ACFShutdown (IACFUnknown*)
{
    return guarded (
        []
        {
            AAXHostServicesGlobal::set (nullptr);
            return ACF::ok;
        });
}

ACF_EXPORT ACFRESULT ACFGetSDKVersion (uint64_t* version)
{
    return guarded (
        [&]
        {
            if (version == nullptr)
                return ACF::nullPointer;

            *version = AAX::libraryVersion;
            return ACF::ok;
        });
}
