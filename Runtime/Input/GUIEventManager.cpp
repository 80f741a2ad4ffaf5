#include "Runtime/Input/GUIEventManager.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"

namespace
{
GUIEventManager* g_GUIEventManager = nullptr;

char* DuplicateName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    const size_t length = std::strlen(name);
    char* copy = static_cast<char*>(TALVO_MALLOC(kMemInput, length + 1));
    std::memcpy(copy, name, length + 1);
    return copy;
}

void FreeName(char*& name)
{
    if (name != nullptr)
        TALVO_FREE(kMemInput, name);
    name = nullptr;
}

void InitGUIEventManagerEntry(void*)
{
    InitializeGUIEventManager();
}

void CleanupGUIEventManagerEntry(void*)
{
    CleanupGUIEventManager();
}

const InitCleanupRegistration s_Registration(&InitGUIEventManagerEntry, &CleanupGUIEventManagerEntry, 0);
} // namespace

// InputEvent -----------------------------------------------------------------------------

InputEvent::InputEvent(int32_t display) : displayIndex(display) {}

InputEvent::InputEvent(const InputEvent& other)
    : type(other.type), mousePosition(other.mousePosition), delta(other.delta), button(other.button),
      modifiers(other.modifiers), pressure(other.pressure), clickCount(other.clickCount), character(other.character),
      keyCode(other.keyCode), displayIndex(other.displayIndex), commandName(DuplicateName(other.commandName))
{
}

InputEvent& InputEvent::operator=(const InputEvent& other)
{
    if (this == &other)
        return *this;
    // Copy first: other's name may be freed with ours only if they were the same block,
    // which distinct events never share.
    char* name = DuplicateName(other.commandName);
    FreeName(commandName);
    type = other.type;
    mousePosition = other.mousePosition;
    delta = other.delta;
    button = other.button;
    modifiers = other.modifiers;
    pressure = other.pressure;
    clickCount = other.clickCount;
    character = other.character;
    keyCode = other.keyCode;
    displayIndex = other.displayIndex;
    commandName = name;
    return *this;
}

InputEvent::~InputEvent()
{
    FreeName(commandName);
}

void InputEvent::SetCommandName(const char* name)
{
    char* copy = DuplicateName(name);
    FreeName(commandName);
    commandName = copy;
}

// GUIEventManager ------------------------------------------------------------------------

GUIEventManager::GUIEventManager() : m_Events(kMemInput) {}

GUIEventManager::~GUIEventManager()
{
    Clear();
}

bool GUIEventManager::QueueEvent(const InputEvent& event)
{
    if (event.type == InputEvent::kIgnore || event.type == InputEvent::kNeverQueued)
        return false;
    if (GetEventCount() >= kMaxQueuedEvents)
        return false;
    m_Events.push_back(event);
    return true;
}

bool GUIEventManager::PopEvent(InputEvent& out)
{
    if (m_Events.empty())
        return false;
    out = m_Events[0];
    m_Events.erase(m_Events.begin());
    return true;
}

InputEvent* GUIEventManager::FindLastEventForDisplay(int32_t displayIndex)
{
    for (size_t i = m_Events.size(); i > 0; --i)
    {
        if (m_Events[i - 1].displayIndex == displayIndex)
            return &m_Events[i - 1];
    }
    return nullptr;
}

void GUIEventManager::RemoveEvent(int32_t index)
{
    if (index < 0 || index >= GetEventCount())
        return;
    m_Events.erase(m_Events.begin() + index);
}

void GUIEventManager::Clear()
{
    m_Events.clear();
}

GUIEventManager* GetGUIEventManagerPtr()
{
    return g_GUIEventManager;
}

GUIEventManager& GetGUIEventManager()
{
    return *g_GUIEventManager;
}

void InitializeGUIEventManager()
{
    if (g_GUIEventManager == nullptr)
        g_GUIEventManager = TALVO_NEW(GUIEventManager, kMemInput)();
}

void CleanupGUIEventManager()
{
    if (g_GUIEventManager != nullptr)
        TALVO_DELETE(g_GUIEventManager, kMemInput);
    g_GUIEventManager = nullptr;
}
