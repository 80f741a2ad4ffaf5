// The scripts' social platform without the engine: the records the engine hands over become
// the plain social objects, and requests made before authentication are answered at once
// without reaching the engine.
#include <gtest/gtest.h>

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
using LogStub = Stub<"TalvoEngine.DebugLogHandler::Internal_Log(TalvoEngine.LogType,System.String,TalvoEngine.Object)",
                     void(TalvoEngine::LogType, System::String*, TalvoEngine::Object*)>;

class ManagedSocialTest : public ::testing::Test
{
protected:
    void TearDown() override { ResetStubs(); }
};
} // namespace

TEST_F(ManagedSocialTest, RecordsBecomeScoresAndProfilesAsTheEngineSplitsThem)
{
    struct Case
    {
        int32_t low, high;
        int64_t value;
    } cases[] = {
        {5, 256, (int64_t{1} << 40) + 5},
        {-1, 0, 4294967295},       // the low half is unsigned
        {-1, -1, -1},
        {0, -2147483647 - 1, INT64_MIN},
    };
    for (const Case& c : cases)
    {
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
    for (const auto& [flag, isFriend] : std::vector<std::pair<int32_t, bool>>{{1, true}, {0, false}, {2, false}})
    {
        GcUserProfileData data{};
        data.userName = System::String::New("Birch");
        data.userID = System::String::New("G:2");
        data.isFriend = flag;
        social::UserProfile* profile = data.ToUserProfile();
        EXPECT_EQ(isFriend, profile->get_isFriend()) << flag;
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
    LogStub::Set([&](TalvoEngine::LogType, System::String* message, TalvoEngine::Object*) {
        logged.push_back(aot::StringToUTF8(message));
    });
    std::string answers;
    GameCenterPlatform::ReportScore(10, System::String::New("woods"),
                                    aot::MakeDelegate<GameCenterPlatform::ResultCallback>(
                                        [&](bool ok) { answers += ok ? "report:yes " : "report:no "; }));
    GameCenterPlatform::LoadScores(System::String::New("woods"),
                                   aot::MakeDelegate<GameCenterPlatform::ScoresCallback>(
                                       [&](aot::Array<social::Score*>* scores) {
                                           answers += "scores:" + std::to_string(scores != nullptr ? scores->Length() : -1) + " ";
                                       }));
    GameCenterPlatform::LoadUsers(aot::Array<System::String*>::New(2),
                                  aot::MakeDelegate<GameCenterPlatform::UsersCallback>(
                                      [&](aot::Array<social::UserProfile*>* users) {
                                          answers += "users:" + std::to_string(users != nullptr ? users->Length() : -1) + " ";
                                      }));
    social::Leaderboard* board = GameCenterPlatform::CreateLeaderboard();
    GameCenterPlatform::LoadScores(board, aot::MakeDelegate<GameCenterPlatform::ResultCallback>(
                                              [&](bool ok) { answers += ok ? "board:yes" : "board:no"; }));
    EXPECT_EQ("report:no scores:0 users:0 board:no", answers);
    EXPECT_FALSE(GameCenterPlatform::GetLoading(board));
    EXPECT_EQ(0, engineCalls);
    EXPECT_FALSE(logged.empty()) << "each refusal says the player is not authenticated";
}
