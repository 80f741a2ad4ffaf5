/*
 * Checks message numbering, handler registration, inheritance of handlers down the class tree,
 * script catch-alls and the reporting of bad definitions. The handlers here do no work of their
 * own: each appends a line to the receiving component, and the tests compare those lines with what
 * should have been delivered. The calls must come in a fixed order: definitions are registered,
 * creating the table numbers them, handlers are registered, and the build makes them reachable.
 * The table and the definition list are global, and the base fixture releases both after each
 * test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Objects/Tests/ObjectTestSupport.h"

using namespace objects_test;

namespace
{
// Appends one "tag:message" line, such as "Renderer:OnLayersChanged", to the receiver. The cast is
// unchecked, so these handlers may only be registered for classes derived from Component. The name
// comes from the dispatch table, which must therefore exist.
void Record(Object* receiver, const char* tag, int32_t messageID)
{
    const char* name = GetMessageDispatchTable()->GetMessageName(messageID);
    static_cast<Component*>(receiver)->received.push_back(std::string(tag) + ":" + name);
}

void RendererHandler(Object* receiver, int32_t messageID, MessagePayload&)
{
    Record(receiver, "Renderer", messageID);
}

void MeshRendererHandler(Object* receiver, int32_t messageID, MessagePayload&)
{
    Record(receiver, "MeshRenderer", messageID);
}

void AnyPayloadHandler(Object* receiver, int32_t messageID, MessagePayload& payload)
{
    // The payload kind becomes part of the tag, so an integer payload shows as "Any100000" and an
    // empty one as "Any0". The temporary string lives until Record returns, which keeps its c_str
    // valid for the call.
    Record(receiver, ("Any" + std::to_string(payload.parameterClassID)).c_str(), messageID);
}

void ScriptCatchAll(Object* receiver, int32_t messageID, MessagePayload&)
{
    Record(receiver, "Script", messageID);
}

// Shared by every test in the process, so a test that switches it off must put it back to true
// before it ends.
bool gScriptWillHandle = true;
bool ScriptWillHandle(Object*, int32_t, MessagePayload& payload)
{
    // Agrees only for an empty payload, so a positive answer through WillHandle also shows that
    // the query was asked with payload kind 0.
    return gScriptWillHandle && payload.parameterClassID == 0;
}

class MessageTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because it initializes the object model; definitions are
        // then registered afresh, since the previous tear-down released them.
        ObjectModelTest::SetUp();
        RegisterMessageDefinitions();
    }

    // What the engine does at start-up: number, register, build.
    void CreateAndRegisterAndBuild()
    {
        CreateMessageDispatchTable();
        // Renderer expects an integer payload for this message and Camera, below, expects kind 0.
        // The two registrations let the tests tell exact matching from accepting anything.
        RegisterMessageHandler(Renderer::kClassID, kOnTransformChanged, &RendererHandler, kMessageParameterInt);
        RegisterMessageHandler(Renderer::kClassID, kOnLayersChanged, &RendererHandler, 0);
        RegisterMessageHandler(MeshRenderer::kClassID, kOnDidModifyMesh, &MeshRendererHandler, 0);
        RegisterMessageHandler(MeshRenderer::kClassID, kOnDidModifyMeshDelete, &MeshRendererHandler, 0);
        RegisterMessageHandler(Camera::kClassID, kOnTransformChanged, &AnyPayloadHandler, 0);
        RegisterCatchAllMessageHandler(MonoBehaviour::kClassID, &ScriptCatchAll, &ScriptWillHandle);
        BuildMessageDispatchTable();
    }
};

TEST_F(MessageTest, MessagesAreNumberedInByteOrderOfTheirNames)
{
    CreateMessageDispatchTable();
    MessageDispatchTable* table = GetMessageDispatchTable();
    ASSERT_NE(table, nullptr);

    EXPECT_EQ(kForceRecreateCollider.messageID, 0);
    // IDs run from 0 to 69. Byte order puts a name before any longer name that starts with it,
    // hence OnCollisionEnter at 17 and OnCollisionEnter2D at 18.
    EXPECT_EQ(kOnWillRenderObject.messageID, 69);
    EXPECT_EQ(kOnCollisionEnter.messageID, 17);
    EXPECT_EQ(kOnCollisionEnter2D.messageID, 18);
    EXPECT_EQ(kOnTransformChanged.messageID, 59);
    EXPECT_EQ(kOnDestroyedComponent.messageID, -1);

    // Every numbered definition has its index, and the names ascend byte-wise.
    MessageDefinitionList* list = GetMessageDefinitionList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->size(), 71u);
    int32_t numbered = 0;
    for (MessageDefinition* definition : *list)
    {
        // One of the 71 definitions carries this option and keeps the ID -1, which is no valid
        // index into the table, so it is skipped before the look-ups.
        if ((definition->options & kMessageNotNumbered) != 0)
            continue;
        ++numbered;
        EXPECT_STREQ(table->GetMessageName(definition->messageID), definition->name);
        EXPECT_EQ(table->GetMessageID(definition->name), definition->messageID);
    }
    EXPECT_EQ(numbered, 70);
    // Comparing neighbours is enough to prove the whole order, and the strict comparison also
    // rules out two IDs sharing a name.
    for (int32_t id = 1; id < 70; ++id)
        EXPECT_LT(std::string(table->GetMessageName(id - 1)), std::string(table->GetMessageName(id)));
    EXPECT_EQ(table->GetParameterClassID(kOnTriggerEnter2D.messageID), 53);
    EXPECT_STREQ(table->GetMessageDefinition(kOnPlayerConnected.messageID).scriptParameterName, "NetworkPlayer");
    EXPECT_EQ(table->GetMessageID("OnDestroyedComponent"), -1);
}

TEST_F(MessageTest, SendsReachHandlersOnlyAfterTheBuild)
{
    MeshRenderer* mesh = Create<MeshRenderer>();
    CreateMessageDispatchTable();
    RegisterMessageHandler(MeshRenderer::kClassID, kOnDidModifyMesh, &MeshRendererHandler, 0);
    // The handler is registered but the table is not built, so this send is silently dropped
    // instead of failing.
    SendMessageToObject(mesh, kOnDidModifyMesh);
    EXPECT_TRUE(mesh->received.empty());

    BuildMessageDispatchTable();
    SendMessageToObject(mesh, kOnDidModifyMesh);
    EXPECT_EQ(mesh->received, (std::vector<std::string>{"MeshRenderer:OnDidModifyMesh"}));

    // Registrations after the build change nothing.
    RegisterMessageHandler(MeshRenderer::kClassID, kOnLayersChanged, &MeshRendererHandler, 0);
    SendMessageToObject(mesh, kOnLayersChanged);
    EXPECT_EQ(mesh->received.size(), 1u);

    // A definition without an ID is never delivered.
    SendMessageToObject(mesh, kOnDestroyedComponent);
    EXPECT_EQ(mesh->received.size(), 1u);
}

TEST_F(MessageTest, SubclassesInheritTheNearestAncestorsHandlers)
{
    CreateAndRegisterAndBuild();
    MessageDispatchTable* table = GetMessageDispatchTable();
    EXPECT_EQ(table->GetMessageCount(), 70);
    // The table is sized by class ID, not by the number of classes: the highest ID in the test
    // tree is RectTransform's 224, which gives 225 columns.
    EXPECT_EQ(table->GetClassCount(), 225);

    MeshRenderer* mesh = Create<MeshRenderer>();
    SpriteRenderer* sprite = Create<SpriteRenderer>();
    Camera* camera = Create<Camera>();
    Transform* transform = Create<Transform>();

    MessagePayload mask = MessagePayload::FromInt(7);
    SendMessageToObject(sprite, kOnTransformChanged, mask);
    SendMessageToObject(sprite, kOnLayersChanged);
    SendMessageToObject(sprite, kOnDidModifyMesh); // MeshRenderer's own, not Renderer's
    EXPECT_EQ(sprite->received, (std::vector<std::string>{"Renderer:OnTransformChanged", "Renderer:OnLayersChanged"}));

    SendMessageToObject(mesh, kOnDidModifyMeshDelete);
    SendMessageToObject(mesh, kOnTransformChanged, mask);
    // Inheritance works per message: MeshRenderer's own registrations do not hide the Renderer
    // handler for a message it has not registered itself.
    EXPECT_EQ(mesh->received,
              (std::vector<std::string>{"MeshRenderer:OnDidModifyMeshDelete", "Renderer:OnTransformChanged"}));

    // Expected payload kind 0 takes any payload.
    MessagePayload none;
    SendMessageToObject(camera, kOnTransformChanged, mask);
    SendMessageToObject(camera, kOnTransformChanged, none);
    EXPECT_EQ(camera->received, (std::vector<std::string>{"Any100000:OnTransformChanged", "Any0:OnTransformChanged"}));

    // Neither Transform nor a base of it has a handler, so the send has no effect.
    SendMessageToObject(transform, kOnTransformChanged, mask);
    EXPECT_TRUE(transform->received.empty());
    EXPECT_TRUE(table->HasBit(kOnLayersChanged.messageID, SpriteRenderer::kClassID));
    EXPECT_FALSE(table->HasBit(kOnLayersChanged.messageID, Transform::kClassID));
    // Class ID 5000 lies beyond the 225 columns; the query must answer false there instead of
    // reading past the table.
    EXPECT_FALSE(table->HasBit(kOnLayersChanged.messageID, 5000));
}

TEST_F(MessageTest, ScriptCatchAllGetsExactlyTheScriptMessages)
{
    CreateAndRegisterAndBuild();
    MessageDispatchTable* table = GetMessageDispatchTable();

    int32_t scriptMessages = 0;
    for (int32_t id = 0; id < table->GetMessageCount(); ++id)
    {
        bool forScripts = (table->GetMessageDefinition(id).options & kMessageSendToScripts) != 0;
        // The bit must match the definition's option in both directions, so a catch-all that took
        // too many messages fails as well as one that took too few.
        EXPECT_EQ(table->HasBit(id, MonoBehaviour::kClassID), forScripts) << table->GetMessageName(id);
        scriptMessages += forScripts ? 1 : 0;
    }
    EXPECT_EQ(scriptMessages, 46);

    MonoBehaviour* script = Create<MonoBehaviour>();
    SendMessageToObject(script, kOnApplicationPause);
    SendMessageToObject(script, kOnTransformChanged);
    EXPECT_EQ(script->received, (std::vector<std::string>{"Script:OnApplicationPause"}));

    // Will-handle: own or inherited handler, else the script query for script messages.
    gScriptWillHandle = true;
    // With no handler for this particular message, the answer is left to the script query, so it
    // follows the flag.
    EXPECT_TRUE(table->WillHandle(script, MonoBehaviour::kClassID, kOnApplicationQuit));
    gScriptWillHandle = false;
    EXPECT_FALSE(table->WillHandle(script, MonoBehaviour::kClassID, kOnApplicationQuit));
    EXPECT_FALSE(table->WillHandle(script, MonoBehaviour::kClassID, kOnTransformChanged));
    // A null receiver is accepted when the class has a handler; here SpriteRenderer inherits one
    // from Renderer.
    EXPECT_TRUE(table->WillHandle(nullptr, SpriteRenderer::kClassID, kOnLayersChanged));
    EXPECT_FALSE(table->WillHandle(nullptr, SpriteRenderer::kClassID, kOnDestroyedComponent));
    gScriptWillHandle = true;
}

TEST_F(MessageTest, MismatchedPayloadKindIsReportedPerClassAndNotDelivered)
{
    LogCapture capture;
    CreateMessageDispatchTable();
    // OnLayersChanged carries no payload; Renderer claims it takes an integer.
    RegisterMessageHandler(Renderer::kClassID, kOnLayersChanged, &RendererHandler, kMessageParameterInt);
    RegisterMessageHandler(Camera::kClassID, kOnLayersChanged, &AnyPayloadHandler, 0);
    BuildMessageDispatchTable();

    const char* format = "The message: OnLayersChanged in the class with classID: %d uses a parameter type that is "
                         "different from the message's parameter type: 100000 != 0.";
    std::vector<std::string> expected;
    // One faulty registration is reported for Renderer and again for each subclass that inherits
    // it. Camera is absent because its expected kind of 0 matches any message.
    for (int32_t classID : {Renderer::kClassID, MeshRenderer::kClassID, SpriteRenderer::kClassID})
    {
        char line[512];
        std::snprintf(line, sizeof(line), format, classID);
        expected.push_back(line);
    }
    // Both lists are sorted as text, so the order in which the build visits classes does not
    // matter.
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> logged = LogCapture::Messages();
    std::sort(logged.begin(), logged.end());
    EXPECT_EQ(logged, expected);

    MessageDispatchTable* table = GetMessageDispatchTable();
    EXPECT_FALSE(table->HasBit(kOnLayersChanged.messageID, Renderer::kClassID));
    EXPECT_FALSE(table->HasBit(kOnLayersChanged.messageID, SpriteRenderer::kClassID));
    EXPECT_TRUE(table->HasBit(kOnLayersChanged.messageID, Camera::kClassID));
}

// The definition list holds pointers, and numbering writes the ID back into the object, so these
// need static storage to outlive the test that adds them.
MessageDefinition gDuplicateWithOtherOptions("OnLayersChanged", 0, kMessageSendToScripts);
MessageDefinition gDuplicateWithOtherParameter("OnBecameVisible", kMessageParameterInt, kMessageSendToScripts,
                                               "NetworkPlayer");

TEST_F(MessageTest, ConflictingDuplicatesAreReportedAndShareOneID)
{
    // Adding has to precede table creation, where IDs are given out. The capture starts only after
    // both additions, so the expected lines can come only from creating the table.
    AddMessageDefinition(gDuplicateWithOtherOptions);
    AddMessageDefinition(gDuplicateWithOtherParameter);
    LogCapture capture;
    CreateMessageDispatchTable();

    const std::string parameters = "There are conflicting definitions of the message: OnBecameVisible. The parameter "
                                   "of one message has to be the same across all definitions of that message.";
    // The OnBecameVisible duplicate sets both a payload kind and a script parameter name, and its
    // parameter line is expected twice.
    EXPECT_EQ(LogCapture::Messages(),
              (std::vector<std::string>{"There are conflicting options of the message: OnLayersChanged", parameters,
                                        parameters}));
    EXPECT_EQ(gDuplicateWithOtherOptions.messageID, kOnLayersChanged.messageID);
    EXPECT_EQ(gDuplicateWithOtherParameter.messageID, kOnBecameVisible.messageID);
    // The duplicates join existing names, so the number of IDs stays at 70 although the list has
    // grown by two.
    EXPECT_EQ(GetMessageDispatchTable()->GetMessageCount(), 70);
    // The first definition stays in force.
    EXPECT_EQ(GetMessageDispatchTable()->GetMessageDefinition(kOnLayersChanged.messageID).options, 0);
}

TEST(MessagePayloadTest, ValueKindsRoundTrip)
{
    EXPECT_EQ(MessagePayload::FromInt(-5).GetInt(), -5);
    EXPECT_TRUE(MessagePayload::FromBool(true).GetBool());
    EXPECT_FALSE(MessagePayload::FromBool(false).GetBool());
    // 2.5 has an exact binary form, so plain equality is enough.
    EXPECT_EQ(MessagePayload::FromFloat(2.5f).GetFloat(), 2.5f);
    float velocity[3] = {1, 2, 3};
    MessagePayload pointer = MessagePayload::FromPointer(velocity, kMessageParameterVelocity);
    // The payload carries the address itself, not a copy of the array, so the pointed-to data must
    // stay alive as long as the payload is used.
    EXPECT_EQ(pointer.GetPointer<float>(), velocity);
    EXPECT_EQ(pointer.parameterClassID, kMessageParameterVelocity);
}
} // namespace
