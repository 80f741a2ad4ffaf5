#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Containers/DynamicBitSet.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Scripting/ScriptingBackend.h"

class Object;

// The payload of one send, built on the sender's stack. The value word holds a pointer
// or an inline integer, boolean or float; kind 100003 uses the scripting-object word.
struct MessagePayload
{
    int32_t parameterClassID = 0;
    uint64_t value = 0;
    ScriptingObjectRef scriptingObject = nullptr;

    static MessagePayload FromInt(int32_t v)
    {
        MessagePayload payload;
        payload.parameterClassID = kMessageParameterInt;
        payload.value = static_cast<uint32_t>(v);
        return payload;
    }
    static MessagePayload FromBool(bool v)
    {
        MessagePayload payload;
        payload.parameterClassID = kMessageParameterBool;
        payload.value = v ? 1u : 0u;
        return payload;
    }
    static MessagePayload FromFloat(float v)
    {
        MessagePayload payload;
        payload.parameterClassID = kMessageParameterFloat;
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof(bits));
        payload.value = bits;
        return payload;
    }
    // An engine object (kind = its class ID) or a record of one of the pointer kinds.
    static MessagePayload FromPointer(const void* pointer, int32_t kind)
    {
        MessagePayload payload;
        payload.parameterClassID = kind;
        payload.value = reinterpret_cast<uintptr_t>(pointer);
        return payload;
    }
    static MessagePayload FromScriptingObject(ScriptingObjectRef object)
    {
        MessagePayload payload;
        payload.parameterClassID = kMessageParameterScriptingObject;
        payload.scriptingObject = object;
        return payload;
    }

    int32_t GetInt() const { return static_cast<int32_t>(static_cast<uint32_t>(value)); }
    bool GetBool() const { return static_cast<uint32_t>(value) != 0; }
    float GetFloat() const
    {
        uint32_t bits = static_cast<uint32_t>(value);
        float v;
        std::memcpy(&v, &bits, sizeof(v));
        return v;
    }
    template <class T>
    T* GetPointer() const
    {
        return reinterpret_cast<T*>(static_cast<uintptr_t>(value));
    }
};

typedef void (*MessageHandlerFunction)(Object* receiver, int32_t messageID, MessagePayload& payload);
typedef bool (*MessageWillHandleFunction)(Object* receiver, int32_t messageID, MessagePayload& payload);

// The handlers of one class, indexed by message ID.
struct ClassMessageHandlers
{
    ClassMessageHandlers() : handlers(kMemPermanent), parameterClassIDs(kMemPermanent) {}

    dynamic_array<MessageHandlerFunction> handlers;
    // The payload kind each handler expects; 0 takes any.
    dynamic_array<int32_t> parameterClassIDs;
    MessageHandlerFunction catchAll = nullptr;
    MessageWillHandleFunction willHandle = nullptr;

    bool HasHandler(int32_t messageID) const
    {
        return messageID >= 0 && static_cast<size_t>(messageID) < handlers.size() && handlers[messageID] != nullptr;
    }
    // The class's handler for the ID, else its catch-all handler.
    void Dispatch(Object* receiver, int32_t messageID, MessagePayload& payload) const;
};

// Answers with one bit test whether a class handles a message, and dispatches it.
class MessageDispatchTable
{
public:
    MessageDispatchTable();

    bool HasBit(int32_t messageID, int32_t classID) const
    {
        if (messageID < 0 || classID < 0 || messageID >= m_MessageCount || classID >= m_ClassCount)
            return false;
        return m_Bits.Test(static_cast<size_t>(messageID) * m_ClassCount + classID);
    }
    // HasBit for many classes of one message: the message's checks done once. The row is
    // good until the table changes (a delivery switched, the table built again).
    class MessageRow
    {
    public:
        bool Has(int32_t classID) const
        {
            if (static_cast<uint32_t>(classID) >= m_ClassCount)
                return false;
            const size_t bit = m_Base + static_cast<uint32_t>(classID);
            return (m_Words[bit >> 5] & (1u << (bit & 31))) != 0;
        }

    private:
        friend class MessageDispatchTable;
        const uint32_t* m_Words = nullptr;
        size_t m_Base = 0;
        uint32_t m_ClassCount = 0; // 0 for a message outside the table: no class has it
    };
    MessageRow GetRow(int32_t messageID) const
    {
        MessageRow row;
        if (messageID >= 0 && messageID < m_MessageCount && m_ClassCount > 0 &&
            static_cast<size_t>(messageID + 1) * m_ClassCount <= m_Bits.Size())
        {
            row.m_Words = m_Bits.Words();
            row.m_Base = static_cast<size_t>(messageID) * m_ClassCount;
            row.m_ClassCount = static_cast<uint32_t>(m_ClassCount);
        }
        return row;
    }
    // Changes whenever the classes the message is delivered to may have changed (a build,
    // a delivery switched), to a value no table gave before; 0 for a message outside a
    // built table.
    uint32_t GetRowStamp(int32_t messageID) const
    {
        return m_Built && messageID >= 0 && static_cast<size_t>(messageID) < m_RowStamps.size() ? m_RowStamps[messageID]
                                                                                               : 0;
    }
    // Null for a class ID outside the table.
    const ClassMessageHandlers* GetClassHandlers(int32_t classID) const;
    bool WillHandle(Object* receiver, int32_t classID, const MessageDefinition& definition) const;
    // Switches delivery of the message to components of the class off, or back on (only
    // where the class has a handler taking it).
    void SetDelivery(int32_t messageID, int32_t classID, bool deliver);

    int32_t GetMessageCount() const { return m_MessageCount; }
    int32_t GetClassCount() const { return m_ClassCount; }
    bool IsBuilt() const { return m_Built; }
    // -1 for an unknown name.
    int32_t GetMessageID(const char* name) const;
    const char* GetMessageName(int32_t messageID) const;
    int32_t GetParameterClassID(int32_t messageID) const;
    MessageDefinition GetMessageDefinition(int32_t messageID) const;

private:
    friend void CreateMessageDispatchTable();
    friend void BuildMessageDispatchTable();

    DynamicBitSet m_Bits;
    dynamic_array<ClassMessageHandlers> m_Classes;
    int32_t m_ClassCount;
    int32_t m_MessageCount;
    // Numbered definitions in ID order, which is byte order of their names.
    dynamic_array<MessageDefinition> m_Definitions;
    dynamic_array<uint32_t> m_RowStamps;
    bool m_Built;
};

// Creates the table and numbers the messages; registrations are open until the build.
void CreateMessageDispatchTable();
// Completes inheritance and builds the bit table; only then do sends reach handlers.
void BuildMessageDispatchTable();
// Frees the table and any pending registrations.
void DestroyMessageDispatchTable();
MessageDispatchTable* GetMessageDispatchTable();

void RegisterMessageHandler(int32_t classID, const MessageDefinition& definition, MessageHandlerFunction handler,
                            int32_t parameterClassID);
void RegisterCatchAllMessageHandler(int32_t classID, MessageHandlerFunction handler,
                                    MessageWillHandleFunction willHandle);

// Delivers to one object when its class handles the message.
void SendMessageToObject(Object* object, const MessageDefinition& definition, MessagePayload& payload);
void SendMessageToObject(Object* object, const MessageDefinition& definition);

// Adapts a member function void T::Method(MessagePayload&) to a message handler.
template <class T, void (T::*Method)(MessagePayload&)>
void MemberMessageHandler(Object* receiver, int32_t, MessagePayload& payload)
{
    (static_cast<T*>(receiver)->*Method)(payload);
}
