/*
 * Turns calls on the test classes into lines of text in one shared list, which a test reads back
 * to see what ran, in what order and with which arguments. The class definitions give the runtime
 * the method names and flags, and RegisterBehaviourTestImage hands those classes over as one
 * image. The list is not emptied here, so a caller clears it before a run.
 */
#include "Managed/TalvoEngine/Tests/BehaviourTestClasses.h"

#include <cstdio>

namespace BehaviourTests
{
std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

std::string TextOf(System::Object* value)
{
    // Null is handled first because the last line calls ToString on the value. Engine objects give
    // their instance ID, so a Glow with ID -8 reaches OnGlow as "glow -8".
    if (value == nullptr)
        return "null";
    if (auto* engineObject = aot::As<TalvoEngine::Object*>(value))
        return std::to_string(engineObject->GetInstanceID());
    return aot::StringToUTF8(value->ToString());
}

void EventTarget::OnFloat(float value)
{
    char text[32];
    // %g drops trailing zeros, so 0.5f is recorded as "float 0.5".
    std::snprintf(text, sizeof(text), "float %g", static_cast<double>(value));
    Calls().push_back(text);
}

void PlainListener::OnFloat(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "plain %g", static_cast<double>(value));
    Calls().push_back(text);
}

void RecordingLogHandler::LogFormat(TalvoEngine::LogType logType, TalvoEngine::Object* context, System::String* format, aot::Array<System::Object*>* args)
{
    Calls().push_back("log " + std::to_string(static_cast<int32_t>(logType)) + " " + TextOf(context) + " " +
                      aot::StringToUTF8(System::String::Format(format, args)));
}

void RecordingLogHandler::LogException(System::Exception* exception, TalvoEngine::Object* context)
{
    Calls().push_back("exception " + aot::StringToUTF8(exception->get_Message()) + " " + TextOf(context));
}

// Sets only target, method name and mode; the caller fills in call state and arguments before
// adding the listener to an event.
TalvoEngine::Events::PersistentListener* StoredListener(TalvoEngine::Object* target, const char* method, TalvoEngine::Events::ListenerMode mode)
{
    auto* listener = aot::New<TalvoEngine::Events::PersistentListener>();
    listener->m_Target = target;
    listener->m_MethodName = System::String::New(method);
    listener->m_Mode = mode;
    return listener;
}
} // namespace BehaviourTests

AOT_DEFINE_CLASS(BehaviourTests::EventTarget, "BehaviourTests", "EventTarget")
{
    AOT_METHOD(OnNothing);
    AOT_METHOD(OnInt);
    AOT_METHOD(OnFloat);
    AOT_METHOD(OnText);
    AOT_METHOD(OnFlag);
    AOT_METHOD(OnObject);
    AOT_METHOD(OnGlow);
    AOT_METHOD(OnComponent);
    AOT_METHOD(OnAnything);
    // Private only in the metadata; the C++ method is public.
    AOT_METHOD(OnHidden).Flags(aot::kMethodPrivate);
    AOT_METHOD(OnPair);
    AOT_METHOD(OnStatic);
    AOT_METHOD(OnVirtual).Virtual();
    AOT_METHOD(Answer);
    AOT_METHOD(Echo);
    AOT_METHOD(Twice);
}

AOT_DEFINE_CLASS(BehaviourTests::DerivedTarget, "BehaviourTests", "DerivedTarget")
{
    AOT_METHOD(OnVirtual).Virtual();
}

AOT_DEFINE_CLASS(BehaviourTests::PlainListener, "BehaviourTests", "PlainListener")
{
    AOT_METHOD(OnFloat);
}

AOT_DEFINE_CLASS(BehaviourTests::ClickEvent, "BehaviourTests", "ClickEvent") {}
AOT_DEFINE_CLASS(BehaviourTests::SlideEvent, "BehaviourTests", "SlideEvent") {}

AOT_DEFINE_CLASS(BehaviourTests::RecordingLogHandler, "BehaviourTests", "RecordingLogHandler")
{
    // AOT_CLASS names just System::Object as the base, so the interface is declared separately.
    d.Interface<TalvoEngine::ILogHandler>();
    AOT_METHOD(LogFormat).Virtual();
    AOT_METHOD(LogException).Virtual();
}

namespace BehaviourTests
{
void RegisterBehaviourTestImage()
{
    // The static initialiser runs once, so repeated calls do not register the image again.
    static const bool s_Registered = [] {
        aot::RegisterImage("BehaviourTests.dll", {&EventTarget::StaticClass, &DerivedTarget::StaticClass, &PlainListener::StaticClass,
                                                  &ClickEvent::StaticClass, &SlideEvent::StaticClass, &RecordingLogHandler::StaticClass});
        return true;
    }();
    (void)s_Registered;
}
} // namespace BehaviourTests
