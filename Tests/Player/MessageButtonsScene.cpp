/*
 * A managed listener turns the messages its game object receives into text in one string shared by
 * the whole process, which the test reads back through Heard.
 */
#include "Tests/Player/MessageButtonsScene.h"

#include "Game/MessageTestButtons.h"
#include "Managed/TalvoEngine/GameObject.h"

namespace message_buttons
{
namespace te = TalvoEngine;

// Only ever appended to, so a later reading repeats everything an earlier one held.
std::string g_Heard;

void Record(const char* message, System::Object* argument)
{
    g_Heard += message;
    g_Heard += '(';
    // A message without an argument keeps its empty parentheses: "start() ", against "number(100)
    // " for an argument of 100.
    if (argument != nullptr)
        g_Heard += aot::StringToUTF8(argument->ToString());
    g_Heard += ") ";
}

class Listener final : public te::MonoBehaviour
{
    AOT_CLASS(Listener, te::MonoBehaviour)
    Listener() {}
    void OnTestStart() { Record("start", nullptr); }
    void OnTestNumber(System::Object* value) { Record("number", value); }
    void OnTestText(System::Object* value) { Record("text", value); }
};

AOT_DEFINE_CLASS(Listener, "", "MessageListener")
{
    AOT_METHOD(OnTestStart);
    AOT_METHOD(OnTestNumber);
    AOT_METHOD(OnTestText);
}

aot::Class* ListenerClass()
{
    return Listener::StaticClass();
}

std::string AddButtonsWithListener(System::Object* gameObject)
{
    te::GameObject* go = aot::As<te::GameObject*>(gameObject);
    if (go == nullptr)
        return "no game object";
    if (go->AddComponent<Listener>() == nullptr)
        return "no listener";
    return go->AddComponent<Game::MessageTestButtons>() != nullptr ? "ok" : "the buttons were not added";
}

// The reference shows later messages too, so copy the string to compare before and after.
const std::string& Heard()
{
    return g_Heard;
}
} // namespace message_buttons
