// The seed corpus of the fuzz entry of script assets and script components
// (Tests/Fuzz/Corpus/ScriptObjects; rewritten with TALVO_WRITE_FUZZ_SEEDS), and a bounded
// run of mutations of each seed through the same entry: damaged stored forms are read
// without crash or overrun, whatever their lengths claim.
#include <random>

#include "Runtime/Scripting/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Scripting/Tests/Fuzz/ScriptObjectsFuzzTarget.h"
#include "Runtime/Scripting/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Tests/Fuzz/FuzzSeeds.h"

using namespace script_component_test;

namespace
{
class ScriptObjectsFuzzTest : public ScriptComponentTest
{
protected:
    // The entry's input for the object's current stored form.
    static std::vector<uint8_t> EntryInput(Object& object, bool withTree)
    {
        std::vector<uint8_t> input;
        const int32_t classID = object.GetClassID();
        const int kind = classID == MonoBehaviour::kClassID                  ? 1
                         : classID == MonoManager::kClassID                  ? 2
                         : classID == RuntimeInitializeOnLoadManager::kClassID ? 3
                                                                               : 0;
        input.push_back(static_cast<uint8_t>((withTree ? 2 : 0) | (kind << 2)));
        if (withTree)
        {
            TypeTree tree;
            BuildObjectTypeTree(object, tree, 0);
            dynamic_array<uint8_t> blob(kMemTempAlloc);
            tree.WriteBlob(blob);
            input.insert(input.end(), blob.begin(), blob.end());
        }
        const dynamic_array<uint8_t> bytes = WriteFields(object);
        input.insert(input.end(), bytes.begin(), bytes.end());
        return input;
    }
};
} // namespace

TEST_F(ScriptObjectsFuzzTest, SeedsReadBackAndMutationsAreReadSafely)
{
    FuzzSeeds seeds("Runtime/Scripting", "ScriptObjects");
    MonoScript* script = ScriptAsset("Recorder");
    script->SetExecutionOrder(-3);
    MonoBehaviour* behaviour = AddScript(MakeObject("Holder"), "Recorder");
    for (const bool withTree : {false, true})
    {
        const std::vector<uint8_t> scriptInput = EntryInput(*script, withTree);
        MonoScript* readScript = ObjectCast<MonoScript>(ReadScriptObjectFuzzInput(scriptInput.data(), scriptInput.size()));
        ASSERT_NE(nullptr, readScript) << withTree;
        EXPECT_EQ("Game.Recorder", readScript->GetScriptFullClassName()) << withTree;
        EXPECT_EQ(-3, readScript->GetExecutionOrder()) << withTree;
        DestroyObject(readScript);
        seeds.Add(withTree ? "script-with-tree" : "script", scriptInput);

        const std::vector<uint8_t> behaviourInput = EntryInput(*behaviour, withTree);
        MonoBehaviour* readBehaviour =
            ObjectCast<MonoBehaviour>(ReadScriptObjectFuzzInput(behaviourInput.data(), behaviourInput.size()));
        ASSERT_NE(nullptr, readBehaviour) << withTree;
        EXPECT_EQ(PPtr<MonoScript>(script), readBehaviour->GetScript()) << withTree;
        EXPECT_EQ(GameClass("Recorder"), readBehaviour->GetClass()) << withTree;
        DestroyObject(readBehaviour);
        seeds.Add(withTree ? "component-with-tree" : "component", behaviourInput);
    }

    // The managers as the player data stores them: the fixture's assembly list, and
    // load-time tables whose entries all point inside them. An assembly list read back is
    // a second manager of the slot, so it is only replayed in a process of its own.
    seeds.Add("assembly-names-with-tree", EntryInput(*m_Manager, true));

    RuntimeInitializeOnLoadManager* tables = static_cast<RuntimeInitializeOnLoadManager*>(
        CreateObjectOfClass(RuntimeInitializeOnLoadManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, tables);
    AlignedString game;
    game.text = "Game.dll";
    AlignedString space;
    space.text = "Game";
    tables->m_AssemblyNames = {game};
    tables->m_NamespaceNames = {space};
    RuntimeInitializeOnLoadManager::ClassInfo boot;
    boot.m_ClassName = "Recorder";
    boot.m_NumOfMethods = 1;
    tables->m_ClassInfos = {boot};
    RuntimeInitializeOnLoadManager::ClassMethodInfo method;
    method.m_MethodName = "NotThere";
    tables->m_ClassMethodInfos = {method};
    tables->m_BeforeMethodExecutionOrders = {0};
    tables->m_AfterMethodExecutionOrders = {0};
    for (const bool withTree : {false, true})
    {
        const std::vector<uint8_t> input = EntryInput(*tables, withTree);
        EXPECT_EQ(0, ScriptObjectsFuzzOneInput(input.data(), input.size())) << withTree;
        seeds.Add(withTree ? "load-time-tables-with-tree" : "load-time-tables", input);
    }
    DestroyObject(tables);
    EXPECT_TRUE(seeds.WriteIfAsked());

    // Mutations: flipped bytes, lengths made huge or negative, cut and lengthened inputs,
    // in both byte orders.
    std::mt19937 random(31);
    for (const auto& seed : seeds.Get())
    {
        if (((seed.second[0] >> 2) & 3) == 2)
            continue; // the assembly list: see above
        for (int round = 0; round < 150; ++round)
        {
            std::vector<uint8_t> input = seed.second;
            const int edits = 1 + static_cast<int>(random() % 4);
            for (int e = 0; e < edits && input.size() > 1; ++e)
            {
                const size_t at = 1 + random() % (input.size() - 1);
                switch (random() % 4)
                {
                case 0: input[at] = static_cast<uint8_t>(random()); break;
                case 1: input[at] = 0xff; break;
                case 2: input.resize(at); break;
                default: input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), 0x7f); break;
                }
            }
            if (round % 2 == 1)
                input[0] ^= 1;
            if (Object* object = ReadScriptObjectFuzzInput(input.data(), input.size()))
                DestroyObject(object);
        }
    }
}
