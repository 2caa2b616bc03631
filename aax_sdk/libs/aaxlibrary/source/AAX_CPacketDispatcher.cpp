/*
 * Owns a set of parameters, reachable by identifier or by order of registration, and turns changed
 * parameter values into packets for a controller. Each handler is tied to the packet of one port.
 * markDirty flags the packets filed under an identifier; dispatch later has the handlers fill the
 * flagged ones and posts them through the controller that initialize set. packParameterValue
 * writes one parameter value into a packet. One recursive mutex guards registering, marking and
 * dispatching.
 */
#include "aax_sdk/interfaces/AAX_CPacketDispatcher.h"
#include "aax_sdk/interfaces/AAXHostServicesGlobal.h"

#include <cstring>

AAXParameterRegistry::~AAXParameterRegistry() { removeAllParameters(); }

// Ownership passes to the registry with the call: an accepted parameter is deleted by
// removeAllParameters and a duplicate right here, so the caller must not touch a non-null
// parameter after false comes back.
bool AAXParameterRegistry::addParameter (AAX_IParameter* parameter)
{
    if (parameter == nullptr)
        return false;

    const char* identifier = parameter->identifier() != nullptr ? parameter->identifier() : "";

    // Parameters keep only the first 31 characters of an identifier, so two long ones can meet
    // here as one: say so rather than lose the second without a word.
    const bool isNew = byIdentifier.count (identifier) == 0;
    AAX_REPORT_UNLESS (isNew);

    if (! isNew)
    {
        AAXHostServicesGlobal::trace (AAX::tracePriorityFailure, "parameter %s registered twice; the second is dropped", identifier);
        delete parameter;
        return false;
    }

    parameter->setAutomationDelegate (automation);
    inOrder.push_back (parameter);
    byIdentifier[identifier] = parameter;
    return true;
}

AAX_IParameter* AAXParameterRegistry::getParameterByID (const char* identifier) const
{
    if (identifier == nullptr)
        return nullptr;

    const auto found = byIdentifier.find (identifier);
    return found != byIdentifier.end() ? found->second : nullptr;
}

int32_t AAXParameterRegistry::getParameterIndex (const char* identifier) const
{
    if (identifier == nullptr)
        return -1;

    for (size_t i = 0; i < inOrder.size(); ++i)
        if (std::strcmp (inOrder[i]->identifier(), identifier) == 0)
            return static_cast<int32_t> (i);

    return -1;
}

AAX_IParameter* AAXParameterRegistry::getParameterAtIndex (int32_t index) const
{
    // Negative values must be turned away before the cast below, where -1 would become a huge
    // size_t.
    if (index < 0 || index >= getNumberOfParameters())
        return nullptr;

    return inOrder[size_t (index)];
}

void AAXParameterRegistry::removeAllParameters()
{
    // Both containers hold the same pointers, so deleting through inOrder alone frees each
    // parameter once.
    for (auto* p : inOrder)
        delete p;

    inOrder.clear();
    byIdentifier.clear();
}

AAX_CPacketDispatcher::~AAX_CPacketDispatcher()
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    // Handlers go first because their entries hold plain pointers to the objects that packets
    // owns.
    handlers.clear();
    packets.clear();
}

void AAX_CPacketDispatcher::initialize (AAX_IController* controllerIn, AAX_IACFEffectParameters* parametersIn)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    controller = controllerIn;
    effectParameters = parametersIn;
}

AAX_Result AAX_CPacketDispatcher::registerPacket (const char* identifier, int32_t port, const AAX_IPacketHandler& handler)
{
    if (port < 0)
        return AAX_ERROR_PORT_ID_OUT_OF_RANGE;

    const std::lock_guard<std::recursive_mutex> guard (lock);
    // Handlers on the same port share one packet, made at the first registration: "a" and "b" both
    // on port 3 give two handler entries but one AAX_CPacket.
    auto& packet = packets[port];

    if (packet == nullptr)
        packet = std::make_unique<AAX_CPacket> (port);

    // The dispatcher keeps its own clone, so the caller still owns the handler it passed in.
    handlers.emplace (identifier != nullptr ? identifier : "",
                      std::make_pair (packet.get(), std::unique_ptr<AAX_IPacketHandler> (handler.clone())));
    return AAX_SUCCESS;
}

AAX_Result AAX_CPacketDispatcher::markDirty (const char* identifier)
{
    if (identifier == nullptr)
        return AAX_SUCCESS;

    const std::lock_guard<std::recursive_mutex> guard (lock);
    // An identifier may have several entries; an unknown one gives an empty range and still
    // AAX_SUCCESS.
    const auto [first, last] = handlers.equal_range (identifier);

    for (auto i = first; i != last; ++i)
        i->second.first->dirty = true;

    return AAX_SUCCESS;
}

AAX_Result AAX_CPacketDispatcher::dispatch()
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    AAX_Result result = AAX_SUCCESS;

    for (auto& [identifier, entry] : handlers)
    {
        auto& packet = *entry.first;

        if (! packet.dirty)
            continue;

        if (entry.second->handle (identifier.c_str(), packet) == AAX_SUCCESS)
            result = controller != nullptr ? controller->postPacket (uint32_t (packet.port), packet.data.data(), uint32_t (packet.size))
                                           : AAX_ERROR_NULL_OBJECT;

        // The flag belongs to the packet, so once one entry has handled it, other entries sharing
        // that packet are skipped for the rest of this pass.
        packet.dirty = false;
    }

    return result;
}

AAX_Result AAX_CPacketDispatcher::packParameterValue (const char* identifier, AAX_CPacket& packet)
{
    AAX_IParameter* parameter = nullptr;

    if (effectParameters == nullptr || effectParameters->getParameter (identifier, &parameter) != AAX_SUCCESS || parameter == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    auto store = [&packet] (const void* value, size_t size)
    {
        packet.data.resize (size, 0);
        std::memcpy (packet.data.data(), value, size);
        packet.size = static_cast<int32_t> (size);
        return AAX_SUCCESS;
    };

    bool b = false;
    float f = 0.0f;
    int32_t i = 0;
    double d = 0.0;

    // The first getter that accepts decides the format: a bool is widened to a 4-byte int32_t,
    // float and int32_t take 4 bytes, and double takes 8.
    if (parameter->getValueAsBool (&b))
    {
        const int32_t word = b ? 1 : 0;
        return store (&word, sizeof (word));
    }

    if (parameter->getValueAsFloat (&f))
        return store (&f, sizeof (f));

    if (parameter->getValueAsInt32 (&i))
        return store (&i, sizeof (i));

    if (parameter->getValueAsDouble (&d))
        return store (&d, sizeof (d));

    return AAX_ERROR_NULL_OBJECT;
}
