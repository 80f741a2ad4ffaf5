// Game Center on the player's real start-up path: the kit's local player comes from the
// folder the environment names, a script authenticates, the kit answers on its own thread,
// and the answer reaches the script on the main thread in a later frame. Queued answers
// arrive one per frame, in order. Start-up runs once per process, so the case runs in a child.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Classes/PlayerProgram.h"
#include "Classes/Tests/PlayerDataWriter.h"
#include "Managed/TalvoEngine/GameCenter.h"
#include "Managed/TalvoEngine/GameObject.h"
#include "Managed/TalvoEngine/Social.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Platform/GameKit/GameCenterViewController.h"
#include "Platform/GameKit/GameKit.h"
#include "Platform/UIKit/ObjectRuntime.h"
#include "Platform/UIKit/UIKit.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Network/GameCenter/GameCenterBridge.h"
#include "Runtime/Network/GameCenter/GameCenterScores.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingThreadAttach.h"

namespace game_center_player_test
{
using TalvoEngine::SocialPlatforms::GameCenter::GameCenterPlatform;

// Every case that starts the player runs it in the child of an EXPECT_EXIT, so what the answers
// write to these globals stays in that child and is lost with it. The parent process learns the
// outcome only from the exit code and the line printed to stderr, and the next case starts from
// zero again.
int gAnswers = 0;
bool gLastAnswer = false;
bool gOnMainThread = false;
// Set at the start of each child, before any answer can come. A default-constructed id equals no
// running thread, so a case that left it unset would see each answer as heard off the main thread.
std::thread::id gMainThread;

// Each call makes a new delegate, but they all write the same three globals. A case that waits for
// one certain answer therefore notes gAnswers first and expects it to be exactly one higher,
// because gLastAnswer alone could still hold an earlier result.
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

// The length of the friends list the engine filled last (-1 for none).
int32_t FriendCount()
{
    // ClearFriends with n leaves a list of length n, so the length read here tells which queued
    // call was delivered last. That makes it a probe for order: after a queued ClearFriends with 5
    // has run, this returns 5.
    aot::Array<TalvoEngine::SocialPlatforms::Impl::UserProfile*>* friends = GameCenterPlatform::get_friends();
    return friends != nullptr ? friends->Length() : -1;
}

// Covers signing in, the order of queued answers, and the round trip of one achievement. The
// results are gathered in locals and printed as one line, since an expectation that failed inside
// the child would not be recorded by the parent.
TEST(GameCenterPlayerDeathTest, AuthenticationAnswersTheScriptOnTheMainThread)
{
    // The process id keeps test processes running side by side out of each other's folders. The
    // path is worked out once here and used for the data, the kit's files and HOME alike.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-gamecenter-" + std::to_string(getpid()));
    // A folder left by an earlier process that had the same id would bring old kit files into this
    // case. remove_all accepts a path that does not exist, so the first run needs no check.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "GameCenter");
    const std::string data = (root / "Data").string();
    // The data is written in a child of its own because the case's process must not have started
    // anything of the player before EXPECT_EXIT. The ASSERT ends the case here if the writer
    // fails, before the environment is changed.
    ASSERT_EQ(0, RunInChild([&] { WritePlayerData(data, (root / "forest.bundle").string()); }));
    // The environment is set in the parent, before the child is made, so that the child inherits
    // it. The values stay set after the case; each later case that starts the player puts its own
    // folder in both variables.
    setenv("HOME", root.c_str(), 1);
    // The stream is a temporary, closed at the end of the statement, so the file is complete on
    // disk before the child starts and the kit reads it.
    std::ofstream(root / "GameCenter" / "player.txt") << "alias=Ash\nplayerID=G:1001\nunderage=0\nsignIn=yes\n";
    setenv("TALVO_GAME_CENTER", (root / "GameCenter").c_str(), 1);

    // The first argument runs in the child, the second checks its exit code, and the third is a
    // pattern that must be found somewhere in its stderr, so other output around the line does no
    // harm. early=0 shows that waiting for the kit's handlers is not enough: the answer needs a
    // player frame. _exit skips the usual flushing at exit, which is why fflush comes just before
    // it.
    EXPECT_EXIT(
        {
            gMainThread = std::this_thread::get_id();
            const char* arguments[] = {"talvo-player"};
            StartPlayerProgram(1, arguments, data.c_str());
            const bool before = GameCenterPlatform::get_authenticated();
            const int placeholder = GameCenterPlatform::get_image() != nullptr;

            GameCenterPlatform::Authenticate(nullptr, Recorder());
            gamekit::LocalPlayer::WaitForHandlers();
            const int answeredEarly = gAnswers;
            for (int frame = 0; frame < 3 && gAnswers == 0; ++frame)
                RunPlayerFrame();
            const bool authenticated = gAnswers == 1 && gLastAnswer && gOnMainThread;
            const std::string name = aot::StringToUTF8(GameCenterPlatform::get_userName());
            const std::string id = aot::StringToUTF8(GameCenterPlatform::get_userID());

            // Once authenticated the answer comes at once.
            GameCenterPlatform::Authenticate(nullptr, Recorder());
            const bool again = gAnswers == 2 && gLastAnswer;

            // Queued answers: one per frame, in order.
            QueueGameCenterCallback("ClearFriends", 3);
            QueueGameCenterCallback("ClearFriends", 5);
            QueueGameCenterCallback("ClearFriends", 7);
            std::string order;
            for (int frame = 0; frame < 3; ++frame)
            {
                // One callback is delivered a frame, so the three lengths read are 3, 5 and 7 and
                // the text is 357. Had the first frame delivered two, it would read 577; had the
                // order been turned round, 753.
                RunPlayerFrame();
                order += std::to_string(FriendCount());
            }

            // Achievements: a report reaches the kit's file and answers in a later frame; a
            // report not above the cached progress sends nothing and answers false; a load
            // hands the records over; a reset empties the file.
            auto settle = []
            {
                // The wait comes first so that the kit's answer is already queued when the frames
                // begin. One wait is enough here because none of these requests starts a second
                // kit request from the main thread.
                gamekit::LocalPlayer::WaitForHandlers();
                // More frames than one answer needs, as a frame delivers a single queued callback.
                // Running spare frames changes nothing, and a second, unwanted answer would show
                // up as a count that is one too high.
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
            std::string achievements;
            GameCenterPlatform::LoadAchievements(
                aot::MakeDelegate<GameCenterPlatform::AchievementsCallback>(
                    [&](aot::Array<TalvoEngine::SocialPlatforms::Impl::Achievement*>* loaded)
                    {
                        // The null test sits in the loop condition, so a null array leaves the
                        // text empty and the pattern fails instead of the child crashing. The
                        // percentage is cut to a whole number: 50.0 is printed as wood.first@50.
                        for (int32_t i = 0; loaded != nullptr && i < loaded->Length(); ++i)
                            achievements += aot::StringToUTF8((*loaded)[i]->get_id()) + "@" +
                                            std::to_string(static_cast<int>((*loaded)[i]->get_percentCompleted()));
                    }));
            settle();
            GameCenterPlatform::ResetAllAchievements(Recorder());
            settle();
            const bool reset = gLastAnswer;
            StopPlayerProgram();
            std::fprintf(stderr,
                         "before=%d placeholder=%d early=%d authenticated=%d name=%s id=%s again=%d "
                         "order=%s reported=%d notAbove=%d achievements=%s reset=%d\n",
                         before, placeholder, answeredEarly, authenticated, name.c_str(), id.c_str(), again,
                         order.c_str(), reported, notAbove, achievements.c_str(), reset);
            std::fflush(nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0),
        "before=0 placeholder=1 early=0 authenticated=1 name=Ash id=G:1001 again=1 order=357 reported=1 "
        "notAbove=1 achievements=wood.first@50 reset=1");
    // EXPECT_EXIT has waited for the child by now, so nothing uses the folder any more. A mismatch
    // does not return from the case, so the folder goes in that event too.
    std::filesystem::remove_all(root);
}

// Scores, leaderboards and users from the kit's folder reach scripts over the same path: a
// reported score is kept by the kit and ranked in a later load, the static load asks for the
// first score of all time, a board load fills the board, and users arrive in the order asked.
TEST(GameCenterPlayerDeathTest, ScoresLeaderboardsAndUsersReachTheScripts)
{
    namespace social = TalvoEngine::SocialPlatforms::Impl;
    // The word in the name matters as well as the process id: cases of one run share the id, and
    // without the word two of them would share a folder.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-gamecenter-scores-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "GameCenter");
    const std::string data = (root / "Data").string();
    ASSERT_EQ(0, RunInChild([&] { WritePlayerData(data, (root / "forest.bundle").string()); }));
    setenv("HOME", root.c_str(), 1);
    std::ofstream(root / "GameCenter" / "player.txt") << "alias=Ash\nplayerID=G:1\nsignIn=yes\n";
    // The second value is 2^40 + 5, too large for 32 bits, and it has to cross to the scripts as
    // two halves, 5 and 256. If the high half were lost the load would show 5, and G:3 would no
    // longer lead the board.
    std::ofstream(root / "GameCenter" / "scores.txt") << "woods\tG:2\t90\t1\nwoods\tG:3\t1099511627781\t2\n";
    std::ofstream(root / "GameCenter" / "leaderboards.txt") << "woods\tWoods burnt\n";
    // Each line holds the identifier, the alias and a friend flag. Birch is a friend and Oak is
    // not, and the request further down names Oak first, so the expected text checks both the flag
    // and that the order is the one asked, not the order of this file.
    std::ofstream(root / "GameCenter" / "players.txt") << "G:2\tBirch\t1\nG:3\tOak\t0\n";
    setenv("TALVO_GAME_CENTER", (root / "GameCenter").c_str(), 1);

    // Once 75 is reported for Ash the board holds 2^40 + 5, 90 and 75, which gives the ranks G:3,
    // G:2, G:1 and 75 as the local player's score. loadingBefore is read before the board's first
    // load. The plus sign after Birch is escaped because the expected text is a regular
    // expression, and the double space comes from the space after each rank plus the one in the
    // format.
    EXPECT_EXIT(
        {
            gMainThread = std::this_thread::get_id();
            const char* arguments[] = {"talvo-player"};
            StartPlayerProgram(1, arguments, data.c_str());
            auto settle = []
            {
                // The wait is inside the loop because one answer can start the next request:
                // handing over users on the main thread asks the kit for their photos, and their
                // completion is queued only after those have come back. A single wait ahead of the
                // frames would miss such later requests.
                for (int frame = 0; frame < 6; ++frame)
                {
                    gamekit::LocalPlayer::WaitForHandlers();
                    RunPlayerFrame();
                }
            };
            GameCenterPlatform::Authenticate(nullptr, Recorder());
            settle();

            // The answers' own callbacks: a stale true from the authentication does not count.
            gLastAnswer = false;
            const int answersBeforeReport = gAnswers;
            GameCenterPlatform::ReportScore(75, System::String::New("woods"), Recorder());
            settle();
            const bool reported = gAnswers == answersBeforeReport + 1 && gLastAnswer;

            std::string first;
            GameCenterPlatform::LoadScores(
                System::String::New("woods"),
                aot::MakeDelegate<GameCenterPlatform::ScoresCallback>(
                    [&](aot::Array<social::Score*>* scores)
                    {
                        // The text tells three outcomes apart: empty if the callback never ran,
                        // n-1 for a null array and n0 for an empty one. Assigning instead of
                        // appending is enough as one answer is expected. The delegate holds
                        // references to locals, which stay alive because the block ends in _exit.
                        first = "n" + std::to_string(scores != nullptr ? scores->Length() : -1);
                        if (scores != nullptr && scores->Length() > 0)
                            first += ":" + aot::StringToUTF8((*scores)[0]->get_userID()) + "=" +
                                     std::to_string((*scores)[0]->get_value());
                    }));
            settle();

            social::Leaderboard* board = GameCenterPlatform::CreateLeaderboard();
            board->set_id(System::String::New("woods"));
            const bool loadingBefore = GameCenterPlatform::GetLoading(board);
            gLastAnswer = false;
            const int answersBeforeBoard = gAnswers;
            GameCenterPlatform::LoadScores(board, Recorder());
            settle();
            const bool boardAnswered = gAnswers == answersBeforeBoard + 1 && gLastAnswer;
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
                                                       // The array asked for has a null between G:3 and
                                                       // G:2. It must neither stop the load nor leave a gap
                                                       // in the result, so the text is Oak- followed by
                                                       // Birch+ with nothing in between.
                                                       for (int32_t i = 0; found != nullptr && i < found->Length(); ++i)
                                                           users += aot::StringToUTF8((*found)[i]->get_userName()) +
                                                                    ((*found)[i]->get_isFriend() ? "+ " : "- ");
                                                   }));
            settle();
            StopPlayerProgram();
            std::fprintf(stderr, "reported=%d first=%s loadingBefore=%d board=%d ranks=%s title=%s local=%lld users=%s\n",
                         reported, first.c_str(), loadingBefore, boardAnswered, ranks.c_str(), title.c_str(),
                         static_cast<long long>(local), users.c_str());
            std::fflush(nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0),
        "reported=1 first=n1:G:3=1099511627781 loadingBefore=0 board=1 ranks=G:3#1 G:2#2 G:1#3  title=Woods burnt local=75 "
        "users=Oak- Birch\\+ \n");
    std::filesystem::remove_all(root);
}

// A script that hears the application's focus come and go.
std::string gFocus;
// Nothing in this program text calls the method directly; the running player does, once the
// component is on a game object. The letters are kept in the order they came, and the case clears
// them between steps to know which step caused which change.
class FocusProbe final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(FocusProbe, TalvoEngine::MonoBehaviour)
    FocusProbe() {}
    void OnApplicationFocus(bool focused) { gFocus += focused ? "T" : "F"; }
};

AOT_DEFINE_CLASS(FocusProbe, "", "FocusProbe")
{
    AOT_METHOD(OnApplicationFocus);
}

constexpr const char* kFocusAssembly = "GameCenterFocus.dll";
// Registration lasts only for the process that makes it. It is therefore called twice, in the
// child that writes the data naming this assembly and again in the child that plays it, before the
// player starts.
void RegisterFocusImage()
{
    aot::RegisterImage(kFocusAssembly, {&FocusProbe::StaticClass});
}

// A PNG of a solid colour, as a photo file of the kit's folder.
void WriteSolidPng(const std::filesystem::path& path, int width, int height)
{
    // Four bytes a pixel, red, green, blue and alpha. The cast comes first so that the whole
    // product is worked out in size_t; a 64 by 48 picture takes 12288 bytes.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        // Each turn of the loop fills one whole pixel, as the index moves on by four. The colour
        // is the same throughout: the cases tell pictures apart by their size, not by their
        // contents.
        pixels[i] = 200;
        pixels[i + 1] = 90;
        pixels[i + 2] = 30;
        pixels[i + 3] = 255;
    }
    std::string bytes;
    // The row length is given in bytes, so a picture 64 pixels wide passes 256. The encoder hands
    // its output to the function together with the pointer to the string; appending keeps the file
    // whole even if it arrives in several pieces.
    EncodeToPNG(pixels.data(), width, height, width * 4, kTexFormatRGBA32, &bytes,
                [](void* sink, const void* data, size_t count)
                { static_cast<std::string*>(sink)->append(static_cast<const char*>(data), count); });
    // Binary mode and writing the string by its length keep the bytes exactly as encoded,
    // including zero bytes, which would end a C string early.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Photos and descriptions over the same path: the local player's photo becomes its image
// once authenticated; friends and users arrive with their photos (a player without one keeps
// a placeholder) before their completion; descriptions arrive with their images (one without
// an image still completes the load). Both friend calls of the kit are taken.
TEST(GameCenterPlayerDeathTest, PhotosFriendsAndDescriptionsReachTheScripts)
{
    namespace social = TalvoEngine::SocialPlatforms::Impl;
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-gamecenter-photos-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    const std::filesystem::path kit = root / "GameCenter";
    std::filesystem::create_directories(kit);
    const std::string data = (root / "Data").string();
    // The player's data has to name the assembly of the test's script, and the same constant is
    // used for registering it, so the two names cannot drift apart.
    PlayerDataExtras extras;
    extras.assembly = kFocusAssembly;
    ASSERT_EQ(0, RunInChild([&] {
        RegisterFocusImage();
        WritePlayerData(data, (root / "forest.bundle").string(), extras);
    }));
    setenv("HOME", root.c_str(), 1);
    std::ofstream(kit / "player.txt") << "alias=Ash\nplayerID=G:1\nsignIn=yes\nphoto=ash.png\n";
    // The fourth field names the photo file. Elm has none, so its record keeps the placeholder,
    // which is 76 pixels wide. Oak has a photo but no friend flag: it must be missing from both
    // friends lists and still load as a user.
    std::ofstream(kit / "players.txt") << "G:2\tBirch\t1\tbirch.png\nG:3\tOak\t0\toak.png\nG:4\tElm\t1\n";
    // The last field is the image file and the one before it the points. The second line leaves
    // the image empty, to show that a description without a picture still arrives, with its 5
    // points and no texture, and does not hold up the others.
    std::ofstream(kit / "descriptions.txt") << "first\tFirst burn\tYou burnt wood\tBurn some wood\t0\t10\tfirst.png\n"
                                            << "secret\tSecret\tFound\tHidden\t1\t5\t\n";
    // No two of these pictures are equally wide, and none is 76 like the placeholder, so a width
    // alone tells whose photo arrived. This one is not square either, so swapped sides would print
    // 48x64.
    WriteSolidPng(kit / "ash.png", 64, 48);
    WriteSolidPng(kit / "birch.png", 32, 32);
    WriteSolidPng(kit / "oak.png", 20, 10);
    WriteSolidPng(kit / "first.png", 16, 16);
    setenv("TALVO_GAME_CENTER", kit.c_str(), 1);

    // The Listener object is made after start-up so that its FocusProbe lives in the running
    // player. The requests go one after another, each settled before the next, because they share
    // gAnswers, gLastAnswer and the platform's friends list.
    EXPECT_EXIT(
        {
            gMainThread = std::this_thread::get_id();
            RegisterFocusImage();
            const char* arguments[] = {"talvo-player"};
            StartPlayerProgram(1, arguments, data.c_str());
            aot::New<TalvoEngine::GameObject>(System::String::New("Listener"))->AddComponent<FocusProbe>();
            auto settle = []
            {
                // Users are the longest chain: the lookup on a kit thread, possibly a friends
                // query, the records on the main thread, one photo request per player, one
                // main-thread task per photo, and at last the completion. Each round gives the kit
                // and the main thread one turn, and ten rounds leave room to spare.
                for (int frame = 0; frame < 10; ++frame)
                {
                    gamekit::LocalPlayer::WaitForHandlers();
                    RunPlayerFrame();
                }
            };
            auto sizeOf = [](TalvoEngine::Texture2D* texture)
            { return texture != nullptr ? std::to_string(texture->get_width()) + "x" + std::to_string(texture->get_height()) : std::string("none"); };
            GameCenterPlatform::Authenticate(nullptr, Recorder());
            settle();
            const std::string photo = sizeOf(GameCenterPlatform::get_image());

            // Friends through the newer call: each with its photo, or the placeholder.
            auto friendsOf = []
            {
                // Called after each friends load, since the next load rewrites the same list. The
                // newer call hands over players, which go straight to ProcessUsers; the older one
                // hands over identifiers, which LoadUserIds must first turn into players. Both
                // ways have to end in the same text, Birch:32 and Elm:76.
                std::string text;
                aot::Array<social::UserProfile*>* friends = GameCenterPlatform::get_friends();
                for (int32_t i = 0; friends != nullptr && i < friends->Length(); ++i)
                {
                    TalvoEngine::Texture2D* image = (*friends)[i]->get_image();
                    text += aot::StringToUTF8((*friends)[i]->get_userName()) + ":" +
                            (image != nullptr ? std::to_string(image->get_width()) : std::string("none")) + " ";
                }
                return text;
            };
            const int answersBefore = gAnswers;
            GameCenterPlatform::LoadFriends(nullptr, Recorder());
            settle();
            const bool friendsAnswered = gAnswers == answersBefore + 1 && gLastAnswer;
            const std::string newer = friendsOf();
            gamekit::Settings older;
            older.folder = kit.string();
            older.newerFriendCalls = false;
            gamekit::SetSettings(older);
            GameCenterPlatform::LoadFriends(nullptr, Recorder());
            settle();
            const std::string olderFriends = friendsOf();

            // Users with photos: the completion comes once every photo has arrived.
            std::string users;
            aot::Array<System::String*>* ids = aot::Array<System::String*>::New(2);
            (*ids)[0] = System::String::New("G:3");
            (*ids)[1] = System::String::New("G:2");
            GameCenterPlatform::LoadUsers(
                ids, aot::MakeDelegate<GameCenterPlatform::UsersCallback>(
                         [&](aot::Array<social::UserProfile*>* found)
                         {
                             // The images are read inside the completion and not after the frames,
                             // which makes this a check of order. If the completion overtook Oak's
                             // photo, the record would still hold its placeholder and the text
                             // would say 76 instead of 20.
                             for (int32_t i = 0; found != nullptr && i < found->Length(); ++i)
                             {
                                 TalvoEngine::Texture2D* image = (*found)[i]->get_image();
                                 users += aot::StringToUTF8((*found)[i]->get_userName()) + ":" +
                                          (image != nullptr ? std::to_string(image->get_width()) : std::string("none")) +
                                          " ";
                             }
                         }));
            settle();

            // Descriptions with their images, handed to the callback.
            aot::Array<social::AchievementDescription*>* loaded = nullptr;
            GameCenterPlatform::LoadAchievementDescriptions(
                aot::MakeDelegate<GameCenterPlatform::AchievementDescriptionsCallback>(
                    [&](aot::Array<social::AchievementDescription*>* given) { loaded = given; }));
            settle();
            std::string descriptions;
            for (int32_t i = 0; loaded != nullptr && i < loaded->Length(); ++i)
                descriptions += aot::StringToUTF8((*loaded)[i]->get_id()) + "/" +
                                aot::StringToUTF8((*loaded)[i]->get_title()) + "/" +
                                std::to_string((*loaded)[i]->get_points()) + "/" + sizeOf((*loaded)[i]->get_image()) +
                                " ";

            // The screens, over the window the host shows: each is presented over the root view
            // controller in its state and goes when the user taps it (the leaderboards) or the
            // kit finishes it (the achievements).
            uikit::Ref<uikit::Window> window = uikit::New<uikit::Window>(uikit::Rect{0, 0, 320, 568});
            window->SetRootViewController(uikit::New<uikit::ViewController>().Get());
            window->MakeKeyAndVisible();
            std::string screens;
            for (int kind = 0; kind < 2; ++kind)
            {
                // The number is also the view state expected for the screen: 0 for the
                // leaderboards and 1 for the achievements.
                if (kind == 0)
                    GameCenterPlatform::ShowLeaderboardUI();
                else
                    GameCenterPlatform::ShowAchievementsUI();
                // Read straight after the call with no frame in between, so the screen has to be
                // presented before the show call returns. If it were not, the text would begin
                // with none, and the word closed further on could not make the case pass.
                gamekit::GameCenterViewController* shown = gamekit::PresentedGameCenterViewController();
                screens += shown != nullptr ? std::to_string(shown->ViewState()) : std::string("none");
                // Opening the screen must have taken the focus from the application, giving F. The
                // text is cleared afterwards so that the T of the return is counted with the
                // closing, and each screen reads as state, F, closed, T.
                screens += gFocus;
                gFocus.clear();
                if (kind == 0)
                {
                    // A tap is two deliveries for the same finger number: the touch with its
                    // starting phase, then the same touch ended. The point, 160 by 284, is the
                    // middle of the 320 by 568 window.
                    uikit::TouchInput finger;
                    finger.finger = 1;
                    finger.location.x = 160;
                    finger.location.y = 284;
                    uikit::Application::Shared().HandleTouches({finger});
                    finger.phase = uikit::kTouchPhaseEnded;
                    uikit::Application::Shared().HandleTouches({finger});
                }
                else if (shown != nullptr)
                    shown->Finish();
                // Checked with no frame after the tap or the Finish call, so closing, like
                // opening, has to take effect within the call, and so does the return of the
                // focus.
                screens += gamekit::PresentedGameCenterViewController() == nullptr ? "closed" : "open";
                screens += gFocus + " ";
                gFocus.clear();
            }
            StopPlayerProgram();
            std::fprintf(stderr, "photo=%s friendsAnswered=%d newer=%s older=%s users=%s descriptions=%s screens=%s\n",
                         photo.c_str(), friendsAnswered, newer.c_str(), olderFriends.c_str(), users.c_str(),
                         descriptions.c_str(), screens.c_str());
            std::fflush(nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0),
        "photo=64x48 friendsAnswered=1 newer=Birch:32 Elm:76  older=Birch:32 Elm:76  users=Oak:20 Birch:32  "
        "descriptions=first/First burn/10/16x16 secret/Secret/5/none  screens=0FclosedT 1FclosedT \n");
    std::filesystem::remove_all(root);
}

// ---- A script's achievements ------------------------------------------------------------------

// A script that asks for achievements, descriptions and a report before it signs in, then
// signs in and asks again, and keeps every answer it hears by what it asked. The kit answers
// on threads of its own, so the answers of one step may come in any order: signed in, the
// report goes only once the achievements were loaded, so that the load sees the stored
// progress and not, on a busy machine, the report's. Every answer must reach the script on
// the main thread, as its other code runs: the answers heard anywhere else are counted.
std::map<std::string, std::string> gHeard;
// Kept apart from the map so that an answer on a wrong thread is still recorded under its own
// name; the printed line then shows both what was heard and that it came from elsewhere. The
// expected count is 0.
int gHeardOffTheMainThread = 0;
class AchievementsScript final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(AchievementsScript, TalvoEngine::MonoBehaviour)
    AchievementsScript() {}

    static void Note(const std::string& what, const std::string& answer)
    {
        if (std::this_thread::get_id() != gMainThread)
            ++gHeardOffTheMainThread;
        // Appending makes a repeated answer visible: a report answered twice reads yesyes and
        // fails the pattern. The map sorts by name, so the printed order does not depend on which
        // kit thread finished first.
        gHeard[what] += answer;
    }
    // Puts the count first, then each record as its identifier and whole percentage, with an
    // exclamation mark when it is completed. The two stored ones give
    // 2,wood.first@25,wood.master@100! and an empty array gives 0.
    static std::string Listed(aot::Array<TalvoEngine::SocialPlatforms::Impl::Achievement*>* achievements)
    {
        // A null array gets its own word because the promise before signing in is an empty array:
        // null instead of 0 has to fail the case.
        if (achievements == nullptr)
            return "null";
        std::string text = std::to_string(achievements->Length());
        for (int32_t i = 0; i < achievements->Length(); ++i)
            text += "," + aot::StringToUTF8((*achievements)[i]->get_id()) + "@" +
                    std::to_string(static_cast<int>((*achievements)[i]->get_percentCompleted())) +
                    ((*achievements)[i]->get_completed() ? "!" : "");
        return text;
    }
    // when: a literal, kept by the callbacks.
    static void Ask(const char* when, bool report)
    {
        // The lambdas copy this pointer and run frames after Ask has returned. A string literal
        // lives as long as the program, so the copy stays good; the characters of a temporary
        // string would be gone by then.
        const char* tag = when;
        GameCenterPlatform::LoadAchievements(aot::MakeDelegate<GameCenterPlatform::AchievementsCallback>(
            [tag](aot::Array<TalvoEngine::SocialPlatforms::Impl::Achievement*>* achievements)
            { Note(std::string(tag) + ":achievements", Listed(achievements)); }));
        GameCenterPlatform::LoadAchievementDescriptions(
            aot::MakeDelegate<GameCenterPlatform::AchievementDescriptionsCallback>(
                [tag](aot::Array<TalvoEngine::SocialPlatforms::Impl::AchievementDescription*>* descriptions)
                {
                    // As with the achievements, null and empty read differently, and titles follow
                    // the count: 2,First burn,Master.
                    std::string text = descriptions != nullptr ? std::to_string(descriptions->Length()) : "null";
                    for (int32_t i = 0; descriptions != nullptr && i < descriptions->Length(); ++i)
                        text += "," + aot::StringToUTF8((*descriptions)[i]->get_title());
                    Note(std::string(tag) + ":descriptions", text);
                }));
        // Only the step before signing in reports here, where the refusal comes at once and
        // nothing can overtake it. Signed in, a report sent next to the load could be stored
        // first, and the load would then show 50 instead of 25.
        if (report)
            Report(when);
    }
    // 50 is above the 25 stored for this achievement, which it must be for the report to be sent:
    // one that does not exceed the cached progress answers false. The same report gives no before
    // signing in and yes after it.
    static void Report(const char* when)
    {
        const char* tag = when;
        GameCenterPlatform::ReportProgress(System::String::New("wood.first"), 50.0,
                                           aot::MakeDelegate<GameCenterPlatform::ResultCallback>(
                                               [tag](bool stored)
                                               { Note(std::string(tag) + ":progress", stored ? "yes" : "no"); }));
    }

    void Start()
    {
        // The order in this method is the test: all three requests go out before Authenticate. The
        // size noted next is turned into text before Note adds its own entry, so it counts just
        // the three refusals, and any answer that came late would make it smaller than 3.
        Ask("before", true);
        // Refused without a request: all three answered before the calls returned.
        Note("before:atOnce", std::to_string(gHeard.size()));
        GameCenterPlatform::Authenticate(GameCenterPlatform::get_localUser(),
                                         aot::MakeDelegate<GameCenterPlatform::ResultCallback>(
                                             [](bool signedIn) { Note("signedIn", signedIn ? "yes" : "no"); }));
    }

    void Update()
    {
        // Waits by looking once a frame for an answer's name, whatever the answer was; a refused
        // sign-in would move on as well and show up in the printed text. The step is raised before
        // the request goes out, so each request is made once.
        if (m_Step == 0 && gHeard.count("signedIn") != 0)
        {
            m_Step = 1;
            Ask("after", false);
        }
        else if (m_Step == 1 && gHeard.count("after:achievements") != 0)
        {
            // The load of this step has answered, so the cached progress is known to be 25 and the
            // report of 50 can neither be held back by it nor change what that load shows.
            m_Step = 2;
            Report("after");
        }
        else if (m_Step == 2 && gHeard.count("after:progress") != 0)
        {
            // The last step. The load made now must show the reported 50, and as no branch tests
            // for 3, later frames ask for nothing more.
            m_Step = 3;
            GameCenterPlatform::LoadAchievements(aot::MakeDelegate<GameCenterPlatform::AchievementsCallback>(
                [](aot::Array<TalvoEngine::SocialPlatforms::Impl::Achievement*>* achievements)
                { Note("reported:achievements", Listed(achievements)); }));
        }
    }

    // Only ever counts up. It waits for signedIn at 0, for after:achievements at 1 and for
    // after:progress at 2. The descriptions are not waited for, as no later step depends on them.
    int32_t m_Step = 0;
};

AOT_DEFINE_CLASS(AchievementsScript, "", "AchievementsScript")
{
    AOT_METHOD(Start);
    AOT_METHOD(Update);
}

constexpr const char* kAchievementsAssembly = "GameCenterAchievements.dll";
// As with the focus script, both the child that writes the data and the child that plays it have
// to call this for themselves.
void RegisterAchievementsImage()
{
    aot::RegisterImage(kAchievementsAssembly, {&AchievementsScript::StaticClass});
}

// ---- Scores, leaderboards and users, case by case --------------------------------------------

// The kit's folder of these cases: the local player Ash (G:1) signed in, three other players
// with photos, scores on two boards (Ash has none on "logs").
std::filesystem::path WriteKitFolder(const std::string& name, std::string& data)
{
    // The caller's name is part of the path so that the cases of one process do not meet. The
    // folder belongs to the caller, which removes it once its child has ended.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-gamecenter-" + name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    const std::filesystem::path kit = root / "GameCenter";
    std::filesystem::create_directories(kit);
    data = (root / "Data").string();
    // An ASSERT needs a function that returns nothing, so a failed writer is reported as an empty
    // path. Each caller asserts that the path is not empty before it starts the player, and the
    // environment is left as it was.
    if (RunInChild([&] { WritePlayerData(data, (root / "forest.bundle").string()); }) != 0)
        return {};
    setenv("HOME", root.c_str(), 1);
    std::ofstream(kit / "player.txt") << "alias=Ash\nplayerID=G:1\nsignIn=yes\n";
    // The flag is 0 for all three, which is what makes both friends loads come back with nobody.
    // The photos are 32, 20 and 12 pixels wide, so each can be told from the others and from the
    // placeholder.
    std::ofstream(kit / "players.txt") << "G:2\tBirch\t0\tbirch.png\nG:3\tOak\t0\toak.png\nG:4\tElm\t0\telm.png\n";
    // On woods Ash's 40 stands beside Birch's 90, so a full load gives two scores. On logs there
    // is only Oak's 7, which gives a board with scores but none of the local player's.
    std::ofstream(kit / "scores.txt") << "woods\tG:1\t40\t1\nwoods\tG:2\t90\t1\nlogs\tG:3\t7\t1\n";
    WriteSolidPng(kit / "birch.png", 32, 32);
    WriteSolidPng(kit / "oak.png", 20, 10);
    WriteSolidPng(kit / "elm.png", 12, 12);
    setenv("TALVO_GAME_CENTER", kit.c_str(), 1);
    return root;
}

void StartAndAuthenticate(const std::string& data)
{
    // To be called inside the child only, because start-up can run once per process. On return the
    // sign-in has normally been answered, which leaves gLastAnswer true, so a case that reads it
    // for a later request resets it first.
    gMainThread = std::this_thread::get_id();
    const char* arguments[] = {"talvo-player"};
    StartPlayerProgram(1, arguments, data.c_str());
    GameCenterPlatform::Authenticate(nullptr, Recorder());
    for (int frame = 0; frame < 6; ++frame)
    {
        gamekit::LocalPlayer::WaitForHandlers();
        RunPlayerFrame();
    }
}

void Settle()
{
    // More rounds than at sign-in because user loads pass several times between the kit's threads
    // and the main thread. The wait comes before the frame in each round so that the frame finds
    // what the kit has just queued.
    for (int frame = 0; frame < 10; ++frame)
    {
        gamekit::LocalPlayer::WaitForHandlers();
        RunPlayerFrame();
    }
}

TEST(GameCenterScoresTest, AScoreCrossesAsItsLowAndHighHalves)
{
    int32_t low = 0, high = 0;
    // The value is 2^40 + 5. Divided by 2^32 it gives 256 for the high half and leaves 5 for the
    // low one. The braces make the 1 a 64-bit number, since shifting a 32-bit int by 40 would be
    // undefined.
    SplitScoreValue((int64_t{1} << 40) + 5, low, high);
    EXPECT_EQ(5, low);
    EXPECT_EQ(256, high);
    // All 64 bits are set, so both halves read -1 as signed numbers. They join to -1 again only if
    // the low half is taken as unsigned: -1 * 2^32 + 4294967295 is -1, whereas adding a signed -1
    // would give -4294967297.
    SplitScoreValue(-1, low, high);
    EXPECT_EQ(-1, low);
    EXPECT_EQ(-1, high);
}

// The static load asks for the first score of all time, and an error still answers (with no
// scores); a board without the local player's score gets none; negative ranges reach the kit
// unchanged and answer nothing.
TEST(GameCenterScoresDeathTest, TheStaticLoadAndBoardsAnswerEvenWhenThereIsNothing)
{
    namespace social = TalvoEngine::SocialPlatforms::Impl;
    std::string data;
    const std::filesystem::path root = WriteKitFolder("scores-cases", data);
    ASSERT_FALSE(root.empty());
    // The kit remembers just the latest query, so asked is copied before the next load replaces
    // it. The scripted error gives n0, an empty array and not a null one, and is used up by that
    // load: the one for logs finds its single score. Asked for -3 and 5, the kit is given these
    // same numbers and the board ends with an empty array, not without one.
    EXPECT_EXIT(
        {
            StartAndAuthenticate(data);
            std::string answers;
            auto record = aot::MakeDelegate<GameCenterPlatform::ScoresCallback>(
                [&](aot::Array<social::Score*>* scores)
                { answers += "n" + std::to_string(scores != nullptr ? scores->Length() : -1) + " "; });
            GameCenterPlatform::LoadScores(System::String::New("woods"), record);
            Settle();
            const gamekit::LeaderboardQuery asked = gamekit::GetLastLeaderboardQuery();
            gamekit::ScriptKitError("loadScores", gamekit::Error{5, "offline"});
            GameCenterPlatform::LoadScores(System::String::New("woods"), record);
            Settle();

            social::Leaderboard* logs = GameCenterPlatform::CreateLeaderboard();
            logs->set_id(System::String::New("logs"));
            GameCenterPlatform::LoadScores(logs, Recorder());
            Settle();
            const bool noLocal = logs->get_localUserScore() == nullptr || logs->get_localUserScore()->get_value() == 0;
            const int32_t logScores = logs->get_scores() != nullptr ? logs->get_scores()->Length() : -1;

            social::Leaderboard* backwards = GameCenterPlatform::CreateLeaderboard();
            backwards->set_id(System::String::New("woods"));
            backwards->set_range(TalvoEngine::SocialPlatforms::Range(-3, 5));
            GameCenterPlatform::LoadScores(backwards, Recorder());
            Settle();
            const gamekit::LeaderboardQuery negative = gamekit::GetLastLeaderboardQuery();
            const int32_t backwardScores = backwards->get_scores() != nullptr ? backwards->get_scores()->Length() : -1;
            StopPlayerProgram();
            std::fprintf(stderr, "answers=%s asked=%d/%d/%d noLocal=%d logs=%d negative=%d/%d scores=%d\n",
                         answers.c_str(), asked.rangeFrom, asked.rangeCount, asked.timeScope, noLocal, logScores,
                         negative.rangeFrom, negative.rangeCount, backwardScores);
            std::fflush(nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "answers=n1 n0  asked=1/1/2 noLocal=1 logs=1 negative=-3/5 scores=0\n");
    std::filesystem::remove_all(root);
}

// A board's holder: a second load on the same loader retires the first holder, so two loads
// leave one; a loader disposed while its answer is on the way (as its finaliser does once it
// is collected) is touched by nothing when the answer comes.
TEST(GameCenterLeaderboardDeathTest, TwoLoadsLeakNothingAndALateAnswerTouchesNothing)
{
    namespace social = TalvoEngine::SocialPlatforms::Impl;
    namespace gc = TalvoEngine::SocialPlatforms::GameCenter;
    std::string data;
    const std::filesystem::path root = WriteKitFolder("boards", data);
    ASSERT_FALSE(root.empty());
    // Counts are taken relative to the holders alive at the start. They are unsigned, so falling
    // below that start would print a huge number and not pass as 0. The second loader is disposed
    // before any frame runs, so its answer can only be delivered to a loader that is gone. The
    // board is kept in late to be looked at afterwards: it must have no scores.
    EXPECT_EXIT(
        {
            StartAndAuthenticate(data);
            social::Leaderboard* board = GameCenterPlatform::CreateLeaderboard();
            board->set_id(System::String::New("woods"));
            const bool loadingBefore = GameCenterPlatform::GetLoading(board);
            const size_t before = GetLiveLeaderboardHolderCount();
            gc::GcLeaderboard* loader = aot::New<gc::GcLeaderboard>(board);
            loader->Internal_LoadScores(System::String::New("woods"), 1, 10, 0, 2);
            loader->Internal_LoadScores(System::String::New("woods"), 1, 10, 0, 2);
            const size_t afterTwo = GetLiveLeaderboardHolderCount() - before;
            Settle();
            const int32_t scores = board->get_scores() != nullptr ? board->get_scores()->Length() : -1;
            loader->Dispose();
            const size_t afterDispose = GetLiveLeaderboardHolderCount() - before;

            // Disposed before its answer arrives, then collected.
            social::Leaderboard* late = GameCenterPlatform::CreateLeaderboard();
            late->set_id(System::String::New("woods"));
            gc::GcLeaderboard* gone = aot::New<gc::GcLeaderboard>(late);
            gone->Internal_LoadScores(System::String::New("woods"), 1, 10, 0, 2);
            gone->Dispose();
            gone = nullptr;
            aot::CollectGarbage();
            Settle();
            aot::CollectGarbage();
            const bool untouched = late->get_scores() == nullptr || late->get_scores()->Length() == 0;
            const size_t leftOver = GetLiveLeaderboardHolderCount() - before;
            StopPlayerProgram();
            std::fprintf(stderr, "loadingBefore=%d afterTwo=%zu scores=%d afterDispose=%zu untouched=%d left=%zu\n",
                         loadingBefore, afterTwo, scores, afterDispose, untouched, leftOver);
            std::fflush(nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "loadingBefore=0 afterTwo=1 scores=2 afterDispose=0 untouched=1 left=0\n");
    std::filesystem::remove_all(root);
}

// Users: an empty request completes at once with nobody; three users arrive with their
// photos before one completion; a photo that fails leaves its placeholder; nobody is a
// friend through either friend call.
TEST(GameCenterUsersDeathTest, UsersCompleteOnceWithTheirPhotosAndFailuresKeepPlaceholders)
{
    namespace social = TalvoEngine::SocialPlatforms::Impl;
    std::string data;
    const std::filesystem::path root = WriteKitFolder("users", data);
    ASSERT_FALSE(root.empty());
    // Taken as text because the settings further down need the folder again: each round there
    // starts from a new Settings object, which knows nothing of the environment's folder.
    const std::string kit = (root / "GameCenter").string();
    // Three photo errors are scripted for three users, so the last load fails for each of them. A
    // failed photo still counts as arrived in ProcessUsers, otherwise the completion would never
    // be queued, and the records keep the 76 wide placeholder. The brackets in the expected text
    // are escaped because they have a meaning in a regular expression.
    EXPECT_EXIT(
        {
            StartAndAuthenticate(data);
            std::string heard;
            int completions = 0;
            auto record = aot::MakeDelegate<GameCenterPlatform::UsersCallback>(
                [&](aot::Array<social::UserProfile*>* found)
                {
                    // Counted apart from the text so that a completion per photo would be seen:
                    // three requests must give exactly three.
                    ++completions;
                    // The brackets mark off one completion from the next and make the empty
                    // request visible as a pair with nothing inside.
                    heard += "[";
                    for (int32_t i = 0; found != nullptr && i < found->Length(); ++i)
                    {
                        TalvoEngine::Texture2D* image = (*found)[i]->get_image();
                        heard += aot::StringToUTF8((*found)[i]->get_userName()) + ":" +
                                 (image != nullptr ? std::to_string(image->get_width()) : std::string("none")) + " ";
                    }
                    heard += "]";
                });
            GameCenterPlatform::LoadUsers(aot::Array<System::String*>::New(0), record);
            Settle();
            aot::Array<System::String*>* ids = aot::Array<System::String*>::New(3);
            (*ids)[0] = System::String::New("G:4");
            (*ids)[1] = System::String::New("G:2");
            (*ids)[2] = System::String::New("G:3");
            GameCenterPlatform::LoadUsers(ids, record);
            Settle();
            gamekit::ScriptKitError("loadPhoto", gamekit::Error{3, "photo server down"}, 3);
            GameCenterPlatform::LoadUsers(ids, record);
            Settle();

            std::string friends;
            for (bool newer : {true, false})
            {
                gamekit::Settings settings;
                settings.folder = kit;
                // With true, LoadFriends gets players and an empty list goes through ProcessUsers,
                // which calls ClearFriends with 0. With false it gets identifiers, and for an
                // empty list LoadUserIds queues only the completion. The script is to be answered
                // with true in both rounds.
                settings.newerFriendCalls = newer;
                gamekit::SetSettings(settings);
                // The sign-in and the round before both left true here, which would hide a friends
                // load that never answered.
                gLastAnswer = false;
                GameCenterPlatform::LoadFriends(nullptr, Recorder());
                Settle();
                aot::Array<social::UserProfile*>* list = GameCenterPlatform::get_friends();
                friends += std::to_string(gLastAnswer) + "/" + std::to_string(list != nullptr ? list->Length() : -1) + " ";
            }
            StopPlayerProgram();
            std::fprintf(stderr, "completions=%d heard=%s friends=%s\n", completions, heard.c_str(), friends.c_str());
            std::fflush(nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0),
        "completions=3 heard=\\[\\]\\[Elm:12 Birch:32 Oak:20 \\]\\[Elm:76 Birch:76 Oak:76 \\] friends=1/0 1/0 \n");
    std::filesystem::remove_all(root);
}

// Kit threads never call the scripts themselves: whether or not an attach slot is free
// (here every one is taken), each call is queued with its argument and delivered one a
// frame on the main thread.
TEST(GameCenterUsersDeathTest, KitThreadsReachTheScriptsOnlyThroughTheQueue)
{
    std::string data;
    const std::filesystem::path root = WriteKitFolder("attach", data);
    ASSERT_FALSE(root.empty());
    // The calls are counted before any frame runs, so queued=5 proves that none of them reached
    // the scripts from its own thread. The main thread then delivers them with every holder thread
    // already joined.
    EXPECT_EXIT(
        {
            StartAndAuthenticate(data);
            // Threads take every free slot (the engine's own threads may hold some already).
            std::atomic<int> tried{0};
            std::atomic<bool> release{false};
            std::vector<std::thread> holders;
            for (int i = 0; i < kScriptingAttachTableSize; ++i)
                holders.emplace_back(
                    [&]
                    {
                        // As many threads as the table has slots try to attach. Some may get 0
                        // because the engine's own threads already hold a slot, and that is fine:
                        // what matters is that no slot is free afterwards.
                        const bool attached = AttachScriptingThread(ScriptingGetDomain()) != 0;
                        // Raised after the attempt and whether or not it succeeded, so the main
                        // thread's wait ends once every thread has tried. Counting only successes
                        // could leave it waiting for slots that others hold. That wait gives up
                        // after 5000 turns of a millisecond.
                        ++tried;
                        // The slot is kept by staying alive here. The flag has to be set before
                        // these threads are joined, or the join would never return.
                        while (!release)
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        // Detaching is done by the same thread that attached, and only if it got a
                        // slot.
                        if (attached)
                            DetachScriptingThread();
                    });
            for (int wait = 0; wait < 5000 && tried < kScriptingAttachTableSize; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::vector<std::thread> kit;
            for (int32_t value = 1; value <= 5; ++value)
                kit.emplace_back([value] { InvokeGameCenterMethod("ClearFriends", value); });
            for (std::thread& thread : kit)
                thread.join();
            const size_t queued = GetQueuedGameCenterCallbackCount();
            release = true;
            for (std::thread& thread : holders)
                thread.join();
            std::string seen;
            for (int frame = 0; frame < 5; ++frame)
            {
                // Each frame delivers one call, and its number is the length read next. The five
                // threads queue in any order, so the digits are sorted before printing; two calls
                // in one frame would lose a digit and repeat another.
                RunPlayerFrame();
                seen += std::to_string(FriendCount());
            }
            std::sort(seen.begin(), seen.end());
            StopPlayerProgram();
            std::fprintf(stderr, "queued=%zu seen=%s\n", queued, seen.c_str());
            std::fflush(nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "queued=5 seen=12345\n");
    std::filesystem::remove_all(root);
}
// A script in the running player: before it signs in, achievements and descriptions come as
// empty arrays and a report as false, at once; signed in, the kit's achievements and
// descriptions arrive as arrays, a report is stored and a later load shows it. Each answer
// reaches the script on the main thread.
TEST(GameCenterPlayer, AScriptHearsAchievementsAsArraysAndBeforeSignInEmptyAndFalse)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-gamecenter-script-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    const std::filesystem::path kit = root / "GameCenter";
    std::filesystem::create_directories(kit);
    const std::string data = (root / "Data").string();
    PlayerDataExtras extras;
    extras.assembly = kAchievementsAssembly;
    ASSERT_EQ(0, RunInChild([&] {
        RegisterAchievementsImage();
        WritePlayerData(data, (root / "forest.bundle").string(), extras);
    }));
    setenv("HOME", root.c_str(), 1);
    std::ofstream(kit / "player.txt") << "alias=Ash\nplayerID=G:1\nsignIn=yes\n";
    // wood.first starts at 25, below the 50 the script will report, and wood.master at 100, so the
    // list shows one open and one completed achievement.
    std::ofstream(kit / "achievements.txt") << "wood.first\t25\t100\nwood.master\t100\t200\n";
    // The image field is empty in both lines, so this case depends on no picture files, and the
    // titles alone are compared.
    std::ofstream(kit / "descriptions.txt") << "wood.first\tFirst burn\tDone\tBurn wood\t0\t10\t\n"
                                            << "wood.master\tMaster\tDone\tBurn all\t1\t50\t\n";
    setenv("TALVO_GAME_CENTER", kit.c_str(), 1);

    // The stored file is read after the player has stopped. Its first line is cut at the first tab
    // from position 12 on: wood.first takes positions 0 to 9, a tab is at 10 and the number starts
    // at 11, so the cut falls behind 50 and the rest of the line is not compared.
    EXPECT_EXIT(
        {
            RegisterAchievementsImage();
            gMainThread = std::this_thread::get_id();
            const char* arguments[] = {"talvo-player"};
            StartPlayerProgram(1, arguments, data.c_str());
            aot::New<TalvoEngine::GameObject>(System::String::New("Achiever"))->AddComponent<AchievementsScript>();
            for (int frame = 0; frame < 60 && gHeard.size() < 9; ++frame)
            {
                // The loop ends early once nine names are in the map: four from before signing in,
                // the sign-in itself, three from after it and the last load. Sixty frames is the
                // limit, so a missing answer ends in a failed comparison and not in a hang.
                gamekit::LocalPlayer::WaitForHandlers();
                RunPlayerFrame();
            }
            StopPlayerProgram();
            std::ifstream stored(kit / "achievements.txt");
            std::string first;
            std::getline(stored, first);
            std::string heard;
            for (const auto& [what, answer] : gHeard)
                heard += what + "=" + answer + " ";
            std::fprintf(stderr, "%s| stored=%s offMain=%d\n", heard.c_str(), first.substr(0, first.find('\t', 12)).c_str(),
                         gHeardOffTheMainThread);
            std::fflush(nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0),
        "after:achievements=2,wood.first@25,wood.master@100! after:descriptions=2,First burn,Master "
        "after:progress=yes before:achievements=0 before:atOnce=3 before:descriptions=0 before:progress=no "
        "reported:achievements=2,wood.first@50,wood.master@100! signedIn=yes \\| stored=wood.first\t50 offMain=0\n");
    std::filesystem::remove_all(root);
}
} // namespace game_center_player_test
