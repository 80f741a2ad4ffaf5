// The scripts' social platform without the engine: the records the engine hands over become
// the plain social objects, and requests made before authentication are answered at once
// without reaching the engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "Managed/TalvoEngine/Debug.h"
#include "Managed/TalvoEngine/GameCenter.h"
#include "Managed/TalvoEngine/Social.h"
#include "Managed/TalvoEngine/Texture.h"
#include "Managed/TalvoEngine/Tests/ManagedTestSupport.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"

using namespace ManagedTests;
using TalvoEngine::SocialPlatforms::GameCenter::GameCenterPlatform;
using TalvoEngine::SocialPlatforms::GameCenter::GcAchievementData;
using TalvoEngine::SocialPlatforms::GameCenter::GcAchievementDescriptionData;
using TalvoEngine::SocialPlatforms::GameCenter::GcScoreData;
using TalvoEngine::SocialPlatforms::GameCenter::GcUserProfileData;
namespace social = TalvoEngine::SocialPlatforms::Impl;

namespace
{
using AuthenticatedStub =
    Stub<"TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_Authenticated()", int32_t()>;
using ReportScoreStub = Stub<"TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ReportScore("
                             "System.Int64,System.String)",
                             void(int64_t, System::String*)>;
using LoadScoresStub =
    Stub<"TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadScores(System.String)",
         void(System::String*)>;
using LoadUsersStub =
    Stub<"TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadUsers(System.String[])",
         void(aot::Array<System::String*>*)>;
// The local user's default image is a new texture.
using TextureStub = Stub<"TalvoEngine.Texture2D::Internal_Create(TalvoEngine.Texture2D,System.Int32,System.Int32,"
                         "TalvoEngine.TextureFormat,System.Boolean,System.Boolean,System.IntPtr)",
                         void(TalvoEngine::Texture2D*, int32_t, int32_t, TalvoEngine::TextureFormat, int32_t, int32_t,
                              intptr_t)>;
using AuthenticateStub =
    Stub<"TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_Authenticate()", void()>;
using UserIDStub = Stub<"TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserID()", System::String*()>;
using UserNameStub =
    Stub<"TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserName()", System::String*()>;
using UnderageStub = Stub<"TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_Underage()", int32_t()>;
using UserImageStub =
    Stub<"TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserImage()", TalvoEngine::Texture2D*()>;
using LoadFriendsStub =
    Stub<"TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadFriends()", void()>;
using LoadAchievementsStub =
    Stub<"TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadAchievements()", void()>;
using LoadDescriptionsStub =
    Stub<"TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadAchievementDescriptions()", void()>;
using ReportProgressStub = Stub<"TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ReportProgress("
                                "System.String,System.Double)",
                                void(System::String*, double)>;
using LogStub = Stub<"TalvoEngine.DebugLogHandler::Internal_Log(TalvoEngine.LogType,System.String,TalvoEngine.Object)",
                     void(TalvoEngine::LogType, System::String*, TalvoEngine::Object*)>;

// Shared setup for the cases that drive the platform. The platform keeps its local user, callbacks
// and description cache in static fields, so they outlive a single test; the setup and teardown
// here keep one case's state from reaching the next.
class ManagedSocialTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every case starts from a platform that has made no local user yet.
        GameCenterPlatform::s_LocalUser = nullptr;
        // Needed in every case that makes the local user, because doing so creates a texture, and
        // that goes through this engine call.
        TextureStub::Install();
        // The handler captures the fixture itself, so it must not stay in place after the test
        // object is gone.
        LogStub::Set([this](TalvoEngine::LogType, System::String* message, TalvoEngine::Object*)
                     { m_Logged.push_back(aot::StringToUTF8(message)); });
    }
    void TearDown() override
    {
        ResetStubs();
        GameCenterPlatform::s_LocalUser = nullptr;
        // The delegates in these static fields wrap lambdas that capture locals of a test body by
        // reference. One left behind would write into a finished stack frame if a later test
        // triggered its wrapper.
        GameCenterPlatform::s_AuthenticateCallback = nullptr;
        GameCenterPlatform::s_AchievementsCallback = nullptr;
        GameCenterPlatform::s_DescriptionsCallback = nullptr;
        GameCenterPlatform::s_ProgressCallback = nullptr;
        GameCenterPlatform::s_FriendsCallback = nullptr;
        // The description cache is static too; left filled, it would show up in the next case that
        // triggers the description callback.
        GameCenterPlatform::s_AchievementDescriptions = nullptr;
    }
    // A signed-in player G:1 named Ash.
    static void SignIn()
    {
        // Only the engine's answers change here. No local user is made or refreshed, so a case
        // that already holds one sees the new name and identifier only after the platform
        // refreshes it.
        AuthenticatedStub::Set([] { return 1; });
        UserIDStub::Set([] { return System::String::New("G:1"); });
        UserNameStub::Set([] { return System::String::New("Ash"); });
        UnderageStub::Install();
        UserImageStub::Install();
    }
    // The flags are raw 32-bit integers rather than bools so that cases can pass values such as 5
    // or -1, and the date is in seconds since 1970-01-01.
    static GcAchievementData Record(const char* id, double percent, int32_t completed, int32_t hidden, int32_t date)
    {
        // The braces zero the whole record first, so a field not set below is zero rather than
        // indeterminate.
        GcAchievementData data{};
        data.m_Identifier = System::String::New(id);
        data.m_PercentCompleted = percent;
        data.m_Completed = completed;
        data.m_Hidden = hidden;
        data.m_LastReportedDate = date;
        return data;
    }
    // Writes each achievement as identifier, colon, whole percent, "c" if completed, "h" if
    // hidden, "@" and seconds since 1970, then a space. An empty array therefore gives an empty
    // string, which stays distinct from the "null" of a null array.
    static std::string Text(aot::Array<social::Achievement*>* achievements)
    {
        if (achievements == nullptr)
            return "null";
        std::string text;
        for (int32_t i = 0; i < achievements->Length(); ++i)
        {
            social::Achievement* a = (*achievements)[i];
            // The cast cuts the percentage toward zero, so 12.5 prints as 12. The date goes back
            // from ticks to seconds: subtract the ticks of 1970-01-01, then divide by 10000000,
            // since a tick is 100 nanoseconds. For 86400 seconds the tick difference is
            // 864000000000, which divides back to 86400.
            text += aot::StringToUTF8(a->get_id()) + ":" + std::to_string(static_cast<int>(a->get_percentCompleted())) +
                    (a->get_completed() ? "c" : "") + (a->get_hidden() ? "h" : "") + "@" +
                    std::to_string((a->get_lastReportedDate().get_Ticks() - 621355968000000000) / 10000000) + " ";
        }
        return text;
    }

    // Log messages in the order they were raised. Cases that count the messages of one step clear
    // this list just before that step.
    std::vector<std::string> m_Logged;
};
} // namespace

// A score crosses as two signed 32-bit halves that have to be joined into one 64-bit value, and
// dates cross as seconds that have to become ticks.
TEST_F(ManagedSocialTest, RecordsBecomeScoresAndProfilesAsTheEngineSplitsThem)
{
    struct Case
    {
        // Both halves are signed, so the low one must be widened without its sign. With low -1 and
        // high 0 the bits are 0xFFFFFFFF, giving 4294967295; sign extension would give -1 instead.
        int32_t low, high;
        // With low 5 and high 256 the value is 256 * 2^32 + 5, which is 2^40 + 5. The last case
        // puts only the top bit in the high half, which lands on bit 63 and gives INT64_MIN.
        int64_t value;
    } cases[] = {
        {5, 256, (int64_t{1} << 40) + 5},
        {-1, 0, 4294967295},       // the low half is unsigned
        {-1, -1, -1},
        {0, -2147483647 - 1, INT64_MIN},
    };
    for (const Case& c : cases)
    {
        // Adds the expected value to a failure message, since the expectations below read the same
        // for each case.
        SCOPED_TRACE(c.value);
        GcScoreData data{};
        data.m_Category = System::String::New("woods");
        data.m_ValueLow = c.low;
        data.m_ValueHigh = c.high;
        data.m_Date = 86400;
        data.m_PlayerID = System::String::New("G:7");
        data.m_Rank = 3;
        social::Score* score = data.ToScore();
        EXPECT_EQ(c.value, score->get_value());
        EXPECT_EQ(3, score->get_rank());
        // 1970-01-02 00:00:00 in ticks since 0001-01-01.
        EXPECT_EQ(621355968000000000 + 86400 * int64_t{10000000}, score->get_date().get_Ticks());
    }
    // Only 1 marks a friend; 2 reads as false. This differs from the achievement flags, where a
    // value such as 5 or -1 counts as true, so the two conversions can't share one rule.
    for (const auto& [flag, isFriend] : std::vector<std::pair<int32_t, bool>>{{1, true}, {0, false}, {2, false}})
    {
        GcUserProfileData data{};
        data.userName = System::String::New("Birch");
        data.userID = System::String::New("G:2");
        data.isFriend = flag;
        social::UserProfile* profile = data.ToUserProfile();
        EXPECT_EQ(isFriend, profile->get_isFriend()) << flag;
        // Nothing here sets a state, and the profile reports 3 whether or not the player is a
        // friend.
        EXPECT_EQ(3, profile->get_state());
    }
}

TEST_F(ManagedSocialTest, RequestsBeforeAuthenticationAnswerAtOnceAndNeverReachTheEngine)
{
    AuthenticatedStub::Set([] { return 0; });
    TextureStub::Install();
    int engineCalls = 0;
    ReportScoreStub::Set([&](int64_t, System::String*) { ++engineCalls; });
    LoadScoresStub::Set([&](System::String*) { ++engineCalls; });
    LoadUsersStub::Set([&](aot::Array<System::String*>*) { ++engineCalls; });
    std::vector<std::string> logged;
    // This case collects messages in its own list, so m_Logged is not the one to check here.
    LogStub::Set([&](TalvoEngine::LogType, System::String* message, TalvoEngine::Object*) {
        logged.push_back(aot::StringToUTF8(message));
    });
    // The callbacks append to one string, so a single comparison checks what each heard, that each
    // was called exactly once, and the order of the answers.
    std::string answers;
    GameCenterPlatform::ReportScore(10, System::String::New("woods"),
                                    aot::MakeDelegate<GameCenterPlatform::ResultCallback>(
                                        [&](bool ok) { answers += ok ? "report:yes " : "report:no "; }));
    GameCenterPlatform::LoadScores(System::String::New("woods"),
                                   aot::MakeDelegate<GameCenterPlatform::ScoresCallback>(
                                       [&](aot::Array<social::Score*>* scores) {
                                           // A null array would print as -1, so "scores:0" shows
                                           // that the callback got a real, empty array it can loop
                                           // over without a null check.
                                           answers += "scores:" + std::to_string(scores != nullptr ? scores->Length() : -1) + " ";
                                       }));
    // Two identifiers are asked for and the answer still has no users, so the refused result does
    // not take its length from the request.
    GameCenterPlatform::LoadUsers(aot::Array<System::String*>::New(2),
                                  aot::MakeDelegate<GameCenterPlatform::UsersCallback>(
                                      [&](aot::Array<social::UserProfile*>* users) {
                                          answers += "users:" + std::to_string(users != nullptr ? users->Length() : -1) + " ";
                                      }));
    social::Leaderboard* board = GameCenterPlatform::CreateLeaderboard();
    GameCenterPlatform::LoadScores(board, aot::MakeDelegate<GameCenterPlatform::ResultCallback>(
                                              [&](bool ok) { answers += ok ? "board:yes" : "board:no"; }));
    // No callback wrapper is called in between, so the answers can only have come from inside the
    // requests themselves.
    EXPECT_EQ("report:no scores:0 users:0 board:no", answers);
    // A refused load must not leave the board marked as loading, because no engine answer will
    // come to end it.
    EXPECT_FALSE(GameCenterPlatform::GetLoading(board));
    EXPECT_EQ(0, engineCalls);
    EXPECT_FALSE(logged.empty()) << "each refusal says the player is not authenticated";
}

// Checks the conversion of single records first, then the whole path from request through engine
// answer to callback, using the same three records.
TEST_F(ManagedSocialTest, AchievementRecordsBecomeAchievementsInTheirOrder)
{
    struct Case
    {
        GcAchievementData record;
        const char* expected;
    };
    // The last date, 2147483647, is the largest a 32-bit signed integer holds. Its conversion to
    // ticks has to be done in 64 bits, or the multiplication by 10000000 overflows.
    const Case cases[] = {
        {Record("first", 100.0, 1, 0, 0), "first:100c@0 "}, // 1970-01-01 00:00:00
        {Record("secret", 12.5, 0, 5, 86400), "secret:12h@86400 "}, // any non-zero flag is true
        {Record("late", 50.0, -1, -1, 2147483647), "late:50ch@2147483647 "},
    };
    for (const Case& c : cases)
    {
        // The cases are const, so the conversion runs on a copy.
        GcAchievementData record = c.record;
        // An array of one lets the same text function serve single records here and the full
        // answer further down.
        aot::Array<social::Achievement*>* one = aot::Array<social::Achievement*>::New(1);
        (*one)[0] = record.ToAchievement();
        EXPECT_EQ(c.expected, Text(one));
    }

    // The engine hands every record over; the callback hears a new array, in order.
    SignIn();
    int loads = 0;
    LoadAchievementsStub::Set([&] { ++loads; });
    std::vector<std::string> heard;
    GameCenterPlatform::LoadAchievements(aot::MakeDelegate<GameCenterPlatform::AchievementsCallback>(
        [&](aot::Array<social::Achievement*>* achievements) { heard.push_back(Text(achievements)); }));
    // The request only starts the load. The callback hears nothing until the case plays the
    // engine's part and calls the wrapper with records.
    EXPECT_EQ(1, loads);
    aot::Array<GcAchievementData>* records = aot::Array<GcAchievementData>::New(3);
    for (int32_t i = 0; i < 3; ++i)
        (*records)[i] = cases[i].record;
    GameCenterPlatform::AchievementCallbackWrapper(records);
    // No records: the callback hears an empty array after the fixed message. The callback
    // stays for later answers.
    m_Logged.clear();
    GameCenterPlatform::AchievementCallbackWrapper(aot::Array<GcAchievementData>::New(0));
    // The list was cleared just before, so the one message belongs to the empty answer and not to
    // the full one.
    EXPECT_EQ(1u, m_Logged.size());
    // A null answer is treated like an empty one: the callback hears an empty array, which prints
    // as "" and not as "null".
    GameCenterPlatform::AchievementCallbackWrapper(nullptr);
    // One request and three answers heard: this is what shows that the callback stays registered
    // after use.
    EXPECT_EQ((std::vector<std::string>{"first:100c@0 secret:12h@86400 late:50ch@2147483647 ", "", ""}), heard);
}

// Covers both sorts of request: those the platform refuses itself, and the friends request, which
// it passes on for the engine to answer.
TEST_F(ManagedSocialTest, WithoutASignedInPlayerAchievementRequestsAnswerEmptyOrFalseAtOnce)
{
    AuthenticatedStub::Set([] { return 0; });
    LoadAchievementsStub::Set();
    LoadDescriptionsStub::Set();
    ReportProgressStub::Set();
    LoadFriendsStub::Set();
    std::string answers;
    GameCenterPlatform::LoadAchievements(aot::MakeDelegate<GameCenterPlatform::AchievementsCallback>(
        [&](aot::Array<social::Achievement*>* a) { answers += "achievements:" + std::to_string(a != nullptr ? a->Length() : -1) + " "; }));
    GameCenterPlatform::LoadAchievementDescriptions(aot::MakeDelegate<GameCenterPlatform::AchievementDescriptionsCallback>(
        [&](aot::Array<social::AchievementDescription*>* d) { answers += "descriptions:" + std::to_string(d != nullptr ? d->Length() : -1) + " "; }));
    GameCenterPlatform::ReportProgress(System::String::New("first"), 50.0,
                                       aot::MakeDelegate<GameCenterPlatform::ResultCallback>(
                                           [&](bool ok) { answers += ok ? "progress:yes" : "progress:no"; }));
    // A null callback is allowed.
    GameCenterPlatform::LoadAchievements(nullptr);
    GameCenterPlatform::ReportProgress(System::String::New("first"), 50.0, nullptr);
    EXPECT_EQ("achievements:0 descriptions:0 progress:no", answers);
    // Call counts can't be negative, so a sum of zero means that none of the three requests
    // reached the engine.
    EXPECT_EQ(0, LoadAchievementsStub::Calls() + LoadDescriptionsStub::Calls() + ReportProgressStub::Calls());
    // Three requests with a callback and two without make five, so the message is logged even when
    // there is nobody to answer.
    EXPECT_EQ(5u, m_Logged.size()) << "each refusal says the player is not authenticated";
    // Friends go to the engine, which refuses them itself.
    GameCenterPlatform::LoadFriends(GameCenterPlatform::get_localUser(),
                                    aot::MakeDelegate<GameCenterPlatform::ResultCallback>(
                                        [&](bool ok) { answers += ok ? " friends:yes" : " friends:no"; }));
    EXPECT_EQ(1, LoadFriendsStub::Calls());
    // The friends answer arrives only through this wrapper, and 0 becomes false.
    GameCenterPlatform::FriendsCallbackWrapper(0);
    EXPECT_EQ("achievements:0 descriptions:0 progress:no friends:no", answers);
}

// Follows one sign-in from request to answer. Order matters: the user object is fetched first, the
// engine's answers change next, and only then does the wrapper run.
TEST_F(ManagedSocialTest, AuthenticationRefreshesTheLocalUserAndAnswersOnce)
{
    AuthenticatedStub::Set([] { return 0; });
    AuthenticateStub::Set();
    int answers = 0;
    bool last = false;
    // The pointer is taken before sign-in and read again afterwards, so the refresh has to update
    // this same object; replacing it would leave scripts holding stale data.
    social::LocalUser* user = GameCenterPlatform::get_localUser();
    GameCenterPlatform::Authenticate(user, aot::MakeDelegate<GameCenterPlatform::ResultCallback>([&](bool ok) {
        ++answers;
        last = ok;
    }));
    EXPECT_EQ(1, AuthenticateStub::Calls());
    // The engine's answers must change before the wrapper runs, because the refresh reads them at
    // that point.
    SignIn();
    GameCenterPlatform::AuthenticateCallbackWrapper(1);
    // The local user was refreshed before the callback heard the answer.
    EXPECT_TRUE(user->get_authenticated());
    EXPECT_EQ("Ash", aot::StringToUTF8(user->get_userName()));
    EXPECT_EQ("G:1", aot::StringToUTF8(user->get_id()));
    EXPECT_EQ(1, answers);
    EXPECT_TRUE(last);
    // The authentication callback is the one cleared after use.
    GameCenterPlatform::AuthenticateCallbackWrapper(1);
    // The second success finds no callback, so the count stays at 1 instead of reaching 2.
    EXPECT_EQ(1, answers);

    // A new local user whose identifier is still the default is refreshed once by the getter.
    GameCenterPlatform::s_LocalUser = nullptr;
    // Setting the stub again starts its count afresh; the refresh above has already asked for the
    // identifier.
    UserIDStub::Set([] { return System::String::New("G:1"); });
    GameCenterPlatform::get_localUser();
    GameCenterPlatform::get_localUser();
    // The first getter call makes the user and fetches "G:1". The second finds an identifier that
    // is no longer the default and does not ask the engine again.
    EXPECT_EQ(1, UserIDStub::Calls());
}

// Descriptions arrive in steps rather than as one array: size the cache, fill it by index, then
// trigger the callback. Both callbacks here are used for more than one answer.
TEST_F(ManagedSocialTest, DescriptionsAndProgressReachTheirCallbacksWhichStay)
{
    SignIn();
    LoadDescriptionsStub::Set();
    ReportProgressStub::Set();
    std::vector<std::string> descriptions;
    GameCenterPlatform::LoadAchievementDescriptions(aot::MakeDelegate<GameCenterPlatform::AchievementDescriptionsCallback>(
        [&](aot::Array<social::AchievementDescription*>* d)
        {
            std::string text;
            for (int32_t i = 0; d != nullptr && i < d->Length(); ++i)
                text += aot::StringToUTF8((*d)[i]->get_id()) + "/" + std::to_string((*d)[i]->get_points()) +
                        ((*d)[i]->get_hidden() ? "h " : " ");
            descriptions.push_back(text);
        }));
    EXPECT_EQ(1, LoadDescriptionsStub::Calls());
    // Sizes the cache for two entries and has to come before the entries are stored, since they
    // are written by index.
    GameCenterPlatform::ClearAchievementDescriptions(2);
    for (int32_t i = 0; i < 2; ++i)
    {
        GcAchievementDescriptionData data{};
        data.m_Identifier = System::String::New(i == 0 ? "first" : "secret");
        // The loop index doubles as the flag, so the first entry is visible and the second hidden;
        // the points come out as 10 and 20.
        data.m_Hidden = i;
        data.m_Points = 10 * (i + 1);
        GameCenterPlatform::SetAchievementDescription(data, i);
    }
    GameCenterPlatform::TriggerAchievementDescriptionCallback();
    // An error clears the cache: the callback hears it empty, after the fixed message.
    m_Logged.clear();
    GameCenterPlatform::ClearAchievementDescriptions(0);
    GameCenterPlatform::TriggerAchievementDescriptionCallback();
    EXPECT_EQ(1u, m_Logged.size());
    // The second, empty entry comes from the same registered callback, with no new load request in
    // between.
    EXPECT_EQ((std::vector<std::string>{"first/10 secret/20h ", ""}), descriptions);

    std::string progress;
    GameCenterPlatform::ReportProgress(System::String::New("first"), 75.0,
                                       aot::MakeDelegate<GameCenterPlatform::ResultCallback>(
                                           [&](bool ok) { progress += ok ? "y" : "n"; }));
    EXPECT_EQ(1, ReportProgressStub::Calls());
    // The stub sends no answer by itself, so the case gives three for one report; the callback
    // stays and hears them all.
    GameCenterPlatform::ProgressCallbackWrapper(1);
    GameCenterPlatform::ProgressCallbackWrapper(0);
    GameCenterPlatform::ProgressCallbackWrapper(2); // only 1 is success
    EXPECT_EQ("ynn", progress);
}

namespace
{
using LeaderboardLoadStub = Stub<TalvoEngine::SocialPlatforms::GameCenter::GameCenterPlatformCalls::Leaderboard_LoadScores,
                                 void(TalvoEngine::SocialPlatforms::GameCenter::GcLeaderboard*, System::String*, int32_t,
                                      int32_t, int32_t, int32_t)>;
using LeaderboardDisposeStub = Stub<TalvoEngine::SocialPlatforms::GameCenter::GameCenterPlatformCalls::Leaderboard_Dispose,
                                    void(TalvoEngine::SocialPlatforms::GameCenter::GcLeaderboard*)>;
} // namespace

// Gathers the platform's handling of null and empty state: a null board, lists not yet filled, and
// a loader with no engine handle.
TEST_F(ManagedSocialTest, ANullBoardRaisesTheListsStartEmptyAndEveryBoardIsDisposed)
{
    // The player has to be signed in here, because otherwise the request is refused before the
    // board is ever touched and nothing is raised.
    SignIn();
    LeaderboardLoadStub::Set();
    // As any member access on null does, a null board raises once the player is signed in.
    EXPECT_EQ(RaisedClass([] {
                  // The cast picks the overload that takes a board; a bare null would fit the one
                  // that takes a category string as well.
                  GameCenterPlatform::LoadScores(static_cast<social::Leaderboard*>(nullptr),
                                                 aot::MakeDelegate<GameCenterPlatform::ResultCallback>([](bool) {}));
              }),
              "System.NullReferenceException");
    // The exception comes before the engine call, so no load is started for a board that doesn't
    // exist.
    EXPECT_EQ(0, LeaderboardLoadStub::Calls());
    social::Leaderboard* board = GameCenterPlatform::CreateLeaderboard();
    GameCenterPlatform::LoadScores(board, aot::MakeDelegate<GameCenterPlatform::ResultCallback>([](bool) {}));
    EXPECT_EQ(1, LeaderboardLoadStub::Calls());

    // The lists the class keeps are empty before the engine fills them, never null.
    GameCenterPlatform::s_Friends = nullptr;
    GameCenterPlatform::s_AchievementDescriptions = nullptr;
    // An assertion that stops the test, because the next line calls through the returned pointer.
    ASSERT_NE(GameCenterPlatform::get_friends(), nullptr);
    EXPECT_EQ(0, GameCenterPlatform::get_friends()->Length());
    ASSERT_NE(GameCenterPlatform::get_achievementDescriptions(), nullptr);
    EXPECT_EQ(0, GameCenterPlatform::get_achievementDescriptions()->Length());
    // So a description answer before any load reaches its callback, empty.
    GameCenterPlatform::s_AchievementDescriptions = nullptr;
    // The starting -1 means the callback was never called and -2 that it got a null array, so 0
    // can only mean an empty one.
    int heard = -1;
    // The field is set directly because a load request would defeat the point: the trigger has to
    // work with no load made before it.
    GameCenterPlatform::s_DescriptionsCallback = aot::MakeDelegate<GameCenterPlatform::AchievementDescriptionsCallback>(
        [&](aot::Array<social::AchievementDescription*>* d) { heard = d != nullptr ? d->Length() : -2; });
    GameCenterPlatform::TriggerAchievementDescriptionCallback();
    EXPECT_EQ(0, heard);

    // The finalizer always hands the board to the engine's release, with or without a handle.
    LeaderboardDisposeStub::Set();
    auto* loader = aot::New<TalvoEngine::SocialPlatforms::GameCenter::GcLeaderboard>(board);
    // Called by hand rather than left to the collector, so that the moment of release is certain.
    // Here the handle has not been set; the second call below has a non-zero one, and both must
    // reach the engine.
    loader->Finalize();
    loader->m_InternalLeaderboard = 5;
    loader->Finalize();
    EXPECT_EQ(2, LeaderboardDisposeStub::Calls());
}

// The local zone is process-wide state, so the test sets it, makes the score and puts it back
// before checking anything.
TEST(ManagedScoreTest, ANewScoreIsStampedInLocalTime)
{
    // A zone twelve hours east of UTC (TZ's sign is west-positive), whatever the machine's.
    const char* saved = std::getenv("TZ");
    // Copied because the pointer from getenv may no longer be valid once setenv has changed the
    // variable.
    const std::string previous = saved != nullptr ? saved : "";
    setenv("TZ", "TEST-12", 1);
    // Makes the C library read the changed variable; the same call is needed again after the old
    // value is restored.
    tzset();
    const int64_t utcSeconds = static_cast<int64_t>(std::time(nullptr));
    social::Score* score = aot::New<social::Score>(System::String::New("woods"), int64_t{5});
    // Reads the local clock time as if it were UTC seconds, so subtracting the real UTC seconds
    // leaves just the zone's offset.
    const int64_t stamped = (score->get_date().get_Ticks() - 621355968000000000) / 10000000;
    if (saved != nullptr)
        setenv("TZ", previous.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    // Twelve hours are 43200 seconds. The 5 seconds of slack cover the time that passes between
    // reading the clock and making the score.
    EXPECT_NEAR(static_cast<double>(stamped - utcSeconds), 12.0 * 3600.0, 5.0);
    EXPECT_EQ(2, score->get_date().get_Kind()) << "a local date";
}

// The text is month, day, four-digit year and 24-hour time, with zeros filling each field to its
// full width.
TEST(ManagedSocialTextsTest, DatesReadAsMonthDayYearAcrossLeapDaysCenturiesAndTheTicksRange)
{
    struct Case
    {
        int year, month, day, hour, minute, second;
        const char* text;
    };
    // The year 2000 divides by 400 and has a 29 February, while 2100 does not and goes from 28
    // February straight to 1 March. The first and last cases are the first and last whole seconds
    // a DateTime can hold.
    const Case cases[] = {
        {1, 1, 1, 0, 0, 0, "01/01/0001 00:00:00"},      {1969, 12, 31, 23, 59, 59, "12/31/1969 23:59:59"},
        {1970, 1, 1, 0, 0, 0, "01/01/1970 00:00:00"},   {2000, 2, 29, 12, 30, 5, "02/29/2000 12:30:05"},
        {2100, 3, 1, 0, 0, 1, "03/01/2100 00:00:01"},   {2026, 12, 31, 23, 0, 0, "12/31/2026 23:00:00"},
        {9999, 12, 31, 23, 59, 59, "12/31/9999 23:59:59"},
    };
    for (const Case& c : cases)
    {
        const System::DateTime date(c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(c.text, aot::StringToUTF8(social::SocialTexts::DateText(date))) << c.text;
    }
}
