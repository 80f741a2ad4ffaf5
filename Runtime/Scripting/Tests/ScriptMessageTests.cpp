// Messages to scripts by method name: the argument conversions, the refusals and the
// walks up and down the hierarchy.
#include "Runtime/Scripting/ScriptMessages.h"
#include "Runtime/Scripting/Tests/ScriptComponentTestSupport.h"

using namespace script_component_test;

namespace
{
// Sends messages by method name to scripts on live game objects and checks three things: the
// return value, the journal the scripts write to and the flagged log. The journal is shared and
// emptied by taking it, so a test takes it once after making its scripts and again after each step
// it checks. The destruction test also routes script calls through a hook: the ID in g_DestroyerID
// and the action slot must both be set before the message goes out, and the slot cleared before
// the next message that should leave the objects alone.
class ScriptMessageTest : public ScriptComponentTest
{
protected:
    ScriptingObjectRef BoxInt(int32_t value) const
    {
        return ScriptingBox(m_Manager->GetCommonClasses().systemInt32, &value);
    }
};

// The hook receives only the script and the text, so the chosen script's ID reaches it through
// this global.
int32_t g_DestroyerID = 0;
void DestroyOwnGameObjectOnPing(TalvoEngine::Object* self, const std::string& what)
{
    // Every receiver on the walk may pass through here; testing the ID as well as the name lets
    // exactly one of them destroy its object.
    if (what != "Ping" || self->m_InstanceID != g_DestroyerID)
        return;
    auto* behaviour = static_cast<MonoBehaviour*>(self->m_CachedPtr);
    // Destruction is immediate: when the hook returns, the script being called and its game object
    // are already gone, which is what the delivery loop has to survive.
    DestroyObjectImmediate(behaviour->GetGameObjectPtr(), false);
}
} // namespace

TEST_F(ScriptMessageTest, ArgumentsAreConvertedOrHandedToTheReflectionCall)
{
    GameObject* go = MakeObject("Receiver");
    MonoBehaviour* messenger = AddScript(go, "Messenger");
    const ScriptingObjectRef five = BoxInt(5);
    const double half = 2.5;
    const ScriptingObjectRef boxedHalf = ScriptingBox(m_Manager->GetCommonClasses().systemDouble, &half);

    // The rows run in order on one script. A double of 2.5 reaches an int parameter as 2, and a
    // method without parameters is still called, its argument dropped.
    const struct
    {
        const char* method;
        ScriptingObjectRef argument;
        const char* received; // null: nothing called directly
    } cases[] = {
        {"TakesFloat", five, "TakesFloat(5)"},
        {"TakesDouble", five, "TakesDouble(5)"},
        {"TakesInt", five, "TakesInt(5)"},
        {"TakesInt", boxedHalf, "TakesInt(2)"},
        {"TakesFloat", boxedHalf, "TakesFloat(2.5)"},
        {"TakesObject", five, "TakesObject(set)"},
        {"NoParameter", five, "NoParameter"},
        {"TakesString", five, nullptr},
    };
    for (const auto& entry : cases)
    {
        TakeJournal();
        // True is expected for the TakesString row too: the result tells that a method was found,
        // not that it was called directly.
        EXPECT_TRUE(SendMessageToScripts(*go, entry.method, entry.argument)) << entry.method;
        const std::vector<std::string> expected =
            entry.received != nullptr ? std::vector<std::string>{Entry(entry.received, messenger)} : std::vector<std::string>{};
        EXPECT_EQ(expected, TakeJournal()) << entry.method;
    }
    // Eight rows leave one entry, so the other seven never went through the reflection call.
    EXPECT_EQ(std::vector<std::string>{"TakesString Int32"}, ScriptingTests::InvokeMemberJournal())
        << "an int for a string goes through the reflection call";
    EXPECT_TRUE(FlaggedLog().empty());
    EXPECT_FALSE(SendMessageToScripts(*go, "NoSuchMethod", nullptr)) << "a missing method is no error";
    EXPECT_TRUE(FlaggedLog().empty());
}

TEST_F(ScriptMessageTest, ArgumentCountMismatchesAreReportedOnTwoLines)
{
    GameObject* go = MakeObject("Picky");
    MonoBehaviour* messenger = AddScript(go, "Messenger");
    TakeJournal();
    // A null argument counts as no argument: none given against one required.
    EXPECT_TRUE(SendMessageToScripts(*go, "TakesInt", nullptr));
    EXPECT_TRUE(SendMessageToScripts(*go, "TwoParameters", BoxInt(1)));
    EXPECT_TRUE(TakeJournal().empty());
    // The extra parentheses keep the macro from splitting the braced list at its commas. Each
    // element is one log message whose text holds both lines.
    EXPECT_EQ((std::vector<std::string>{
                  "Failed to call function TakesInt of class Messenger\nCalling function TakesInt with no parameters but "
                  "the function requires 1.",
                  "Failed to call function TwoParameters of class Messenger\nCalling function TwoParameters with 1 "
                  "parameter but the function requires 2."}),
              FlaggedTexts());
    for (const FlaggedMessage& message : FlaggedLog())
    {
        EXPECT_EQ(kLogFlagError, message.flags);
        // The report points at the script component, not at its game object.
        EXPECT_EQ(messenger->GetInstanceID(), message.instanceID);
    }
}

TEST_F(ScriptMessageTest, DeliveryFollowsActivityNotEnabling)
{
    GameObject* go = MakeObject("Switched");
    MonoBehaviour* messenger = AddScript(go, "Messenger");
    messenger->SetEnabled(false);
    // Emptied after the disabling, so that whatever it made the script write is not taken for the
    // message.
    TakeJournal();
    EXPECT_TRUE(SendMessageToScripts(*go, "NoParameter", nullptr));
    EXPECT_EQ(std::vector<std::string>{Entry("NoParameter", messenger)}, TakeJournal()) << "a disabled script still gets it";
    go->SetActive(false);
    EXPECT_FALSE(SendMessageToScripts(*go, "NoParameter", nullptr));
    EXPECT_TRUE(TakeJournal().empty()) << "not on an inactive object";
}

TEST_F(ScriptMessageTest, AReceiverDestroyingItsObjectEndsTheDelivery)
{
    GameObject* parent = MakeObject("Parent");
    GameObject* child = MakeObject("Child", parent);
    MonoBehaviour* destroyer = AddScript(child, "Messenger");
    // Added after the destroyer, so it would be next in line on the same object.
    AddScript(child, "Messenger");
    MonoBehaviour* above = AddScript(parent, "Messenger");
    g_DestroyerID = destroyer->GetInstanceID();
    ScriptingTests::ScriptActionSlot() = &DestroyOwnGameObjectOnPing;
    TakeJournal();
    EXPECT_TRUE(SendMessageUpwardsToScripts(*child, "Ping", nullptr));
    // Built from the saved ID, because the destroyer pointer dangles by now.
    EXPECT_EQ(std::vector<std::string>{"Ping " + std::to_string(g_DestroyerID)}, TakeJournal())
        << "neither the second script nor the parent";
    ScriptingTests::ScriptActionSlot() = nullptr;

    // Broadcasting from the parent reaches it and every child; a destroyed root stops it.
    GameObject* second = MakeObject("Second", parent);
    MonoBehaviour* secondMessenger = AddScript(second, "Messenger");
    GameObject* grand = MakeObject("Grand", second);
    MonoBehaviour* grandMessenger = AddScript(grand, "Messenger");
    TakeJournal();
    EXPECT_TRUE(BroadcastMessageToScripts(*parent, "Ping", nullptr));
    // Parents come before their children here; the upward walk below gives the same three in
    // reverse.
    EXPECT_EQ((std::vector<std::string>{Entry("Ping", above), Entry("Ping", secondMessenger), Entry("Ping", grandMessenger)}),
              TakeJournal());
    EXPECT_TRUE(SendMessageUpwardsToScripts(*grand, "Ping", nullptr));
    EXPECT_EQ((std::vector<std::string>{Entry("Ping", grandMessenger), Entry("Ping", secondMessenger), Entry("Ping", above)}),
              TakeJournal());

    // The parent's script is the first receiver of the broadcast, so its object goes before any
    // child is visited.
    g_DestroyerID = above->GetInstanceID();
    ScriptingTests::ScriptActionSlot() = &DestroyOwnGameObjectOnPing;
    EXPECT_TRUE(BroadcastMessageToScripts(*parent, "Ping", nullptr));
    ScriptingTests::ScriptActionSlot() = nullptr;
    EXPECT_EQ(std::vector<std::string>{"Ping " + std::to_string(g_DestroyerID)}, TakeJournal()) << "no descent";
}
