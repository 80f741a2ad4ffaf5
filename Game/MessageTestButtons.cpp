/*
 * Sends named messages to the component's own game object: one without an argument from Start, and
 * one for whichever button reports a press in OnGUI. The number goes out boxed and the text as one
 * joined string.
 */
#include "Game/MessageTestButtons.h"

#include "Managed/TalvoEngine/IMGUI.h"
#include "Managed/TalvoEngine/ScriptArray.h"

AOT_DEFINE_CLASS(Game::MessageTestButtons, "", "MessageTestButtons")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_METHOD(Start).Flags(aot::kMethodPrivate);
    AOT_METHOD(OnGUI).Flags(aot::kMethodPrivate);
    AOT_METHOD(Main);
}

namespace Game
{
void MessageTestButtons::Start()
{
    get_gameObject()->SendMessage(System::String::New(kStartMessage), nullptr, TalvoEngine::SendMessageOptions::RequireReceiver);
}

void MessageTestButtons::OnGUI()
{
    if (TalvoEngine::GUI::Button(TalvoEngine::Rect(10.0f, 10.0f, 150.0f, 40.0f), System::String::New(kNumberCaption)))
    {
        const int32_t number = 100;
        // The message argument is an object, so the integer is boxed; Box reads it through a
        // pointer, which is why it sits in a local first.
        get_gameObject()->SendMessage(System::String::New(kNumberMessage), aot::Box(aot::ClassOf<int32_t>(), &number),
                                      TalvoEngine::SendMessageOptions::RequireReceiver);
    }
    if (TalvoEngine::GUI::Button(TalvoEngine::Rect(10.0f, 60.0f, 150.0f, 40.0f), System::String::New(kTextCaption)))
    {
        auto* words = aot::New<TalvoScript::Lang::Array>();
        words->Add(System::String::New(kFirstWord));
        words->Add(System::String::New(kSecondWord));
        // Join puts the separator between the words, so one string arrives: "hello, world".
        get_gameObject()->SendMessage(System::String::New(kTextMessage), words->Join(System::String::New(kSeparator)),
                                      TalvoEngine::SendMessageOptions::RequireReceiver);
    }
}
} // namespace Game
