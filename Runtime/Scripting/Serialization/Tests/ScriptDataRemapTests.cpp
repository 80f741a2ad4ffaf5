// Remapping the references of script data: what the functor is asked, in which order
// and with which flags; answers stored only under write-back; and cloning a game object
// whose script points at its own children.

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scene/Instantiate.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/Serialization/Tests/ScriptDataTestSupport.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"

namespace script_data_test
{
namespace
{
// Notes every call and answers from a table (the ID itself when not listed).
class RecordingFunctor : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override
    {
        calls.emplace_back(instanceID, metaFlags);
        auto it = answers.find(instanceID);
        return it != answers.end() ? it->second : instanceID;
    }
    std::vector<std::pair<int32_t, uint32_t>> calls;
    std::map<int32_t, int32_t> answers;
};

class ScriptDataRemapTest : public ScriptDataTest
{
protected:
    static void Remap(ScriptingObjectRef instance, GenerateIDFunctor& functor, bool writeBack, uint32_t callerFlags = 0)
    {
        PPtrRemapTransfer transfer(0, &functor, writeBack);
        if (callerFlags != 0)
            transfer.PushMetaFlags(callerFlags);
        TransferScriptInstance(transfer, instance, ScriptingObjectGetClass(instance), nullptr);
    }
};
} // namespace

TEST_F(ScriptDataRemapTest, ReferencesGoToTheFunctorInListOrderWithTheFieldFlags)
{
    GameObject* go = MakeObject("Owner");
    GameObject* other = MakeObject("Other");
    GameObject* child = MakeObject("Child", go);
    Game::ZooLinks* links = aot::New<Game::ZooLinks>();
    links->child = static_cast<TalvoEngine::Transform*>(GetOrCreateScriptingObject(TransformOf(child)));
    links->owner = static_cast<TalvoEngine::GameObject*>(GetOrCreateScriptingObject(go));
    RecordingFunctor functor;
    Remap(links, functor, false, 0x40);
    // child, owner, then the null array's elements (none).
    const std::vector<std::pair<int32_t, uint32_t>> expected = {{TransformOf(child)->GetInstanceID(), 0x840},
                                                                {go->GetInstanceID(), 0x840}};
    EXPECT_EQ(expected, functor.calls);
    EXPECT_EQ(nullptr, links->children) << "without write-back a null array stays null";

    // With write-back the answers are stored: owner now names the other game object, an
    // answer of the wrong class reads null, and the null array becomes an empty one.
    functor.calls.clear();
    functor.answers[go->GetInstanceID()] = other->GetInstanceID();
    functor.answers[TransformOf(child)->GetInstanceID()] = other->GetInstanceID();
    Remap(links, functor, true);
    EXPECT_EQ(GetOrCreateScriptingObject(other), links->owner);
    EXPECT_EQ(nullptr, links->child);
    ASSERT_NE(nullptr, links->children);
    EXPECT_EQ(0, links->children->Length());

    // Without write-back the answers are ignored: fields are re-resolved from their own IDs.
    links->owner = static_cast<TalvoEngine::GameObject*>(GetOrCreateScriptingObject(go));
    Remap(links, functor, false);
    EXPECT_EQ(GetOrCreateScriptingObject(go), links->owner);
}

TEST_F(ScriptDataRemapTest, TheZooVisitsOnlyItsReferencesAndCallsTheAfterLoadHookUnderWriteBack)
{
    GameObject* go = MakeObject("Target");
    Game::Zoo* zoo = aot::New<Game::Zoo>();
    FillZoo(zoo, GetOrCreateScriptingObject(go));
    RecordingFunctor functor;
    Remap(zoo, functor, false);
    // target, then targets[0] (null) and targets[1]; item and node hold none; items'
    // elements are classes without references.
    const int32_t id = go->GetInstanceID();
    const std::vector<std::pair<int32_t, uint32_t>> expected = {{id, 0x800}, {0, 0x800}, {id, 0x800}};
    EXPECT_EQ(expected, functor.calls);
    EXPECT_EQ(1, zoo->beforeCalls);
    EXPECT_EQ(0, zoo->afterCalls);
    Remap(zoo, functor, true);
    EXPECT_EQ(2, zoo->beforeCalls);
    EXPECT_EQ(1, zoo->afterCalls);

    // A class of numbers and strings only has nothing to remap.
    RecordingFunctor none;
    Remap(aot::New<Game::ZooItem>(), none, true);
    EXPECT_TRUE(none.calls.empty());
}

TEST_F(ScriptDataRemapTest, InstantiatePointsTheCloneAtItsOwnChildrenAndKeepsOutsideReferences)
{
    GameObject* outside = MakeObject("Outside");
    GameObject* root = MakeObject("Root");
    GameObject* child = MakeObject("Child", root);
    MonoBehaviour* behaviour = AddScript(root, "ZooLinks");
    Game::ZooLinks* links = static_cast<Game::ZooLinks*>(behaviour->GetInstance());
    ASSERT_NE(nullptr, links);
    ScriptingObjectRef childTransform = GetOrCreateScriptingObject(TransformOf(child));
    links->child = static_cast<TalvoEngine::Transform*>(childTransform);
    links->owner = static_cast<TalvoEngine::GameObject*>(GetOrCreateScriptingObject(outside));
    links->children = aot::Array<TalvoEngine::Transform*>::New(2);
    links->children->Items()[0] = links->child;

    GameObject* clone = ObjectCast<GameObject>(CloneSingleObject(root));
    ASSERT_NE(nullptr, clone);
    MonoBehaviour* cloneBehaviour = clone->QueryComponent<MonoBehaviour>();
    ASSERT_NE(nullptr, cloneBehaviour);
    ASSERT_NE(behaviour, cloneBehaviour);
    const Game::ZooLinks* copied = static_cast<Game::ZooLinks*>(cloneBehaviour->GetInstance());
    ASSERT_NE(nullptr, copied);
    Transform* cloneTransform = TransformOf(clone);
    ASSERT_EQ(1, cloneTransform->GetChildrenCount());
    ScriptingObjectRef cloneChild = GetOrCreateScriptingObject(&cloneTransform->GetChild(0));
    EXPECT_NE(childTransform, cloneChild);
    EXPECT_EQ(cloneChild, copied->child);
    EXPECT_EQ(GetOrCreateScriptingObject(outside), copied->owner);
    ASSERT_NE(nullptr, copied->children);
    ASSERT_EQ(2, copied->children->Length());
    EXPECT_EQ(cloneChild, copied->children->Items()[0]);
    EXPECT_EQ(nullptr, copied->children->Items()[1]);
    // The source is untouched.
    EXPECT_EQ(childTransform, links->child);
}
} // namespace script_data_test
