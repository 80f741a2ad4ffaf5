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
#include "Managed/TalvoEngine/Social.h"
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

// Scores, leaderboards and users from the kit's folder reach scripts over the same path: a
// reported score is kept by the kit and ranked in a later load, the static load asks for the
// first score of all time, a board load fills the board, and users arrive in the order asked.
TEST(GameCenterPlayerDeathTest, ScoresLeaderboardsAndUsersReachTheScripts)
{
    namespace social = TalvoEngine::SocialPlatforms::Impl;
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-gamecenter-scores-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "GameCenter");
    const std::string data = (root / "Data").string();
    ASSERT_EQ(0, RunInChild([&] { WritePlayerData(data, (root / "forest.bundle").string()); }));
    setenv("HOME", root.c_str(), 1);
    std::ofstream(root / "GameCenter" / "player.txt") << "alias=Ash\nplayerID=G:1\nsignIn=yes\n";
    std::ofstream(root / "GameCenter" / "scores.txt") << "woods\tG:2\t90\t1\nwoods\tG:3\t1099511627781\t2\n";
    std::ofstream(root / "GameCenter" / "leaderboards.txt") << "woods\tWoods burnt\n";
    std::ofstream(root / "GameCenter" / "players.txt") << "G:2\tBirch\t1\nG:3\tOak\t0\n";
    setenv("TALVO_GAME_CENTER", (root / "GameCenter").c_str(), 1);

    EXPECT_EXIT(
        {
            gMainThread = std::this_thread::get_id();
            const char* arguments[] = {"talvo-player"};
            StartPlayerProgram(1, arguments, data.c_str());
            auto settle = []
            {
                for (int frame = 0; frame < 6; ++frame)
                {
                    gamekit::LocalPlayer::WaitForHandlers();
                    RunPlayerFrame();
                }
            };
            GameCenterPlatform::Authenticate(Recorder());
            settle();

            GameCenterPlatform::ReportScore(75, System::String::New("woods"), Recorder());
            settle();
            const bool reported = gLastAnswer;

            std::string first;
            GameCenterPlatform::LoadScores(
                System::String::New("woods"),
                aot::MakeDelegate<GameCenterPlatform::ScoresCallback>(
                    [&](aot::Array<social::Score*>* scores)
                    {
                        first = "n" + std::to_string(scores != nullptr ? scores->Length() : -1);
                        if (scores != nullptr && scores->Length() > 0)
                            first += ":" + aot::StringToUTF8((*scores)[0]->get_userID()) + "=" +
                                     std::to_string((*scores)[0]->get_value());
                    }));
            settle();

            social::Leaderboard* board = GameCenterPlatform::CreateLeaderboard();
            board->set_id(System::String::New("woods"));
            const bool loadingBefore = GameCenterPlatform::GetLoading(board);
            GameCenterPlatform::LoadScores(board, Recorder());
            settle();
            std::string ranks;
            for (int32_t i = 0; board->get_scores() != nullptr && i < board->get_scores()->Length(); ++i)
                ranks += aot::StringToUTF8((*board->get_scores())[i]->get_userID()) + "#" +
                         std::to_string((*board->get_scores())[i]->get_rank()) + " ";
            const std::string title = board->get_title() != nullptr ? aot::StringToUTF8(board->get_title()) : "none";
            const int64_t local = board->get_localUserScore() != nullptr ? board->get_localUserScore()->get_value() : -1;

            std::string users;
            aot::Array<System::String*>* ids = aot::Array<System::String*>::New(3);
            (*ids)[0] = System::String::New("G:3");
            (*ids)[1] = nullptr; // skipped
            (*ids)[2] = System::String::New("G:2");
            GameCenterPlatform::LoadUsers(ids, aot::MakeDelegate<GameCenterPlatform::UsersCallback>(
                                                   [&](aot::Array<social::UserProfile*>* found)
                                                   {
                                                       for (int32_t i = 0; found != nullptr && i < found->Length(); ++i)
                                                           users += aot::StringToUTF8((*found)[i]->get_userName()) +
                                                                    ((*found)[i]->get_isFriend() ? "+ " : "- ");
                                                   }));
            settle();
            StopPlayerProgram();
            std::fprintf(stderr, "reported=%d first=%s loadingBefore=%d ranks=%s title=%s local=%lld users=%s\n",
                         reported, first.c_str(), loadingBefore, ranks.c_str(), title.c_str(),
                         static_cast<long long>(local), users.c_str());
            std::fflush(nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0),
        "reported=1 first=n1:G:3=1099511627781 loadingBefore=0 ranks=G:3#1 G:2#2 G:1#3  title=Woods burnt local=75 "
        "users=Oak- Birch\\+ \n");
    std::filesystem::remove_all(root);
}
} // namespace game_center_player_test
