#pragma once

// Script classes for the tests of behaviours, coroutines, events and logging
// ("BehaviourTests.dll"). Calls made on them are written to a plain record.

#include <string>
#include <vector>

#include "Managed/TalvoEngine/Debug.h"
#include "Managed/TalvoEngine/GameObject.h"
#include "Managed/TalvoEngine/ScriptEvent.h"
#include "Managed/TalvoEngine/Tests/ManagedTestClasses.h"

namespace BehaviourTests
{
// What the script methods were called with, in order.
std::vector<std::string>& Calls();
std::string TextOf(System::Object* value);

class EventTarget : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(EventTarget, TalvoEngine::MonoBehaviour)
    EventTarget() {}

    void OnNothing() { Calls().push_back("nothing"); }
    void OnInt(int32_t value) { Calls().push_back("int " + std::to_string(value)); }
    void OnFloat(float value);
    void OnText(System::String* value) { Calls().push_back("text " + TextOf(value)); }
    void OnFlag(bool value) { Calls().push_back(value ? "flag true" : "flag false"); }
    void OnObject(TalvoEngine::Object* value) { Calls().push_back("object " + TextOf(value)); }
    void OnGlow(ManagedTests::Glow* value) { Calls().push_back("glow " + TextOf(value)); }
    void OnComponent(TalvoEngine::Component* value) { Calls().push_back("component " + TextOf(value)); }
    void OnAnything(System::Object* value) { Calls().push_back("anything " + TextOf(value)); }
    void OnHidden(int32_t value) { Calls().push_back("hidden " + std::to_string(value)); }
    void OnPair(System::String* a, System::String* b) { Calls().push_back("pair " + TextOf(a) + " " + TextOf(b)); }
    static void OnStatic(int32_t value) { Calls().push_back("static " + std::to_string(value)); }
    virtual void OnVirtual() { Calls().push_back("base virtual"); }
    System::Object* Answer() { return System::String::New("answered"); }
    System::Object* Echo(System::Object* value) { return value; }
    int32_t Twice(int32_t value) { return 2 * value; }
};

class DerivedTarget final : public EventTarget
{
    AOT_CLASS(DerivedTarget, EventTarget)
    DerivedTarget() {}
    void OnVirtual() override { Calls().push_back("derived virtual"); }
};

// A plain object (not an engine object) that listens.
class PlainListener final : public System::Object
{
    AOT_CLASS(PlainListener, System::Object)
    PlainListener() {}
    void OnFloat(float value);
};

// A game's own event classes.
class ClickEvent final : public TalvoEngine::Events::ScriptEvent<>
{
    AOT_CLASS(ClickEvent, TalvoEngine::Events::ScriptEvent<>)
    ClickEvent() {}
};
class SlideEvent final : public TalvoEngine::Events::ScriptEvent<float>
{
    AOT_CLASS(SlideEvent, TalvoEngine::Events::ScriptEvent<float>)
    SlideEvent() {}
};

// A log handler that writes down what reaches it.
class RecordingLogHandler final : public System::Object, public TalvoEngine::ILogHandler
{
    AOT_CLASS(RecordingLogHandler, System::Object)
    RecordingLogHandler() {}
    void LogFormat(TalvoEngine::LogType logType, TalvoEngine::Object* context, System::String* format, aot::Array<System::Object*>* args) override;
    void LogException(System::Exception* exception, TalvoEngine::Object* context) override;
};

void RegisterBehaviourTestImage();

// A persistent listener as scene data holds one.
TalvoEngine::Events::PersistentListener* StoredListener(TalvoEngine::Object* target, const char* method, TalvoEngine::Events::ListenerMode mode);
} // namespace BehaviourTests
