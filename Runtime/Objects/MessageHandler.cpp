/*
 * Delivers numbered messages to handler functions chosen by the receiver's class. Creating the
 * table numbers the message definitions by name, registrations then record handlers per class, and
 * building copies inherited handlers down and computes one delivery bit for each pair of message
 * and class. Sending tests that bit and calls the handler, so no ancestor is searched at send
 * time. These steps must run in that order, because registration needs the message numbers and
 * building closes registration. The table and the pending registrations are file-wide globals, and
 * nothing here locks them.
 */
#include "Runtime/Objects/MessageHandler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"

namespace
{
// Class IDs fit the 11 bits of the packed word.
constexpr int32_t kMaxHandlerClassCount = 2048;

MessageDispatchTable* gDispatchTable = nullptr;
// The stamps of every table's rows, never the same twice (0 stays "none").
uint32_t gLastRowStamp = 0;

// After 4294967295 the increment wraps to 0, and the second increment turns that into 1, so 0 is
// never handed out.
uint32_t NextRowStamp()
{
    if (++gLastRowStamp == 0)
        ++gLastRowStamp;
    return gLastRowStamp;
}
// Registrations recorded between the table's creation and its build.
dynamic_array<ClassMessageHandlers>* gRegistrations = nullptr;
// Cached answer of HighestComponentClassID; -1 means not looked up yet. Creating or destroying the
// table resets it so that the next registration asks the class registry again.
int32_t gHighestComponentClassID = -1;

// Byte-wise name order. The insertion in CreateMessageDispatchTable and the search in GetMessageID
// must share it, or the binary search misses names.
bool MessageNameLess(const MessageDefinition& a, const MessageDefinition& b)
{
    return std::strcmp(a.name, b.name) < 0;
}

int32_t HighestComponentClassID()
{
    if (gHighestComponentClassID < 0)
    {
        dynamic_array<int32_t> derived(kMemTempAlloc);
        FindDerivedClassIDs(kClassIDComponent, derived, false);
        // Taking the last entry relies on the list being in ascending order. With no derived class
        // the cache becomes 0, which still counts as looked up.
        gHighestComponentClassID = derived.empty() ? 0 : derived.back();
    }
    return gHighestComponentClassID;
}

// The class's registration record, or null when registrations are closed.
ClassMessageHandlers* RegistrationFor(int32_t classID)
{
    if (gRegistrations == nullptr || classID < 0 || classID >= kMaxHandlerClassCount)
        return nullptr;
    // Growing straight to the highest component class spares repeated resizing: if that ID is 200,
    // registering class 20 first makes 201 records. A larger class ID can still grow the array and
    // move it, so the returned pointer must not be kept across another registration.
    size_t wanted = static_cast<size_t>(std::max(classID, HighestComponentClassID())) + 1;
    if (gRegistrations->size() < wanted)
        gRegistrations->resize(wanted);
    return &(*gRegistrations)[classID];
}

// Fills only the gaps, so the record's own handlers win. With own handlers [A, null] and ancestor
// handlers [B, C, D] the result is [A, C, D], and each copied handler brings its parameter class
// along.
void Inherit(ClassMessageHandlers& record, const ClassMessageHandlers& ancestor)
{
    size_t count = std::max(record.handlers.size(), ancestor.handlers.size());
    record.handlers.resize(count, nullptr);
    record.parameterClassIDs.resize(count, 0);
    for (size_t id = 0; id < ancestor.handlers.size(); ++id)
    {
        if (record.handlers[id] == nullptr && ancestor.handlers[id] != nullptr)
        {
            record.handlers[id] = ancestor.handlers[id];
            record.parameterClassIDs[id] = ancestor.parameterClassIDs[id];
        }
    }
    // The catch-all and its query are inherited as a pair. A class with its own catch-all but no
    // query does not pick up the ancestor's query, which would answer for a different handler.
    if (record.catchAll == nullptr && ancestor.catchAll != nullptr)
    {
        record.catchAll = ancestor.catchAll;
        record.willHandle = ancestor.willHandle;
    }
}
} // namespace

// A handler for the specific message takes precedence over the catch-all; with neither, the
// message is dropped silently.
void ClassMessageHandlers::Dispatch(Object* receiver, int32_t messageID, MessagePayload& payload) const
{
    if (HasHandler(messageID))
        handlers[messageID](receiver, messageID, payload);
    else if (catchAll != nullptr)
        catchAll(receiver, messageID, payload);
}

MessageDispatchTable::MessageDispatchTable()
    : m_Bits(kMemPermanent), m_Classes(kMemPermanent), m_ClassCount(0), m_MessageCount(0), m_Definitions(kMemPermanent),
      m_RowStamps(kMemPermanent), m_Built(false)
{
}

// The class array is filled by the build, so before it every ID yields null. Afterwards an ID in
// range that belongs to no class yields a record, not null.
const ClassMessageHandlers* MessageDispatchTable::GetClassHandlers(int32_t classID) const
{
    if (classID < 0 || static_cast<size_t>(classID) >= m_Classes.size())
        return nullptr;
    return &m_Classes[classID];
}

// Answers from the handler records and not from the delivery bits, so switching a message off with
// SetDelivery does not change the result. A specific handler settles it at once; otherwise the
// catch-all's query decides, and only for messages that go to scripts.
bool MessageDispatchTable::WillHandle(Object* receiver, int32_t classID, const MessageDefinition& definition) const
{
    int32_t messageID = definition.messageID;
    if (messageID < 0)
        return false;
    const ClassMessageHandlers* handlers = GetClassHandlers(classID);
    if (handlers == nullptr)
        return false;
    if (handlers->HasHandler(messageID))
        return true;
    if (handlers->catchAll == nullptr || (definition.options & kMessageSendToScripts) == 0)
        return false;
    // Without a query there is no way to ask, so the answer is no, even though Dispatch would
    // still call the catch-all.
    if (handlers->willHandle == nullptr)
        return false;
    // The query receives an empty payload, so it has to decide from the receiver and the message
    // ID.
    MessagePayload empty;
    return handlers->willHandle(receiver, messageID, empty);
}

int32_t MessageDispatchTable::GetMessageID(const char* name) const
{
    if (name == nullptr)
        return -1;
    // Only the name matters in this key, since the comparison ignores the other fields.
    MessageDefinition key(name, 0, 0);
    const MessageDefinition* position = std::lower_bound(m_Definitions.begin(), m_Definitions.end(), key, MessageNameLess);
    if (position != m_Definitions.end() && std::strcmp(position->name, name) == 0)
        return position->messageID;
    return -1;
}

const char* MessageDispatchTable::GetMessageName(int32_t messageID) const
{
    if (messageID < 0 || static_cast<size_t>(messageID) >= m_Definitions.size())
        return "";
    // The ID serves directly as an index because IDs are assigned from positions in the sorted
    // list.
    return m_Definitions[messageID].name;
}

int32_t MessageDispatchTable::GetParameterClassID(int32_t messageID) const
{
    if (messageID < 0 || static_cast<size_t>(messageID) >= m_Definitions.size())
        return 0;
    return m_Definitions[messageID].parameterClassID;
}

MessageDefinition MessageDispatchTable::GetMessageDefinition(int32_t messageID) const
{
    if (messageID < 0 || static_cast<size_t>(messageID) >= m_Definitions.size())
        return MessageDefinition("", 0, kMessageNotNumbered);
    return m_Definitions[messageID];
}

// Starts over: an existing table and its unbuilt registrations are discarded first. Definitions
// named B, A, B end as A = 0 and B = 1, with both B definitions receiving 1. IDs follow the sorted
// names, so adding a message can shift the others and an ID should not be stored beyond the
// table's lifetime.
void CreateMessageDispatchTable()
{
    DestroyMessageDispatchTable();
    gDispatchTable = TALVO_NEW(MessageDispatchTable, kMemNewDelete)();
    gRegistrations = TALVO_NEW(dynamic_array<ClassMessageHandlers>, kMemPermanent)(kMemPermanent);
    gHighestComponentClassID = -1;

    // First definition of each name, in name order; later ones must agree with it.
    dynamic_array<MessageDefinition>& definitions = gDispatchTable->m_Definitions;
    MessageDefinitionList* list = GetMessageDefinitionList();
    if (list != nullptr)
    {
        for (MessageDefinition* definition : *list)
        {
            if ((definition->options & kMessageNotNumbered) != 0)
                continue;
            MessageDefinition* position =
                std::lower_bound(definitions.begin(), definitions.end(), *definition, MessageNameLess);
            if (position == definitions.end() || std::strcmp(position->name, definition->name) != 0)
            {
                // Inserting at the lower bound keeps the list sorted, which the next search
                // depends on.
                definitions.insert(position, *definition);
                continue;
            }
            // A null parameter name counts as an empty one, because strcmp must not be given null.
            const char* p1 = position->scriptParameterName != nullptr ? position->scriptParameterName : "";
            const char* p2 = definition->scriptParameterName != nullptr ? definition->scriptParameterName : "";
            EngineString conflict("There are conflicting definitions of the message: ");
            conflict += definition->name;
            conflict += ". The parameter of one message has to be the same across all definitions of that message.";
            // Conflicts are reported but change nothing: the first definition met stays in force.
            // A definition that differs in both parameter class and parameter name reports the
            // same text twice.
            if (position->parameterClassID != definition->parameterClassID)
                ErrorString(conflict);
            if (std::strcmp(p1, p2) != 0)
                ErrorString(conflict);
            if (position->options != definition->options)
            {
                EngineString options("There are conflicting options of the message: ");
                options += definition->name;
                ErrorString(options);
            }
        }
    }

    // Numbering waits until all insertions are done, since each one shifts the positions behind
    // it.
    for (size_t i = 0; i < definitions.size(); ++i)
        definitions[i].messageID = static_cast<int32_t>(i);
    gDispatchTable->m_MessageCount = static_cast<int32_t>(definitions.size());

    if (list != nullptr)
    {
        // Writes the numbers back into the listed definitions, because registering and sending
        // read the ID from the definition instead of searching by name.
        for (MessageDefinition* definition : *list)
        {
            if ((definition->options & kMessageNotNumbered) != 0)
            {
                definition->messageID = -1;
                continue;
            }
            definition->messageID = gDispatchTable->GetMessageID(definition->name);
        }
    }
}

// Works only between creating and building the table. A definition without a number is ignored, as
// is a class ID outside 0 to 2047. Registering the same class and message again replaces the
// earlier handler.
void RegisterMessageHandler(int32_t classID, const MessageDefinition& definition, MessageHandlerFunction handler,
                            int32_t parameterClassID)
{
    int32_t messageID = definition.messageID;
    if (messageID < 0)
        return;
    ClassMessageHandlers* record = RegistrationFor(classID);
    if (record == nullptr)
        return;
    // Both arrays grow together so that one index serves both: message 5 needs six entries, and
    // the new ones before it stay null with parameter class 0.
    if (record->handlers.size() < static_cast<size_t>(messageID) + 1)
    {
        record->handlers.resize(static_cast<size_t>(messageID) + 1, nullptr);
        record->parameterClassIDs.resize(static_cast<size_t>(messageID) + 1, 0);
    }
    record->handlers[messageID] = handler;
    record->parameterClassIDs[messageID] = parameterClassID;
}

void RegisterCatchAllMessageHandler(int32_t classID, MessageHandlerFunction handler,
                                    MessageWillHandleFunction willHandle)
{
    ClassMessageHandlers* record = RegistrationFor(classID);
    if (record == nullptr)
        return;
    record->catchAll = handler;
    record->willHandle = willHandle;
}

namespace
{
// A catch-all counts only for messages flagged for scripts, so other messages need a specific
// handler.
bool ClassTakesMessage(const ClassMessageHandlers& handlers, int32_t messageID, const MessageDefinition& definition)
{
    return handlers.HasHandler(messageID) ||
           (handlers.catchAll != nullptr && (definition.options & kMessageSendToScripts) != 0);
}

bool ParameterKindMatches(const ClassMessageHandlers& handlers, int32_t messageID, const MessageDefinition& definition)
{
    // A class taking the message through its catch-all may have a shorter list than the message
    // ID. Such a message reads as 0, which accepts any parameter.
    const int32_t expected = static_cast<size_t>(messageID) < handlers.parameterClassIDs.size()
                                 ? handlers.parameterClassIDs[messageID]
                                 : 0;
    return expected == 0 || expected == definition.parameterClassID;
}
} // namespace

// Switches one message on or off for exactly one class; derived classes have their own bits and
// are unaffected. Asking for delivery to a class that cannot take the message leaves the bit off.
void MessageDispatchTable::SetDelivery(int32_t messageID, int32_t classID, bool deliver)
{
    if (!m_Built || messageID < 0 || classID < 0 || messageID >= m_MessageCount || classID >= m_ClassCount)
        return;
    const ClassMessageHandlers& handlers = m_Classes[classID];
    const MessageDefinition& definition = m_Definitions[messageID];
    const bool handles = ClassTakesMessage(handlers, messageID, definition) &&
                         ParameterKindMatches(handlers, messageID, definition);
    // Bits are grouped by message, one row of m_ClassCount bits each: with 300 classes, message 2
    // and class 20 give bit 620. The build must use the same layout.
    const size_t bit = static_cast<size_t>(messageID) * m_ClassCount + classID;
    // Returning on an unchanged bit keeps the row's stamp, so a new stamp always means the row
    // really changed.
    if (m_Bits.Test(bit) == (deliver && handles))
        return;
    m_Bits.Set(bit, deliver && handles);
    if (static_cast<size_t>(messageID) < m_RowStamps.size())
        m_RowStamps[messageID] = NextRowStamp();
}

void BuildMessageDispatchTable()
{
    if (gDispatchTable == nullptr || gRegistrations == nullptr)
        return;
    MessageDispatchTable& table = *gDispatchTable;
    dynamic_array<ClassMessageHandlers>& records = *gRegistrations;

    // One more than the highest class ID in the registry. IDs without a class below it keep empty
    // records, so a class ID can index the arrays directly.
    int32_t classCount = 0;
    for (int32_t classID = 0; classID < kMaxHandlerClassCount; ++classID)
    {
        if (FindClassInfo(classID) != nullptr)
            classCount = classID + 1;
    }
    records.resize(static_cast<size_t>(classCount));

    for (int32_t classID = 0; classID < classCount; ++classID)
    {
        const ClassInfo* info = FindClassInfo(classID);
        if (info == nullptr)
            continue;
        // Walks from the nearest ancestor outward; since Inherit fills only gaps, the closest
        // handler wins. An ancestor that already absorbed its own ancestors gives the same result,
        // so the order of class IDs does not matter. The walk stops before Object, whose handlers
        // are not passed down.
        for (const ClassInfo* ancestor = info->parent; ancestor != nullptr && ancestor->classID != kClassIDObject;
             ancestor = ancestor->parent)
        {
            Inherit(records[classID], records[ancestor->classID]);
        }
    }

    // Swapping hands the records over without copying the handler arrays; the table's former array
    // is left in the registrations and freed with them below.
    table.m_Classes.swap(records);
    table.m_ClassCount = classCount;
    table.m_MessageCount = static_cast<int32_t>(table.m_Definitions.size());
    table.m_Bits.Resize(static_cast<size_t>(table.m_MessageCount) * classCount);

    for (int32_t classID = 0; classID < classCount; ++classID)
    {
        const ClassMessageHandlers& handlers = table.m_Classes[classID];
        for (int32_t messageID = 0; messageID < table.m_MessageCount; ++messageID)
        {
            const MessageDefinition& definition = table.m_Definitions[messageID];
            bool canHandle = ClassTakesMessage(handlers, messageID, definition);
            if (canHandle && !ParameterKindMatches(handlers, messageID, definition))
            {
                // The index is within range here, because a mismatch requires a non-zero entry and
                // an ID past the end of the list reads as 0.
                const int32_t expected = handlers.parameterClassIDs[messageID];
                char buffer[4096];
                std::snprintf(buffer, sizeof(buffer),
                              "The message: %s in the class with classID: %d uses a parameter type that is different "
                              "from the message's parameter type: %d != %d.",
                              definition.name, classID, expected, definition.parameterClassID);
                ErrorString(buffer);
                // The mismatch costs the class only this message: its bit stays off and its other
                // messages are still delivered.
                canHandle = false;
            }
            table.m_Bits.Set(static_cast<size_t>(messageID) * classCount + classID, canHandle);
        }
    }

    table.m_RowStamps.resize_uninitialized(static_cast<size_t>(table.m_MessageCount));
    for (uint32_t& stamp : table.m_RowStamps)
        stamp = NextRowStamp();

    // The null pointer is what closes registration: later register calls find no record and
    // return, and a second build returns at its first check.
    TALVO_DELETE(gRegistrations, kMemPermanent);
    gRegistrations = nullptr;
    table.m_Built = true;
}

// Also runs at the start of every creation, when there may be nothing to destroy. Resetting the
// pointers makes later sends and registrations do nothing. Definitions keep their old numbers
// until the next creation.
void DestroyMessageDispatchTable()
{
    TALVO_DELETE(gDispatchTable, kMemNewDelete);
    gDispatchTable = nullptr;
    TALVO_DELETE(gRegistrations, kMemPermanent);
    gRegistrations = nullptr;
    gHighestComponentClassID = -1;
}

// Null outside the table's lifetime, and not yet built between creation and build, so callers need
// to consider both states.
MessageDispatchTable* GetMessageDispatchTable()
{
    return gDispatchTable;
}

void SendMessageToObject(Object* object, const MessageDefinition& definition, MessagePayload& payload)
{
    if (object == nullptr || gDispatchTable == nullptr || !gDispatchTable->IsBuilt())
        return;
    int32_t classID = object->GetCachedClassID();
    if (!gDispatchTable->HasBit(definition.messageID, classID))
        return;
    // The record needs no null check: bits are set only for classes inside the built array.
    gDispatchTable->GetClassHandlers(classID)->Dispatch(object, definition.messageID, payload);
}

void SendMessageToObject(Object* object, const MessageDefinition& definition)
{
    // The payload lives only for this call, so anything a handler writes into it is lost; callers
    // that need an answer pass their own.
    MessagePayload empty;
    SendMessageToObject(object, definition, empty);
}
