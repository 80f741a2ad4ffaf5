// The managed particle system's play and stop walks over child systems, run over the
// test world's hierarchy with the two per-system calls recorded.
#include "Game/Tests/GameTestSupport.h"

#include <string>
#include <vector>

#include "Managed/TalvoEngine/ParticleSystem.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"

using namespace GameTests;
using ManagedTests::Stub;
using TalvoEngine::GameObject;
using TalvoEngine::ParticleSystem;

namespace
{
// Fixture that replaces the two native calls for a single system by recorders. Play and Stop run
// their real managed walk over the objects built by Child, and the list from Calls shows which
// systems were reached and in what order.
class ManagedParticleSystemTest : public GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        // The list is a function-local static that outlives each test, so entries of an earlier
        // test would otherwise stand before the new ones.
        Calls().clear();
        Stub<"TalvoEngine.ParticleSystem::Internal_Play(TalvoEngine.ParticleSystem)", int32_t(ParticleSystem*)>::Set([](ParticleSystem* p) {
            Calls().push_back("play " + GameWorld::Of(p->get_gameObject()).name);
            // False lets the walk go on to the next system; a true answer would end it.
            return false;
        });
        Stub<"TalvoEngine.ParticleSystem::Internal_Stop(TalvoEngine.ParticleSystem)", int32_t(ParticleSystem*)>::Set([](ParticleSystem* p) {
            Calls().push_back("stop " + GameWorld::Of(p->get_gameObject()).name);
            return false;
        });
    }

    static std::vector<std::string>& Calls()
    {
        static std::vector<std::string> calls;
        return calls;
    }
    // A game object under the parent, with a particle system when asked.
    static GameObject* Child(const char* name, GameObject* parent, bool withSystem)
    {
        // A null parent leaves the object as a root. Without a system the object is made directly,
        // which gives the walk a child it finds nothing on.
        GameObject* go = withSystem ? GameWorld::MakeWithComponent<ParticleSystem>(name)->get_gameObject()
                                    : aot::New<GameObject>(System::String::New(name));
        if (parent != nullptr)
            GameWorld::SetParent(go, parent);
        return go;
    }
};

// fire ─┬─ sparks ── embers      (a chain of systems: all reached, depth first)
//       ├─ holder ── ash        (an empty child ends the descent)
//       └─ glow
TEST_F(ManagedParticleSystemTest, PlayAndStopWalkTheChainOfChildSystemsDepthFirst)
{
    // Siblings are made in the order the walk is expected to visit them. "ash" has a system but
    // hangs under "holder", which has none, so it is never reached; "glow" still is, because only
    // that one branch ends.
    GameObject* fire = Child("fire", nullptr, true);
    GameObject* sparks = Child("sparks", fire, true);
    Child("embers", sparks, true);
    GameObject* holder = Child("holder", fire, false);
    Child("ash", holder, true);
    Child("glow", fire, true);
    ParticleSystem* system = fire->GetComponent<ParticleSystem>();

    struct Case
    {
        const char* what;
        void (*call)(ParticleSystem*);
        std::vector<std::string> expected;
    };
    // Play() and Play(true) share one expected list: the children are included unless the caller
    // passes false.
    const Case cases[] = {
        {"Play()", [](ParticleSystem* s) { s->Play(); }, {"play fire", "play sparks", "play embers", "play glow"}},
        {"Play(true)", [](ParticleSystem* s) { s->Play(true); }, {"play fire", "play sparks", "play embers", "play glow"}},
        {"Play(false)", [](ParticleSystem* s) { s->Play(false); }, {"play fire"}},
        {"Stop()", [](ParticleSystem* s) { s->Stop(); }, {"stop fire", "stop sparks", "stop embers", "stop glow"}},
        {"Stop(false)", [](ParticleSystem* s) { s->Stop(false); }, {"stop fire"}},
    };
    for (const Case& c : cases)
    {
        Calls().clear();
        c.call(system);
        EXPECT_EQ(c.expected, Calls()) << c.what;
    }
}

TEST_F(ManagedParticleSystemTest, TheDelegatesAreMadeOnceAndATrueAnswerEndsTheWalk)
{
    GameObject* fire = Child("fire", nullptr, true);
    Child("sparks", fire, true);
    Child("glow", fire, true);
    ParticleSystem* system = fire->GetComponent<ParticleSystem>();

    system->Play();
    // The pointer is kept to compare identity later: further Play and Stop calls must reuse both
    // delegates, with or without children.
    ParticleSystem::IteratorDelegate* play = ParticleSystem::s_PlayDelegate;
    ASSERT_NE(nullptr, play);
    system->Play(false);
    system->Stop();
    ParticleSystem::IteratorDelegate* stop = ParticleSystem::s_StopDelegate;
    ASSERT_NE(nullptr, stop);
    system->Stop(false);
    EXPECT_EQ(play, ParticleSystem::s_PlayDelegate);
    EXPECT_EQ(stop, ParticleSystem::s_StopDelegate);

    // A delegate of a script's own that asks to stop at the first child.
    std::vector<std::string> seen;
    auto* until = aot::MakeDelegate<ParticleSystem::IteratorDelegate>([&seen](ParticleSystem* s) {
        seen.push_back(GameWorld::Of(s->get_gameObject()).name);
        // The size is 1 at "fire" and 2 at "sparks", so the second visit answers true and "glow"
        // is not visited. IterateParticleSystems passes that true on to its caller.
        return seen.size() == 2;
    });
    EXPECT_TRUE(system->IterateParticleSystems(true, until));
    EXPECT_EQ((std::vector<std::string>{"fire", "sparks"}), seen);
}
} // namespace
