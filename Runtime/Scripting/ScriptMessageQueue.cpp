#include "Runtime/Scripting/ScriptMessageQueue.h"

#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scripting/ScriptMessages.h"
#include "Runtime/Scripting/ScriptingBackend.h"

namespace
{
struct QueuedScriptMessage
{
    EngineString objectName;
    EngineString methodName;
    EngineString text;
};

// Recursive: a script running inside a delivery may queue again on the main thread.
struct ScriptMessageQueue
{
    Mutex mutex;
    std::vector<QueuedScriptMessage> messages;
};

// Made on first use and kept for the process: plugins may call in at any time, also
// while the engine shuts down.
ScriptMessageQueue& GetQueue()
{
    static ScriptMessageQueue* s_Queue = new ScriptMessageQueue();
    return *s_Queue;
}

const char* TextOrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}
} // namespace

extern "C" void QueueScriptMessage(const char* objectName, const char* methodName, const char* message)
{
    QueuedScriptMessage record{TextOrEmpty(objectName), TextOrEmpty(methodName), TextOrEmpty(message)};
    ScriptMessageQueue& queue = GetQueue();
    Mutex::AutoLock lock(queue.mutex);
    queue.messages.push_back(std::move(record));
}

void DeliverScriptMessages()
{
    ScriptMessageQueue& queue = GetQueue();
    Mutex::AutoLock lock(queue.mutex);
    // The count is read again after every message: what the scripts queue meanwhile is
    // delivered in this pass.
    for (size_t i = 0; i < queue.messages.size(); ++i)
    {
        // A copy: queueing during the call may move the array.
        const QueuedScriptMessage message = queue.messages[i];
        Transform* transform = Transform::FindTransformWithAbsolutePath(message.objectName.c_str());
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
        {
            PrintConsole("SendMessage: object %s not found!\n", message.objectName.c_str());
            continue;
        }
        ScriptingStringRef text = ScriptingStringNewWithLength(message.text.data(), message.text.size());
        if (!SendMessageToScripts(*gameObject, message.methodName.c_str(), text))
            PrintConsole("SendMessage: object %s does not have receiver for function %s!\n", message.objectName.c_str(),
                         message.methodName.c_str());
    }
    queue.messages.clear();
}
