// The smoke emitter over its prefab's particle system, and the info panel's two clip
// sequences with their cover.
#include "Game/Tests/GameTestSupport.h"

#include <map>

#include "Game/InfoPanel.h"
#include "Game/SettingsPanel.h"
#include "Game/SmokeEmitter.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"

using namespace GameTests;
using ManagedTests::Stub;
using TalvoEngine::ParticleSystem;
using TalvoEngine::Transform;
using TalvoEngine::Vector3;

namespace
{
// Runs the emitter against stubbed particle calls that keep a playing flag per instance ID and a
// count of starts. A test sends Start, drives the emitter through Play, StopAll or the smoke
// setting, then reads the flags, the count and the emitter's own list of systems. The flags and
// the count are static and outlive a test, so SetUp has to clear them before anything plays.
class SmokeEmitterTest : public GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        // The settings are a shared instance, and a test may leave smoke switched off in it.
        // Dropping the instance keeps that switch from reaching the next test, where Play would
        // then make nothing.
        Game::DrawingSettings::ResetInstance();
        Playing().clear();
        Plays() = 0;
        // Indexing the map adds a false entry for an ID it has not seen, so a system that was
        // never played reads as stopped.
        Stub<"TalvoEngine.ParticleSystem::get_isPlaying()", int32_t(ParticleSystem*)>::Set(
            [](ParticleSystem* p) { return Playing()[p->m_InstanceID]; });
        // Counts every call, even for a system that is already playing, so Plays tells how many
        // starts the emitter asked for and not how many systems run.
        Stub<"TalvoEngine.ParticleSystem::Internal_Play(TalvoEngine.ParticleSystem)", int32_t(ParticleSystem*)>::Set([](ParticleSystem* p) {
            Playing()[p->m_InstanceID] = true;
            ++Plays();
            return false;
        });
        Stub<"TalvoEngine.ParticleSystem::Internal_Stop(TalvoEngine.ParticleSystem)", int32_t(ParticleSystem*)>::Set([](ParticleSystem* p) {
            Playing()[p->m_InstanceID] = false;
            return false;
        });
        // Links child and parent on both sides, as the tests read the parent's ID from the child.
        // Only translation is modelled: rotation and scale play no part in the conversion.
        Stub<"TalvoEngine.Transform::SetParent(TalvoEngine.Transform,System.Boolean)", void(Transform*, Transform*, TalvoEngine::icall::Bool)>::Set(
            [](Transform* child, Transform* parent, TalvoEngine::icall::Bool keepWorld) {
                Entity& entity = GameWorld::Of(child);
                // Positions are kept relative to the parent: keeping the world position
                // takes the parent's off.
                const Vector3 parentAt = GameWorld::WorldPosition(parent->m_InstanceID);
                // A copy at (5, 6, 7) put under the emitter at (100, 200, 0) becomes (-95, -194,
                // 7) when the world position is kept. Otherwise its numbers stay as they are and
                // are read as an offset from the parent.
                if (keepWorld != 0)
                    entity.position = entity.position - parentAt;
                entity.parent = parent->m_InstanceID;
                GameWorld::Of(parent).children.push_back(child->m_InstanceID);
            });

        prefab = aot::New<TalvoEngine::GameObject>(System::String::New("Smoke Puffs"));
        prefab->AddComponent<ParticleSystem>();
        // Away from the origin on purpose: a copy that merely kept the prefab's position would
        // fail the check for a local position of zero.
        GameWorld::Of(prefab->get_transform()).position = Vector3(5.0f, 6.0f, 7.0f);
        emitter = GameWorld::MakeWithComponent<Game::SmokeEmitter>("Smoke");
        emitter->smokePrefab = prefab;
        GameWorld::Of(emitter->get_transform()).position = Vector3(100.0f, 200.0f, 0.0f);
    }

    // Keyed by instance ID, so the prefab's own system and the copy made from it have separate
    // flags. Being static, it can be reached from the stubs' lambdas, which capture nothing.
    static std::map<int32_t, bool>& Playing()
    {
        static std::map<int32_t, bool> playing;
        return playing;
    }
    static int& Plays()
    {
        static int plays = 0;
        return plays;
    }
    // SetUp does not send Start, which lets a test change the smoke setting before the emitter
    // starts.
    void Start() { GameWorld::SendMessage(emitter, "Start"); }

    TalvoEngine::GameObject* prefab = nullptr;
    Game::SmokeEmitter* emitter = nullptr;
};

TEST_F(SmokeEmitterTest, TheFirstPlayMakesOneInstanceAtTheEmitterAndLaterPlaysReuseIt)
{
    Start();
    emitter->Play();
    ASSERT_EQ(1, emitter->systems->get_Count());
    ParticleSystem* system = emitter->systems->get_Item(0);
    ASSERT_NE(system, nullptr);
    // A copy has an instance ID of its own, so equal IDs would mean the emitter had put the
    // prefab's system in its list.
    EXPECT_NE(system->m_InstanceID, prefab->GetComponent<ParticleSystem>()->m_InstanceID) << "the prefab itself played";
    EXPECT_TRUE(Playing()[system->m_InstanceID]);
    // A child of the emitter at its origin, so it follows the tools' tip.
    Entity& transform = GameWorld::Of(system->get_transform());
    EXPECT_EQ(transform.parent, emitter->get_transform()->m_InstanceID);
    EXPECT_TRUE(Same(Vector3(0.0f, 0.0f, 0.0f), transform.position));
    EXPECT_TRUE(Same(Vector3(100.0f, 200.0f, 0.0f), GameWorld::WorldPosition(transform.id)));

    emitter->StopAll();
    EXPECT_FALSE(Playing()[system->m_InstanceID]);
    // The first of these calls restarts a stopped system and the second plays one that is already
    // running. Neither may add a copy, yet both reach the engine, which with the opening Play
    // makes three starts.
    emitter->Play();
    emitter->Play();
    EXPECT_EQ(1, emitter->systems->get_Count());
    EXPECT_EQ(system, emitter->systems->get_Item(0));
    EXPECT_EQ(3, Plays());
}

TEST_F(SmokeEmitterTest, ADestroyedInstanceIsReplacedByANewOne)
{
    Start();
    emitter->Play();
    ParticleSystem* first = emitter->systems->get_Item(0);
    // Taken while the first copy is alive, so it is part of the count. One destroyed and one made
    // gives the same number again, while a copy per Play would leave one too many after the two
    // calls below.
    const size_t before = GameWorld::LiveWithTag("Untagged").size();
    TalvoEngine::Object::Destroy(first->get_gameObject());
    // Completes the destruction before the emitter is used again, so its list really holds a dead
    // entry when StopAll and Play walk it.
    GameWorld::Flush();
    emitter->StopAll(); // passes over the destroyed instance
    emitter->Play();
    emitter->Play();
    // The new instance takes the first entry's place and is reused: one copy, not one per play.
    ASSERT_EQ(1, emitter->systems->get_Count());
    ParticleSystem* second = emitter->systems->get_Item(0);
    // A destroyed object's pointer does not become null, so a pointer check says nothing about
    // life; op_Implicit is the engine's own test for it.
    EXPECT_TRUE(TalvoEngine::Object::op_Implicit(second));
    EXPECT_NE(first, second);
    EXPECT_TRUE(Playing()[second->m_InstanceID]);
    EXPECT_EQ(before, GameWorld::LiveWithTag("Untagged").size()) << "one copy made for the one destroyed";
}

TEST_F(SmokeEmitterTest, TheSmokeSettingStopsWhatPlaysAndKeepsPlayFromStarting)
{
    Start();
    emitter->Play();
    ParticleSystem* system = emitter->systems->get_Item(0);
    // No call to the emitter follows before the checks: the setter alone has to reach it, clear
    // smokeAllowed and stop the running system.
    Game::DrawingSettings::get_Instance()->set_SmokeEnabled(false);
    EXPECT_FALSE(emitter->smokeAllowed);
    EXPECT_FALSE(Playing()[system->m_InstanceID]) << "switching smoke off stops it at once";
    emitter->Play();
    EXPECT_FALSE(Playing()[system->m_InstanceID]);
    Game::DrawingSettings::get_Instance()->set_SmokeEnabled(true);
    emitter->Play();
    EXPECT_TRUE(Playing()[system->m_InstanceID]);
}

TEST_F(SmokeEmitterTest, SmokeOffAtStartMakesNoInstance)
{
    // The setting changes before Start and not again afterwards, so smokeAllowed has to be right
    // once Start has run, without a further change to announce it.
    Game::DrawingSettings::get_Instance()->set_SmokeEnabled(false);
    Start();
    EXPECT_FALSE(emitter->smokeAllowed);
    emitter->Play();
    EXPECT_EQ(0, emitter->systems->get_Count());
    EXPECT_EQ(0, Plays());
}

// Plays the engine's part for the panel's coroutine. Starting a clip sets framesLeft to 3,
// get_isPlaying reports whether any are left, and RunToEnd takes one off after each step. The
// coroutine is caught by a stub and stepped by hand, so a test can look at the panel before the
// sequence's first step and after its last.
class InfoPanelTest : public GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        played.clear();
        framesLeft = 0;
        routine = nullptr;
        Stub<"TalvoEngine.Animation::Play(System.String,TalvoEngine.PlayMode)", int32_t(TalvoEngine::Animation*, System::String*, int32_t)>::Set(
            [this](TalvoEngine::Animation*, System::String* name, int32_t mode) {
                played.push_back(aot::StringToUTF8(name) + "/" + std::to_string(mode));
                framesLeft = 3;
                return true;
            });
        Stub<"TalvoEngine.Animation::get_isPlaying()", int32_t(TalvoEngine::Animation*)>::Set(
            [this](TalvoEngine::Animation*) { return framesLeft > 0; });
        // Keeps the sequence without running any of it, so what a test sees before RunToEnd was
        // done by the called method itself.
        Stub<"TalvoEngine.MonoBehaviour::StartCoroutine_Auto(System.Collections.IEnumerator)",
             TalvoEngine::Coroutine*(TalvoEngine::MonoBehaviour*, System::Object*)>::Set(
            [this](TalvoEngine::MonoBehaviour*, System::Object* started) -> TalvoEngine::Coroutine* {
                routine = aot::CastClass<System::Collections::IEnumerator*>(started);
                return nullptr;
            });
        panel = GameWorld::MakeWithComponent<Game::InfoPanel>("Info Panel");
        panel->panelAnimation = panel->get_gameObject()->AddComponent<TalvoEngine::Animation>();
        panel->cover = aot::New<TalvoEngine::GameObject>(System::String::New("Cover"));
        // Starts hidden, so a cover seen during RunToEnd was shown by the sequence.
        panel->cover->SetActive(false);
    }

    // Runs the started sequence as the engine would, a frame per step; the frames it took.
    int RunToEnd()
    {
        int frames = 0;
        // With framesLeft at 3 the body runs three times, taking it to 2, 1 and 0; the fourth
        // MoveNext finds the clip over, does the closing work and returns false.
        while (routine->MoveNext())
        {
            ++frames;
            --framesLeft;
            EXPECT_TRUE(GameWorld::Of(panel->cover).active) << "the cover hides while the clip plays";
        }
        return frames;
    }

    Game::InfoPanel* panel = nullptr;
    // Null until a coroutine is started. RunToEnd dereferences it unchecked, so tests assert it
    // first.
    System::Collections::IEnumerator* routine = nullptr;
    // One "clip/mode" entry per Play call, in call order. Comparing the whole vector also shows
    // that no second clip was played.
    std::vector<std::string> played;
    int framesLeft = 0;
};

TEST_F(InfoPanelTest, PlayAndCloseShowsThePanelForItsClipThenHidesItAndTheCover)
{
    // Hidden first, so the active panel checked right after the call was shown by PlayAndClose and
    // not left over from SetUp.
    panel->get_gameObject()->SetActive(false);
    panel->PlayAndClose();
    EXPECT_TRUE(GameWorld::Of(panel->get_gameObject()).active);
    ASSERT_NE(routine, nullptr);
    EXPECT_EQ(3, RunToEnd());
    EXPECT_EQ(std::vector<std::string>{std::string(Game::InfoPanel::kShowAndCloseClip) + "/0"}, played);
    EXPECT_FALSE(GameWorld::Of(panel->cover).active);
    EXPECT_FALSE(GameWorld::Of(panel->get_gameObject()).active);
}

TEST_F(InfoPanelTest, PlayAndKeepLeavesThePanelShownWithTheCoverHidden)
{
    // The panel is already active here, so the last check shows that the sequence does not hide it
    // at its end.
    panel->PlayAndKeep();
    ASSERT_NE(routine, nullptr);
    EXPECT_EQ(3, RunToEnd());
    EXPECT_EQ(std::vector<std::string>{std::string(Game::InfoPanel::kShowClip) + "/0"}, played);
    EXPECT_FALSE(GameWorld::Of(panel->cover).active);
    EXPECT_TRUE(GameWorld::Of(panel->get_gameObject()).active);
}

// The settings' info button: the panel shows for its clip and closes.
TEST_F(InfoPanelTest, TheSettingsPanelsInfoShowsThePanelUntilItsClipEnds)
{
    auto* settings = GameWorld::MakeWithComponent<Game::SettingsPanel>("Settings Panel");
    // Has to come before infoPanel is assigned: the throw depends on the field still being null.
    EXPECT_THROW(settings->ShowInfo(), aot::ManagedException) << "no panel in the scene";
    settings->infoPanel = panel;
    panel->get_gameObject()->SetActive(false);
    settings->ShowInfo();
    EXPECT_TRUE(GameWorld::Of(panel->get_gameObject()).active);
    ASSERT_NE(routine, nullptr);
    RunToEnd();
    EXPECT_FALSE(GameWorld::Of(panel->get_gameObject()).active);
}
} // namespace
