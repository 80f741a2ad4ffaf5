/*
 * Gives the test classes their bodies and lists, in AOT_DEFINE_CLASS blocks, the methods that can
 * be found by name. The load-time methods append their names to one shared journal, which the
 * tests clear and then compare to see what ran and in which order. Fails writes its name before it
 * raises, so the journal shows that it was entered.
 */
#include "Runtime/Scripting/Tests/ScriptingManagerTestClasses.h"

namespace ScriptingTests
{
std::vector<std::string>& LoadTimeJournal()
{
    // Built on first use and shared by all callers, so entries stay until a test clears them.
    static std::vector<std::string> journal;
    return journal;
}
} // namespace ScriptingTests

namespace TalvoEngine
{
int32_t UnhandledExceptionHandler::s_Calls = 0;
int32_t UnhandledExceptionHandler::s_Throw = 0;

void UnhandledExceptionHandler::RegisterUECatcher()
{
    // Counts before raising, so a call that throws is counted too.
    ++s_Calls;
    if (s_Throw != 0)
        aot::RaiseInvalidOperation("no catcher today");
}
} // namespace TalvoEngine

namespace Game
{
void Boot::First()
{
    ScriptingTests::LoadTimeJournal().push_back("First");
}
void Boot::Second()
{
    ScriptingTests::LoadTimeJournal().push_back("Second");
}
void Boot::Third()
{
    ScriptingTests::LoadTimeJournal().push_back("Third");
}
void Boot::Fails()
{
    ScriptingTests::LoadTimeJournal().push_back("Fails");
    aot::RaiseInvalidOperation("boot failed");
}
} // namespace Game

void Startup::Early()
{
    ScriptingTests::LoadTimeJournal().push_back("Early");
}

AOT_DEFINE_CLASS(TalvoEngine::Component, "TalvoEngine", "Component") {}
AOT_DEFINE_CLASS(TalvoEngine::MonoBehaviour, "TalvoEngine", "MonoBehaviour") {}
AOT_DEFINE_CLASS(TalvoEngine::Collision, "TalvoEngine", "Collision") {}
AOT_DEFINE_CLASS(TalvoEngine::UnhandledExceptionHandler, "TalvoEngine", "UnhandledExceptionHandler")
{
    AOT_METHOD(RegisterUECatcher);
}
AOT_DEFINE_CLASS(Game::Player, "Game", "Player") {}
AOT_DEFINE_CLASS(Game::Boot, "Game", "Boot")
{
    AOT_METHOD(First);
    AOT_METHOD(Second);
    AOT_METHOD(Third);
    AOT_METHOD(Fails);
    AOT_METHOD(OnInstance);
}
AOT_DEFINE_CLASS(Startup, "", "Startup")
{
    AOT_METHOD(Early);
}
