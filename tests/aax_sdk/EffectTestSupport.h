#pragma once

#include "aax_sdk/interfaces/AAX_CEffectParameters.h"
#include "aax_sdk/interfaces/AAX_CLinearTaperDelegate.h"
#include "aax_sdk/interfaces/AAX_CNumberDisplayDelegate.h"
#include "aax_sdk/interfaces/AAX_CParameter.h"
#include "aax_sdk/interfaces/ACFIds.h"
#include "HostServicesFixture.h"

#include <cstdio>
#include <functional>

// An effect-parameters object whose initialisation hook runs what the test gives it.
class TestEffect : public AAX_CEffectParameters
{
public:
    std::function<AAX_Result (TestEffect&)> hook;

    AAX_Result initializeEffect() override { return hook ? hook (*this) : AAX_SUCCESS; }

    AAXParameterRegistry& registry() { return mParameterManager; }
    AAX_CPacketDispatcher& dispatcher() { return mPacketDispatcher; }

    AAX_CParameter<float>* add (const char* id, const char* name = "Gain", float value = 0.0f, float minimum = 0.0f, float maximum = 1.0f)
    {
        auto* p = new AAX_CParameter<float> (id, AAX_CString (name), value, AAX_CLinearTaperDelegate<float> (minimum, maximum),
                                             AAX_CNumberDisplayDelegate<float, 3>(), true);
        return registry().addParameter (p) ? p : nullptr;
    }
};

class EffectTest : public HostServicesTest
{
protected:
    void SetUp() override
    {
        startServices();
        effect = new TestEffect();
        effect->AddRef();
    }

    void TearDown() override
    {
        effect->uninitialize();
        effect->Release();
        HostServicesTest::TearDown();
    }

    // Initialises on a full host context with the given parameters registered by the hook.
    AAX_Result start (std::function<void (TestEffect&)> addParameters)
    {
        effect->hook = [addParameters] (TestEffect& e)
        {
            addParameters (e);
            return AAX_SUCCESS;
        };
        return effect->initialize (host.makeContext().asUnknown());
    }

    // Plays the host: every value change the plug-in asked for comes back as the host's update.
    void answerRequests()
    {
        for (auto& c : host.callsOf ("automation delegate v1", fakeacf::position::automationRequestValue))
            effect->updateParameterNormalizedValue (c.args[0].c_str(), std::stod (c.args[1]));

        host.clearCalls();
    }

    std::vector<fakeacf::Call> posts() const { return host.callsOf ("controller v1", fakeacf::position::controllerPostPacket); }

    // The bytes a recorded post pointed at; the dispatcher keeps them alive.
    static std::vector<unsigned char> postedBytes (const fakeacf::Call& c)
    {
        void* p = nullptr;
        std::sscanf (c.args[1].c_str(), "%p", &p);
        const auto size = static_cast<size_t> (std::stoul (c.args[2], nullptr, 16));
        const auto* bytes = static_cast<const unsigned char*> (p);
        return std::vector<unsigned char> (bytes, bytes + size);
    }

    TestEffect* effect = nullptr;
};
