/*
 * Connects scripts to Game Center through the engine's internal calls, whose answers come back
 * later. A request stores its callback in a static slot and starts the call; a wrapper method
 * later converts the engine's result and invokes that slot. Friends, users and achievement
 * descriptions arrive in steps: a Clear method sizes the array, Set methods fill it by index, and
 * a Trigger method hands it to the callback. Scores for a Leaderboard object go through a
 * GcLeaderboard, which passes the engine's results on to that board. The Gc records hold raw
 * engine data and turn themselves into the Impl types that scripts see.
 */
#include "Managed/TalvoEngine/GameCenter.h"

#include "Managed/TalvoEngine/Debug.h"

namespace TalvoEngine
{
namespace SocialPlatforms
{
namespace GameCenter
{
// There is one slot for each kind of request, not for each request. If a second request of a kind
// starts before the first is answered, the newer callback receives whatever answers follow.
GameCenterPlatform::ResultCallback* GameCenterPlatform::s_AuthenticateCallback = nullptr;
// Answered from two places: FriendsCallbackWrapper for a refusal, TriggerFriendsCallbackWrapper
// once a list has been delivered.
GameCenterPlatform::ResultCallback* GameCenterPlatform::s_FriendsCallback = nullptr;
GameCenterPlatform::AchievementsCallback* GameCenterPlatform::s_AchievementsCallback = nullptr;
GameCenterPlatform::ResultCallback* GameCenterPlatform::s_ProgressCallback = nullptr;
GameCenterPlatform::ResultCallback* GameCenterPlatform::s_ResetCallback = nullptr;
GameCenterPlatform::AchievementDescriptionsCallback* GameCenterPlatform::s_DescriptionsCallback = nullptr;
GameCenterPlatform::UsersCallback* GameCenterPlatform::s_UsersCallback = nullptr;
GameCenterPlatform::ResultCallback* GameCenterPlatform::s_ScoreCallback = nullptr;
GameCenterPlatform::ScoresCallback* GameCenterPlatform::s_ScoreLoaderCallback = nullptr;
GameCenterPlatform::ResultCallback* GameCenterPlatform::s_LeaderboardCallback = nullptr;
// One object for the whole run. It is refreshed in place, so a script that holds on to it sees the
// new values after signing in.
Impl::LocalUser* GameCenterPlatform::s_LocalUser = nullptr;
// This array and the next two are filled entry by entry by the engine and then passed to scripts
// as they are, without a copy.
aot::Array<Impl::UserProfile*>* GameCenterPlatform::s_Friends = nullptr;
aot::Array<Impl::UserProfile*>* GameCenterPlatform::s_Users = nullptr;
aot::Array<Impl::AchievementDescription*>* GameCenterPlatform::s_AchievementDescriptions = nullptr;
// Holds the loaders made by LoadScores, which GetLoading searches for a given board.
aot::Array<GcLeaderboard*>* GameCenterPlatform::s_Leaderboards = nullptr;

void GameCenterPlatform::MakeEmptyLists()
{
    // Only null fields are filled, so calling this at the start of a method never discards loaded
    // data. With a zero-length array in place, later code can take Length, and a range check turns
    // down every index.
    if (s_Friends == nullptr)
        s_Friends = aot::Array<Impl::UserProfile*>::New(0);
    if (s_Users == nullptr)
        s_Users = aot::Array<Impl::UserProfile*>::New(0);
    if (s_AchievementDescriptions == nullptr)
        s_AchievementDescriptions = aot::Array<Impl::AchievementDescription*>::New(0);
    if (s_Leaderboards == nullptr)
        s_Leaderboards = aot::Array<GcLeaderboard*>::New(0);
}

namespace
{
// A pending callback stays until the next request of its kind replaces it.
void Answer(GameCenterPlatform::ResultCallback* callback, bool result)
{
    // Scripts may pass no callback, in which case the result is dropped.
    if (callback != nullptr)
        callback->Invoke(result);
}

template <class Element>
aot::Array<Element*>* EmptyArray()
{
    return aot::Array<Element*>::New(0);
}
} // namespace

void GameCenterPlatform::Authenticate(Impl::LocalUser*, ResultCallback* callback)
{
    // The user argument is ignored, as there is only one local user. The slot is set before the
    // engine is called, so an answer that arrives during the call already finds its callback; the
    // other requests keep the same order.
    s_AuthenticateCallback = callback;
    AOT_ICALL(void (*)(), GameCenterPlatformCalls::Internal_Authenticate)();
}

bool GameCenterPlatform::get_authenticated()
{
    // Asks the engine on each call. The flag in the LocalUser object is a copy, taken by
    // PopulateLocalUser.
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(), GameCenterPlatformCalls::Internal_Authenticated)());
}

System::String* GameCenterPlatform::get_userName()
{
    return AOT_ICALL(System::String* (*)(), GameCenterPlatformCalls::Internal_UserName)();
}

System::String* GameCenterPlatform::get_userID()
{
    return AOT_ICALL(System::String* (*)(), GameCenterPlatformCalls::Internal_UserID)();
}

bool GameCenterPlatform::get_underage()
{
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(), GameCenterPlatformCalls::Internal_Underage)());
}

Texture2D* GameCenterPlatform::get_image()
{
    return AOT_ICALL(Texture2D* (*)(), GameCenterPlatformCalls::Internal_UserImage)();
}

void GameCenterPlatform::ShowAchievementsUI()
{
    AOT_ICALL(void (*)(), GameCenterPlatformCalls::Internal_ShowAchievementsUI)();
}

void GameCenterPlatform::ShowLeaderboardUI()
{
    AOT_ICALL(void (*)(), GameCenterPlatformCalls::Internal_ShowLeaderboardUI)();
}

void GameCenterPlatform::ShowLeaderboardUI(System::String* leaderboardID, int32_t timeScope)
{
    // A separate internal call from the overload without arguments; the time scope is passed as a
    // plain number.
    AOT_ICALL(void (*)(System::String*, int32_t), GameCenterPlatformCalls::Internal_ShowSpecificLeaderboardUI)(
        leaderboardID, timeScope);
}

// The engine itself refuses friends to a player who is not signed in.
void GameCenterPlatform::LoadFriends(Impl::LocalUser*, ResultCallback* callback)
{
    // Stored without checking the sign-in, since the engine's refusal is delivered through this
    // same slot.
    s_FriendsCallback = callback;
    AOT_ICALL(void (*)(), GameCenterPlatformCalls::Internal_LoadFriends)();
}

void GameCenterPlatform::LoadAchievements(AchievementsCallback* callback)
{
    // When nobody is signed in, the callback runs before this method returns and gets an empty
    // array, never null. The slot is left alone, so an earlier request that is still waiting keeps
    // its callback.
    if (!VerifyAuthentication())
    {
        if (callback != nullptr)
            callback->Invoke(EmptyArray<Impl::Achievement>());
        return;
    }
    s_AchievementsCallback = callback;
    AOT_ICALL(void (*)(), GameCenterPlatformCalls::Internal_LoadAchievements)();
}

void GameCenterPlatform::ReportProgress(System::String* identifier, double progress, ResultCallback* callback)
{
    if (!VerifyAuthentication())
    {
        // Refused on the spot: the caller hears false and the engine is not asked.
        Answer(callback, false);
        return;
    }
    s_ProgressCallback = callback;
    AOT_ICALL(void (*)(System::String*, double), GameCenterPlatformCalls::Internal_ReportProgress)(identifier, progress);
}

void GameCenterPlatform::ResetAllAchievements(ResultCallback* callback)
{
    // Sent to the engine without a sign-in check; the outcome comes back through
    // TriggerResetAchievementCallback.
    s_ResetCallback = callback;
    AOT_ICALL(void (*)(), GameCenterPlatformCalls::Internal_ResetAllAchievements)();
}

void GameCenterPlatform::ShowDefaultAchievementCompletionBanner(bool value)
{
    AOT_ICALL(void (*)(icall::Bool), GameCenterPlatformCalls::Internal_ShowDefaultAchievementBanner)(icall::ToNative(value));
}

void GameCenterPlatform::LoadAchievementDescriptions(AchievementDescriptionsCallback* callback)
{
    if (!VerifyAuthentication())
    {
        // Hands out a fresh empty array and not s_AchievementDescriptions, which may still hold
        // entries from an earlier load.
        if (callback != nullptr)
            callback->Invoke(EmptyArray<Impl::AchievementDescription>());
        return;
    }
    s_DescriptionsCallback = callback;
    AOT_ICALL(void (*)(), GameCenterPlatformCalls::Internal_LoadAchievementDescriptions)();
}

void GameCenterPlatform::AchievementCallbackWrapper(aot::Array<GcAchievementData>* achievements)
{
    // Checked first, so that nothing is converted or logged when no one waits for the result.
    if (s_AchievementsCallback == nullptr)
        return;
    // A null array from the engine counts as empty, so the script receives an array of length 0 in
    // both cases.
    const int32_t count = achievements != nullptr ? achievements->Length() : 0;
    if (count == 0)
        Debug::Log(AOT_STRING("No achievements returned"));
    aot::Array<Impl::Achievement*>* converted = aot::Array<Impl::Achievement*>::New(count);
    for (int32_t i = 0; i < count; ++i)
        (*converted)[i] = (*achievements)[i].ToAchievement();
    // The array is new for each answer, so scripts may keep it; the slot stays set.
    s_AchievementsCallback->Invoke(converted);
}

void GameCenterPlatform::ProgressCallbackWrapper(int32_t result)
{
    // Only 1 means success; any other number is reported as false.
    Answer(s_ProgressCallback, result == 1);
}

void GameCenterPlatform::TriggerResetAchievementCallback(int32_t result)
{
    Answer(s_ResetCallback, result == 1);
}

void GameCenterPlatform::ClearAchievementDescriptions(int32_t count)
{
    MakeEmptyLists();
    // First step of a delivery. An array of the right length is kept with its entries, which are
    // then overwritten index by index; going from 5 to 3 makes a new array of 3 nulls.
    if (s_AchievementDescriptions == nullptr || s_AchievementDescriptions->Length() != count)
        s_AchievementDescriptions = aot::Array<Impl::AchievementDescription*>::New(count);
}

void GameCenterPlatform::TriggerAchievementDescriptionCallback()
{
    MakeEmptyLists();
    // Last step of a delivery: by now the engine has to have set the entries, because the script
    // gets the array as it stands.
    if (s_DescriptionsCallback == nullptr || s_AchievementDescriptions == nullptr)
        return;
    if (s_AchievementDescriptions->Length() == 0)
        Debug::Log(AOT_STRING("No achievement descriptions returned"));
    s_DescriptionsCallback->Invoke(s_AchievementDescriptions);
}

// The only callback cleared once it answered.
void GameCenterPlatform::AuthenticateCallbackWrapper(int32_t result)
{
    // Comes before the callback, so a script that reads the local user there sees the new state.
    // It also runs when no callback is waiting, which keeps the user current after every answer.
    PopulateLocalUser();
    if (s_AuthenticateCallback == nullptr)
        return;
    ResultCallback* callback = s_AuthenticateCallback;
    // Emptied before the call, not after: the callback may itself start Authenticate, and clearing
    // afterwards would wipe out the slot it has just set.
    s_AuthenticateCallback = nullptr;
    callback->Invoke(result == 1);
}

// The engine's immediate refusal of friends to a player who is not signed in.
void GameCenterPlatform::FriendsCallbackWrapper(int32_t result)
{
    Answer(s_FriendsCallback, result == 1);
}

void GameCenterPlatform::ClearFriends(int32_t count)
{
    // Begins a delivery of friends. SetFriends and SetFriendImage then fill the slots, and
    // TriggerFriendsCallbackWrapper ends it.
    MakeEmptyLists();
    if (s_Friends == nullptr || s_Friends->Length() != count)
        s_Friends = aot::Array<Impl::UserProfile*>::New(count);
}

void GameCenterPlatform::TriggerFriendsCallbackWrapper(int32_t result)
{
    MakeEmptyLists();
    // The list is attached to the local user before the callback runs, so the script can read its
    // friends from there. This happens whatever the result says; only the flag given to the
    // callback differs.
    if (s_Friends != nullptr)
        get_localUser()->SetFriends(s_Friends);
    Answer(s_FriendsCallback, result == 1);
}

// ---- The local user, users and friends ----------------------------------------------------------

Impl::LocalUser* GameCenterPlatform::get_localUser()
{
    // Made on first use, so callers never get null.
    if (s_LocalUser == nullptr)
        s_LocalUser = aot::New<Impl::LocalUser>();
    System::String* id = s_LocalUser->get_id();
    // The default ID marks a user that has not been filled in yet. If the engine reports a
    // signed-in player by then, the data is fetched now; once a real ID is stored, later calls
    // skip this step.
    if (get_authenticated() && id != nullptr && id->EqualsString(Impl::SocialTexts::DefaultUserID()))
        PopulateLocalUser();
    return s_LocalUser;
}

void GameCenterPlatform::PopulateLocalUser()
{
    // Creates the object itself instead of calling get_localUser, which calls back into this
    // method.
    if (s_LocalUser == nullptr)
        s_LocalUser = aot::New<Impl::LocalUser>();
    // All five values are read from the engine and overwrite the old ones, so a player who has
    // signed out is recorded as not authenticated as well.
    s_LocalUser->SetAuthenticated(get_authenticated());
    s_LocalUser->SetUserName(get_userName());
    s_LocalUser->SetUserID(get_userID());
    s_LocalUser->SetUnderage(get_underage());
    s_LocalUser->SetImage(get_image());
}

bool GameCenterPlatform::VerifyAuthentication()
{
    // Goes through get_localUser and so may first fill in a user that still has the default ID.
    // The flag tested is the one stored in that user.
    if (get_localUser()->get_authenticated())
        return true;
    Debug::Log(AOT_STRING("Not authenticated to Game Center: authenticate the local user first."));
    return false;
}

void GameCenterPlatform::LoadUsers(aot::Array<System::String*>* userIDs, UsersCallback* callback)
{
    // As with the other loads, a refused request answers at once with an empty array and leaves
    // the slot as it was.
    if (!VerifyAuthentication())
    {
        if (callback != nullptr)
            callback->Invoke(aot::Array<Impl::UserProfile*>::New(0));
        return;
    }
    s_UsersCallback = callback;
    AOT_ICALL(void (*)(aot::Array<System::String*>*), GameCenterPlatformCalls::Internal_LoadUsers)(userIDs);
}

void GameCenterPlatform::ClearUsers(int32_t size)
{
    // Sizes the array that SetUser and SetUserImage fill and TriggerUsersCallbackWrapper delivers.
    MakeEmptyLists();
    if (s_Users == nullptr || s_Users->Length() != size)
        s_Users = aot::Array<Impl::UserProfile*>::New(size);
}

namespace
{
void StoreSocialProfile(aot::Array<Impl::UserProfile*>* list, GcUserProfileData& data, int32_t index)
{
    // With a list of 3, the indices 0 to 2 are stored; 3 or -1 is logged and dropped, and the rest
    // of the delivery carries on.
    if (list == nullptr || index < 0 || index >= list->Length())
    {
        Debug::Log(AOT_STRING("Index out of range while storing a Game Center user; the user was dropped."));
        return;
    }
    (*list)[index] = data.ToUserProfile();
}
} // namespace

void GameCenterPlatform::SetUser(GcUserProfileData data, int32_t index)
{
    // Ensures there is an array even if ClearUsers was never called; it then has length 0 and the
    // user is dropped with a log entry.
    MakeEmptyLists();
    StoreSocialProfile(s_Users, data, index);
}

void GameCenterPlatform::SetFriends(GcUserProfileData data, int32_t index)
{
    MakeEmptyLists();
    // Shares the bounds check with SetUser; only the target array differs.
    StoreSocialProfile(s_Friends, data, index);
}

void GameCenterPlatform::SetFriendImage(Texture2D* texture, int32_t index)
{
    MakeEmptyLists();
    // Same path as SetUserImage, but for the friends array.
    SafeSetUserImage(s_Friends, texture, index);
}

void GameCenterPlatform::SetUserImage(Texture2D* texture, int32_t index)
{
    MakeEmptyLists();
    SafeSetUserImage(s_Users, texture, index);
}

void GameCenterPlatform::SafeSetUserImage(aot::Array<Impl::UserProfile*>*& array, Texture2D* texture, int32_t index)
{
    // An image for an index outside the array changes no profile.
    if (array == nullptr || index < 0 || index >= array->Length())
    {
        Debug::Log(AOT_STRING("Failed to set a user image: index out of range"));
        texture = aot::New<Texture2D>(76, 76);
        (void)texture;
        Debug::Log(AOT_STRING("The user image was not set"));
        return;
    }
    // A slot is null until its profile has been stored, and an image that comes before it is
    // skipped without a log entry. The profile therefore has to be set first and its image second.
    if ((*array)[index] != nullptr)
        (*array)[index]->SetImage(texture);
}

void GameCenterPlatform::TriggerUsersCallbackWrapper()
{
    MakeEmptyLists();
    // Users come without a success flag: the script learns the outcome only from the array, which
    // is empty if nothing was delivered.
    if (s_UsersCallback != nullptr)
        s_UsersCallback->Invoke(s_Users != nullptr ? s_Users : aot::Array<Impl::UserProfile*>::New(0));
}

// ---- Achievement descriptions -------------------------------------------------------------------

void GameCenterPlatform::SetAchievementDescription(GcAchievementDescriptionData data, int32_t index)
{
    // The index has to lie below the count last given to ClearAchievementDescriptions, which sizes
    // the array.
    MakeEmptyLists();
    if (s_AchievementDescriptions == nullptr)
        ClearAchievementDescriptions(0);
    (*s_AchievementDescriptions)[index] = data.ToAchievementDescription();
}

void GameCenterPlatform::SetAchievementDescriptionImage(Texture2D* texture, int32_t index)
{
    MakeEmptyLists();
    // Tested before the array is touched, so a stray image is logged and the descriptions stay as
    // they are.
    if (s_AchievementDescriptions == nullptr || index < 0 || index >= s_AchievementDescriptions->Length())
    {
        Debug::Log(AOT_STRING("Achievement description image index out of range"));
        return;
    }
    // As with user images, the description has to be stored before its image; until then the slot
    // is null and the image is skipped.
    if ((*s_AchievementDescriptions)[index] != nullptr)
        (*s_AchievementDescriptions)[index]->SetImage(texture);
}

// ---- Scores and leaderboards --------------------------------------------------------------------

void GameCenterPlatform::ReportScore(int64_t score, System::String* board, ResultCallback* callback)
{
    if (!VerifyAuthentication())
    {
        // A score that cannot be sent is answered with false before the method returns, and
        // nothing is queued for later.
        if (callback != nullptr)
            callback->Invoke(false);
        return;
    }
    s_ScoreCallback = callback;
    AOT_ICALL(void (*)(int64_t, System::String*), GameCenterPlatformCalls::Internal_ReportScore)(score, board);
}

void GameCenterPlatform::LoadScores(System::String* category, ScoresCallback* callback)
{
    if (!VerifyAuthentication())
    {
        if (callback != nullptr)
            callback->Invoke(aot::Array<Impl::Score*>::New(0));
        return;
    }
    // This slot receives the scores themselves. The overload that takes a Leaderboard uses
    // s_LeaderboardCallback, which is told only whether the load worked, since the scores go into
    // the board.
    s_ScoreLoaderCallback = callback;
    AOT_ICALL(void (*)(System::String*), GameCenterPlatformCalls::Internal_LoadScores)(category);
}

void GameCenterPlatform::LoadScores(Impl::Leaderboard* board, ResultCallback* callback)
{
    MakeEmptyLists();
    if (!VerifyAuthentication())
    {
        if (callback != nullptr)
            callback->Invoke(false);
        return;
    }
    s_LeaderboardCallback = callback;
    board = aot::CastClass<Impl::Leaderboard*>(board);
    // Ties the engine's load to this board: what the engine delivers to the loader is passed on to
    // the board by its Set methods.
    GcLeaderboard* loader = aot::New<GcLeaderboard>(board);
    const int32_t count = s_Leaderboards->Length();
    // Arrays have a fixed length, so the loader is added by copying into one that is longer by
    // one: 2 loaders become an array of 3, with the new one at index 2.
    aot::Array<GcLeaderboard*>* grown = aot::Array<GcLeaderboard*>::New(count + 1);
    for (int32_t i = 0; i < count; ++i)
        (*grown)[i] = (*s_Leaderboards)[i];
    (*grown)[count] = loader;
    // Done before the load starts, so GetLoading can find the loader from the beginning. The list
    // also keeps a reference to it while the engine works.
    s_Leaderboards = grown;
    // A null board passes the cast and fails here, as any member access on null does.
    aot::Array<System::String*>* filter = aot::Checked(board)->GetUserFilter();
    // A filter with at least one user decides the kind of load: those users are asked for, and the
    // board's range and user scope are not used. A null or empty filter loads by range, so from 1
    // with count 10 is passed on as those two numbers.
    if (filter != nullptr && filter->Length() > 0)
        loader->Internal_LoadScoresWithUsers(board->get_id(), board->get_timeScope(), filter);
    else
        loader->Internal_LoadScores(board->get_id(), board->get_range().from, board->get_range().count,
                                    board->get_userScope(), board->get_timeScope());
}

bool GameCenterPlatform::GetLoading(Impl::Leaderboard* board)
{
    MakeEmptyLists();
    // A player who is not signed in gets false, along with the log entry that VerifyAuthentication
    // writes.
    if (!VerifyAuthentication() || s_Leaderboards == nullptr)
        return false;
    // The first loader holding this board gives the answer. A board that was never passed to
    // LoadScores matches none and counts as not loading.
    for (GcLeaderboard* loader : *s_Leaderboards)
        if (loader != nullptr && loader->Contains(aot::CastClass<Impl::Leaderboard*>(board)))
            return loader->Loading();
    return false;
}

Impl::Leaderboard* GameCenterPlatform::CreateLeaderboard()
{
    // Creates the object only. A loader is made for it when it is passed to LoadScores.
    return aot::New<Impl::Leaderboard>();
}

Impl::Achievement* GameCenterPlatform::CreateAchievement()
{
    return aot::New<Impl::Achievement>();
}

// The native side answers 1 for success and 0 for failure.
void GameCenterPlatform::ScoreCallbackWrapper(int32_t result)
{
    if (s_ScoreCallback != nullptr)
        s_ScoreCallback->Invoke(result == 1);
}

void GameCenterPlatform::ScoreLoaderCallbackWrapper(aot::Array<GcScoreData>* scoreDatas)
{
    // Without a waiting callback the records are not converted at all.
    if (s_ScoreLoaderCallback == nullptr)
        return;
    const int32_t count = scoreDatas != nullptr ? scoreDatas->Length() : 0;
    aot::Array<Impl::Score*>* scores = aot::Array<Impl::Score*>::New(count);
    // Each record becomes an object at the same index, so the engine's order is kept.
    for (int32_t i = 0; i < count; ++i)
        (*scores)[i] = (*scoreDatas)[i].ToScore();
    s_ScoreLoaderCallback->Invoke(scores);
}

void GameCenterPlatform::LeaderboardCallbackWrapper(int32_t result)
{
    // Carries no scores: those reach the board through GcLeaderboard::SetScores, and the script
    // reads them from the board.
    if (s_LeaderboardCallback != nullptr)
        s_LeaderboardCallback->Invoke(result == 1);
}

// ---- Records ------------------------------------------------------------------------------------

Impl::Achievement* GcAchievementData::ToAchievement()
{
    // The engine's flags are numbers, of which any but 0 counts as true. The date is turned from
    // Unix seconds into a date object.
    return aot::New<Impl::Achievement>(m_Identifier, m_PercentCompleted, m_Completed != 0, m_Hidden != 0,
                                       Impl::SocialTexts::FromUnixSeconds(m_LastReportedDate));
}

Impl::AchievementDescription* GcAchievementDescriptionData::ToAchievementDescription()
{
    // The image is whatever the record holds at this moment; SetAchievementDescriptionImage can
    // replace it later on the finished object.
    return aot::New<Impl::AchievementDescription>(m_Identifier, m_Title, m_Image, m_AchievedDescription,
                                                  m_UnachievedDescription, m_Hidden != 0, m_Points);
}

Impl::Score* GcScoreData::ToScore()
{
    // Joins two signed 32-bit halves into one 64-bit score. High 1 and low 5 give 4294967301. Each
    // half is made unsigned first: a low half of -1 with high 0 then gives 4294967295, where sign
    // extension would fill the upper 32 bits with ones. Negative scores survive too: both halves
    // at -1 give -1.
    const int64_t value = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(m_ValueHigh)) << 32) |
                                               static_cast<uint32_t>(m_ValueLow));
    return aot::New<Impl::Score>(m_Category, value, m_PlayerID, Impl::SocialTexts::FromUnixSeconds(m_Date),
                                 m_FormattedValue, m_Rank);
}

Impl::UserProfile* GcUserProfileData::ToUserProfile()
{
    // The friend flag is tested against exactly 1, unlike the flags of the achievement records,
    // where any value but 0 is true.
    return aot::New<Impl::UserProfile>(userName, userID, isFriend == 1, 3, image);
}

void GcLeaderboard::SetScores(aot::Array<GcScoreData>* scoreDatas)
{
    // A loader without a board has nowhere to put the result, so the engine's data is dropped; the
    // other setters follow the same rule.
    if (m_GenericLeaderboard == nullptr)
        return;
    const int32_t count = scoreDatas != nullptr ? scoreDatas->Length() : 0;
    aot::Array<Impl::Score*>* scores = aot::Array<Impl::Score*>::New(count);
    for (int32_t i = 0; i < count; ++i)
        (*scores)[i] = (*scoreDatas)[i].ToScore();
    // Null or empty data still reaches the board, as an array of length 0 in place of its former
    // scores.
    m_GenericLeaderboard->SetScores(scores);
}

void GcLeaderboard::SetLocalScore(GcScoreData scoreData)
{
    // Kept apart from the list of scores: the local player's entry has its own place on the board.
    if (m_GenericLeaderboard != nullptr)
        m_GenericLeaderboard->SetLocalUserScore(scoreData.ToScore());
}

void GcLeaderboard::SetMaxRange(uint32_t maxRange)
{
    if (m_GenericLeaderboard != nullptr)
        m_GenericLeaderboard->SetMaxRange(maxRange);
}

void GcLeaderboard::SetTitle(System::String* title)
{
    if (m_GenericLeaderboard != nullptr)
        m_GenericLeaderboard->SetTitle(title);
}

void GcLeaderboard::Internal_LoadScores(System::String* category, int32_t from, int32_t count, int32_t playerScope,
                                        int32_t timeScope)
{
    // Passes the loader itself as the first argument, so the engine knows which instance the
    // scores belong to.
    AOT_ICALL(void (*)(GcLeaderboard*, System::String*, int32_t, int32_t, int32_t, int32_t),
              GameCenterPlatformCalls::Leaderboard_LoadScores)(this, category, from, count, playerScope, timeScope);
}

void GcLeaderboard::Internal_LoadScoresWithUsers(System::String* category, int32_t timeScope,
                                                 aot::Array<System::String*>* userIDs)
{
    // Sends a list of user IDs where the range call sends start, count and player scope.
    AOT_ICALL(void (*)(GcLeaderboard*, System::String*, int32_t, aot::Array<System::String*>*),
              GameCenterPlatformCalls::Leaderboard_LoadScoresWithUsers)(this, category, timeScope, userIDs);
}

bool GcLeaderboard::Loading()
{
    // The state lives in the engine and is asked for each time; the loader keeps no flag of its
    // own.
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(GcLeaderboard*), GameCenterPlatformCalls::Leaderboard_Loading)(this));
}

void GcLeaderboard::Dispose()
{
    // Releases what the engine holds for this loader. Finalize calls it as well, so a loader that
    // no one disposes of is released when it is collected.
    AOT_ICALL(void (*)(GcLeaderboard*), GameCenterPlatformCalls::Leaderboard_Dispose)(this);
}

void GcLeaderboard::Finalize()
{
    // The engine's release does nothing for a board it never took on; the base finalizer
    // runs whatever Dispose does.
    try
    {
        Dispose();
    }
    catch (...)
    {
        // This call and the one after the block together act as a finally: exactly one of them
        // runs, here when Dispose throws and below when it does not. The exception is then passed
        // on unchanged.
        System::Object::Finalize();
        throw;
    }
    System::Object::Finalize();
}
} // namespace GameCenter
} // namespace SocialPlatforms
} // namespace TalvoEngine

using TalvoEngine::SocialPlatforms::GameCenter::GameCenterPlatform;

// Describes the class to the runtime. The entries have to follow the declarations: a renamed
// method or field must be renamed here as well.
AOT_DEFINE_CLASS(GameCenterPlatform, "TalvoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_STATIC_FIELD(s_AuthenticateCallback).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(s_FriendsCallback).Flags(aot::kFieldPrivate);
    AOT_METHOD(Authenticate);
    AOT_METHOD(get_authenticated);
    AOT_METHOD(get_userName);
    AOT_METHOD(get_userID);
    AOT_METHOD(get_underage);
    AOT_METHOD(get_image);
    AOT_METHOD(ShowAchievementsUI);
    // Two overloads share this name, so each is registered by its signature.
    AOT_METHOD_SIG(ShowLeaderboardUI, void (*)());
    AOT_METHOD_SIG(ShowLeaderboardUI, void (*)(System::String*, int32_t));
    AOT_METHOD(LoadFriends);
    // The methods that receive the engine's answers are marked private: they belong to the
    // delivery steps and are not meant for scripts.
    AOT_METHOD(AuthenticateCallbackWrapper).Flags(aot::kMethodPrivate);
    AOT_METHOD(FriendsCallbackWrapper).Flags(aot::kMethodPrivate);
    AOT_METHOD(ClearFriends).Flags(aot::kMethodPrivate);
    AOT_METHOD(TriggerFriendsCallbackWrapper).Flags(aot::kMethodPrivate);
    AOT_STATIC_FIELD(s_AchievementsCallback).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(s_ProgressCallback).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(s_ResetCallback).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(s_DescriptionsCallback).Flags(aot::kFieldPrivate);
    AOT_METHOD(LoadAchievements);
    AOT_METHOD(ReportProgress);
    AOT_METHOD(ResetAllAchievements);
    AOT_METHOD(ShowDefaultAchievementCompletionBanner);
    AOT_METHOD(LoadAchievementDescriptions);
    AOT_METHOD(AchievementCallbackWrapper).Flags(aot::kMethodPrivate);
    AOT_METHOD(ProgressCallbackWrapper).Flags(aot::kMethodPrivate);
    AOT_METHOD(TriggerResetAchievementCallback).Flags(aot::kMethodPrivate);
    AOT_METHOD(ClearAchievementDescriptions).Flags(aot::kMethodPrivate);
    AOT_METHOD(TriggerAchievementDescriptionCallback).Flags(aot::kMethodPrivate);
    AOT_STATIC_FIELD(s_UsersCallback).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(s_ScoreCallback).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(s_ScoreLoaderCallback).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(s_LeaderboardCallback).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(s_LocalUser).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(s_Friends).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(s_Users).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(s_AchievementDescriptions).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(s_Leaderboards).Flags(aot::kFieldPrivate);
    AOT_METHOD(get_localUser);
    AOT_METHOD(VerifyAuthentication);
    AOT_METHOD(LoadUsers);
    AOT_METHOD(ReportScore);
    // The overloads differ in their callback type too: this one gets an array of scores, the next
    // a plain success flag.
    AOT_METHOD_SIG(LoadScores, void (*)(System::String*, GameCenterPlatform::ScoresCallback*));
    AOT_METHOD_SIG(LoadScores, void (*)(TalvoEngine::SocialPlatforms::Impl::Leaderboard*, GameCenterPlatform::ResultCallback*));
    AOT_METHOD(GetLoading);
    AOT_METHOD(CreateLeaderboard);
    AOT_METHOD(CreateAchievement);
    AOT_METHOD(PopulateLocalUser).Flags(aot::kMethodPrivate);
    AOT_METHOD(ClearUsers).Flags(aot::kMethodPrivate);
    AOT_METHOD(SetUser).Flags(aot::kMethodPrivate);
    AOT_METHOD(SetFriends).Flags(aot::kMethodPrivate);
    AOT_METHOD(SetFriendImage).Flags(aot::kMethodPrivate);
    AOT_METHOD(SetUserImage).Flags(aot::kMethodPrivate);
    AOT_METHOD(SafeSetUserImage).Flags(aot::kMethodPrivate);
    AOT_METHOD(TriggerUsersCallbackWrapper).Flags(aot::kMethodPrivate);
    AOT_METHOD(SetAchievementDescription).Flags(aot::kMethodPrivate);
    AOT_METHOD(SetAchievementDescriptionImage).Flags(aot::kMethodPrivate);
    AOT_METHOD(ScoreCallbackWrapper).Flags(aot::kMethodPrivate);
    AOT_METHOD(ScoreLoaderCallbackWrapper).Flags(aot::kMethodPrivate);
    AOT_METHOD(LeaderboardCallbackWrapper).Flags(aot::kMethodPrivate);
}

AOT_DEFINE_CLASS(TalvoEngine::SocialPlatforms::GameCenter::GcAchievementDescriptionData,
                 "TalvoEngine.SocialPlatforms.GameCenter", "GcAchievementDescriptionData")
{
    // Fields are registered under their C++ names, so renaming a member also changes the name the
    // runtime sees.
    AOT_FIELD(m_Identifier);
    AOT_FIELD(m_Title);
    AOT_FIELD(m_Image);
    AOT_FIELD(m_AchievedDescription);
    AOT_FIELD(m_UnachievedDescription);
    AOT_FIELD(m_Hidden);
    AOT_FIELD(m_Points);
    AOT_METHOD(ToAchievementDescription);
}

AOT_DEFINE_CLASS(TalvoEngine::SocialPlatforms::GameCenter::GcScoreData, "TalvoEngine.SocialPlatforms.GameCenter",
                 "GcScoreData")
{
    AOT_FIELD(m_Category);
    // The two halves of the score are separate fields; ToScore joins them.
    AOT_FIELD(m_ValueLow);
    AOT_FIELD(m_ValueHigh);
    AOT_FIELD(m_Date);
    AOT_FIELD(m_FormattedValue);
    AOT_FIELD(m_PlayerID);
    AOT_FIELD(m_Rank);
    AOT_METHOD(ToScore);
}

AOT_DEFINE_CLASS(TalvoEngine::SocialPlatforms::GameCenter::GcUserProfileData, "TalvoEngine.SocialPlatforms.GameCenter",
                 "GcUserProfileData")
{
    AOT_FIELD(userName);
    AOT_FIELD(userID);
    AOT_FIELD(isFriend);
    AOT_FIELD(image);
    AOT_METHOD(ToUserProfile);
}

AOT_DEFINE_CLASS(TalvoEngine::SocialPlatforms::GameCenter::GcLeaderboard, "TalvoEngine.SocialPlatforms.GameCenter",
                 "GcLeaderboard")
{
    // Sealed, so no managed class can derive from it and replace its Dispose.
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(m_InternalLeaderboard).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_GenericLeaderboard).Flags(aot::kFieldPrivate);
    AOT_METHOD(SetScores);
    AOT_METHOD(SetLocalScore);
    AOT_METHOD(SetMaxRange);
    AOT_METHOD(SetTitle);
    AOT_METHOD(Loading);
    AOT_METHOD(Dispose);
}

AOT_DEFINE_CLASS(GameCenterPlatform::UsersCallback, "TalvoEngine.SocialPlatforms.GameCenter", "UsersCallback")
{
    d.Flags(aot::kTypeAttrSealed);
    // Marks the callback type as nested in GameCenterPlatform, as it is in C++; the namespace and
    // name above do not show that. The other callback types do the same.
    d.DeclaringClass<GameCenterPlatform>();
}

AOT_DEFINE_CLASS(GameCenterPlatform::ScoresCallback, "TalvoEngine.SocialPlatforms.GameCenter", "ScoresCallback")
{
    d.Flags(aot::kTypeAttrSealed);
    d.DeclaringClass<GameCenterPlatform>();
}

AOT_DEFINE_CLASS(TalvoEngine::SocialPlatforms::GameCenter::GcAchievementData, "TalvoEngine.SocialPlatforms.GameCenter",
                 "GcAchievementData")
{
    AOT_FIELD(m_Identifier);
    AOT_FIELD(m_PercentCompleted);
    // A number and not a boolean, like m_Hidden below; ToAchievement does the conversion.
    AOT_FIELD(m_Completed);
    AOT_FIELD(m_Hidden);
    AOT_FIELD(m_LastReportedDate);
    AOT_METHOD(ToAchievement);
}

AOT_DEFINE_CLASS(GameCenterPlatform::ResultCallback, "TalvoEngine.SocialPlatforms.GameCenter", "ResultCallback")
{
    d.Flags(aot::kTypeAttrSealed);
    d.DeclaringClass<GameCenterPlatform>();
}

AOT_DEFINE_CLASS(GameCenterPlatform::AchievementsCallback, "TalvoEngine.SocialPlatforms.GameCenter",
                 "AchievementsCallback")
{
    d.Flags(aot::kTypeAttrSealed);
    d.DeclaringClass<GameCenterPlatform>();
}

AOT_DEFINE_CLASS(GameCenterPlatform::AchievementDescriptionsCallback, "TalvoEngine.SocialPlatforms.GameCenter",
                 "AchievementDescriptionsCallback")
{
    d.Flags(aot::kTypeAttrSealed);
    d.DeclaringClass<GameCenterPlatform>();
}
