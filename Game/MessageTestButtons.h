#pragma once

// Sends script messages to its own game object: one at start and one for each of two
// immediate-mode buttons. Whatever the object's other components answer handles them.

#include "Managed/TalvoEngine/GameObject.h"

namespace Game
{
class MessageTestButtons final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(MessageTestButtons, TalvoEngine::MonoBehaviour)
    MessageTestButtons() {}

    static constexpr const char* kStartMessage = "OnTestStart";
    static constexpr const char* kNumberMessage = "OnTestNumber";
    static constexpr const char* kTextMessage = "OnTestText";
    static constexpr const char* kNumberCaption = "Send 100";
    static constexpr const char* kTextCaption = "Send text";
    static constexpr const char* kFirstWord = "hello";
    static constexpr const char* kSecondWord = "world";
    static constexpr const char* kSeparator = ", ";

    void Start();
    void OnGUI();
    // The script file's entry point: nothing to do.
    static void Main() {}
};
} // namespace Game
