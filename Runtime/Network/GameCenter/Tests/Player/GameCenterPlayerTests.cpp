// Game Center on the player's real start-up path: the kit's local player comes from the
// folder the environment names, a script authenticates, the kit answers on its own thread,
// and the answer reaches the script on the main thread in a later frame. Queued answers
// arrive one per frame, in order. Start-up runs once per process, so the case runs in a child.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "Classes/PlayerProgram.h"
#include "Classes/Tests/PlayerDataWriter.h"
#include "Managed/TalvoEngine/GameCenter.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Platform/GameKit/GameKit.h"
#include "Runtime/Network/GameCenter/GameCenterBridge.h"
#include "Runtime/Player/PlayerLoop.h"

namespace game_center_player_test
{
using TalvoEngine::SocialPlatforms::GameCenter::GameCenterPlatform;

int gAnswers = 0;
bool gLastAnswer = false;
bool gOnMainThread = false;
std::thread::id gMainThread;

GameCenterPlatform::ResultCallback* Recorder()
{
    return aot::MakeDelegate<GameCenterPlatform::ResultCallback>(
        [](bool authenticated)
        {
            ++gAnswers;
            gLastAnswer = authenticated;
            gOnMainThread = std::this_thread::get_id() == gMainThread;
        });
}

TEST(GameCenterPlayerDeathTest, AuthenticationAnswersTheScriptOnTheMainThread)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-gamecenter-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "GameCenter");
    const std::string data = (root / "Data").string();
    ASSERT_EQ(0, RunInChild([&] { WritePlayerData(data, (root / "forest.bundle").string()); }));
    setenv("HOME", root.c_str(), 1);
    std::ofstream(root / "GameCenter" / "player.txt") << "alias=Ash\nplayerID=G:1001\nunderage=0\nsignIn=yes\n";
    setenv("TALVO_GAME_CENTER", (root / "GameCenter").c_str(), 1);

    EXPECT_EXIT(
        {
            gMainThread = std::this_thread::get_id();
            const char* arguments[] = {"talvo-player"};
            StartPlayerProgram(1, arguments, data.c_str());
            const bool hooked = GetPlayerLoopServices().deliverSocialCallback == &DeliverGameCenterCallback;
            const bool before = GameCenterPlatform::get_authenticated();
            const int placeholder = GameCenterPlatform::get_image() != nullptr;

            GameCenterPlatform::Authenticate(Recorder());
            gamekit::LocalPlayer::WaitForHandlers();
            const int answeredEarly = gAnswers;
            for (int frame = 0; frame < 3 && gAnswers == 0; ++frame)
                RunPlayerFrame();
            const bool authenticated = gAnswers == 1 && gLastAnswer && gOnMainThread;
            const std::string name = aot::StringToUTF8(GameCenterPlatform::get_userName());
            const std::string id = aot::StringToUTF8(GameCenterPlatform::get_userID());

            // Once authenticated the answer comes at once.
            GameCenterPlatform::Authenticate(Recorder());
            const bool again = gAnswers == 2 && gLastAnswer;

            // Queued answers: one per frame, in order.
            QueueGameCenterCallback("ClearFriends", 3);
            QueueGameCenterCallback("ClearFriends", 5);
            QueueGameCenterCallback("ClearFriends", 7);
            std::string order;
            for (int frame = 0; frame < 3; ++frame)
            {
                RunPlayerFrame();
                order += std::to_string(GameCenterPlatform::get_friendCount());
            }

            // Achievements: a report reaches the kit's file and answers in a later frame; a
            // report not above the cached progress sends nothing and answers false; a load
            // hands the records over; a reset empties the file.
            auto settle = []
            {
                gamekit::LocalPlayer::WaitForHandlers();
                for (int frame = 0; frame < 4; ++frame)
                    RunPlayerFrame();
            };
            const int answersBefore = gAnswers;
            GameCenterPlatform::ReportProgress(System::String::New("wood.first"), 50.0, Recorder());
            settle();
            const bool reported = gAnswers == answersBefore + 1 && gLastAnswer;
            GameCenterPlatform::ReportProgress(System::String::New("wood.first"), 50.0, Recorder());
            settle();
            const bool notAbove = gAnswers == answersBefore + 2 && !gLastAnswer;
            GameCenterPlatform::LoadAchievements(Recorder());
            settle();
            aot::Array<TalvoEngine::SocialPlatforms::GameCenter::GcAchievementData>* loaded =
                GameCenterPlatform::get_achievements();
            std::string achievements;
            if (loaded != nullptr)
            {
                for (int32_t i = 0; i < loaded->Length(); ++i)
                    achievements += aot::StringToUTF8((*loaded)[i].m_Identifier) + "@" +
                                    std::to_string(static_cast<int>((*loaded)[i].m_PercentCompleted));
            }
            GameCenterPlatform::ResetAllAchievements(Recorder());
            settle();
            const bool reset = gLastAnswer;
            StopPlayerProgram();
            std::fprintf(stderr,
                         "hooked=%d before=%d placeholder=%d early=%d authenticated=%d name=%s id=%s again=%d "
                         "order=%s reported=%d notAbove=%d achievements=%s reset=%d unhooked=%d\n",
                         hooked, before, placeholder, answeredEarly, authenticated, name.c_str(), id.c_str(), again,
                         order.c_str(), reported, notAbove, achievements.c_str(), reset,
                         GetPlayerLoopServices().deliverSocialCallback == nullptr);
            std::fflush(nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0),
        "hooked=1 before=0 placeholder=1 early=0 authenticated=1 name=Ash id=G:1001 again=1 order=357 reported=1 "
        "notAbove=1 achievements=wood.first@50 reset=1 unhooked=1");
    std::filesystem::remove_all(root);
}
} // namespace game_center_player_test
