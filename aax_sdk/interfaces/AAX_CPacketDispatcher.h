#pragma once

#include "aax_sdk/interfaces/AAX.h"
#include "aax_sdk/interfaces/AAX_IACFEffectParameters.h"
#include "aax_sdk/interfaces/AAX_IController.h"
#include "aax_sdk/interfaces/AAX_IParameter.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The parameters of one plug-in instance, owned, in order of registration and by identifier.
class AAXParameterRegistry
{
public:
    AAXParameterRegistry() = default;
    ~AAXParameterRegistry();

    AAXParameterRegistry (const AAXParameterRegistry&) = delete;
    AAXParameterRegistry& operator= (const AAXParameterRegistry&) = delete;

    void setAutomationDelegate (AAX_IAutomationDelegate* delegate) noexcept { automation = delegate; }

    // Takes ownership of any non-null parameter. One whose identifier is registered already (also
    // one that became equal to it when cut) is refused with an assertion report and a trace, and
    // deleted.
    // True when the parameter was registered.
    bool addParameter (AAX_IParameter* parameter);

    AAX_IParameter* getParameterByID (const char* identifier) const;
    int32_t getParameterIndex (const char* identifier) const;
    int32_t getNumberOfParameters() const noexcept { return static_cast<int32_t> (inOrder.size()); }
    AAX_IParameter* getParameterAtIndex (int32_t index) const;
    void removeAllParameters();

private:
    AAX_IAutomationDelegate* automation = nullptr;
    std::vector<AAX_IParameter*> inOrder;
    std::map<std::string, AAX_IParameter*> byIdentifier;
};

// One data packet for the processing side, posted on its port.
struct AAX_CPacket
{
    explicit AAX_CPacket (int32_t portIn) : port (portIn) {}

    int32_t port;
    bool dirty = true;
    int32_t size = 0;
    std::vector<unsigned char> data = std::vector<unsigned char> (8, 0);
};

class AAX_IPacketHandler
{
public:
    virtual ~AAX_IPacketHandler() = default;
    virtual AAX_IPacketHandler* clone() const = 0;
    virtual AAX_Result handle (const char* identifier, AAX_CPacket& packet) const = 0;
};

// A handler calling back into its owner, with or without the identifier.
template <typename Owner>
class AAX_CPacketHandler : public AAX_IPacketHandler
{
public:
    using PacketCallback = AAX_Result (Owner::*) (AAX_CPacket&);
    using IdentifierCallback = AAX_Result (Owner::*) (const char*, AAX_CPacket&);

    AAX_CPacketHandler (Owner* ownerIn, PacketCallback callback) : owner (ownerIn), packetOnly (callback) {}
    AAX_CPacketHandler (Owner* ownerIn, IdentifierCallback callback) : owner (ownerIn), withIdentifier (callback) {}

    AAX_IPacketHandler* clone() const override { return new AAX_CPacketHandler (*this); }

    AAX_Result handle (const char* identifier, AAX_CPacket& packet) const override
    {
        if (owner != nullptr && withIdentifier != nullptr)
            return (owner->*withIdentifier) (identifier, packet);

        if (owner != nullptr && packetOnly != nullptr)
            return (owner->*packetOnly) (packet);

        return AAX_ERROR_NULL_OBJECT;
    }

private:
    Owner* owner = nullptr;
    PacketCallback packetOnly = nullptr;
    IdentifierCallback withIdentifier = nullptr;
};

// Packets that carry parameter values to the processing side: marked dirty by host updates,
// regenerated and posted to the controller when the host asks for pending packets. Updates and
// dispatch may come on different threads; a handler may reach the dispatcher again on its own.
class AAX_CPacketDispatcher
{
public:
    AAX_CPacketDispatcher() = default;
    ~AAX_CPacketDispatcher();

    AAX_CPacketDispatcher (const AAX_CPacketDispatcher&) = delete;
    AAX_CPacketDispatcher& operator= (const AAX_CPacketDispatcher&) = delete;

    void initialize (AAX_IController* controllerIn, AAX_IACFEffectParameters* parametersIn);

    // Keeps a clone of the handler. A negative port is refused.
    AAX_Result registerPacket (const char* identifier, int32_t port, const AAX_IPacketHandler& handler);
    AAX_Result markDirty (const char* identifier);
    // The result of the last post, or success when nothing was posted.
    AAX_Result dispatch();

    // Handler body: the parameter's current value, in the machine's byte order.
    AAX_Result packParameterValue (const char* identifier, AAX_CPacket& packet);

private:
    std::map<int32_t, std::unique_ptr<AAX_CPacket>> packets;
    std::multimap<std::string, std::pair<AAX_CPacket*, std::unique_ptr<AAX_IPacketHandler>>> handlers;
    AAX_IController* controller = nullptr;
    AAX_IACFEffectParameters* effectParameters = nullptr;
    std::recursive_mutex lock;
};
