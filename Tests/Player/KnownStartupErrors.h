#pragma once

// The errors that every start of the player logs today, each removed by another issue
// (named by its title). StartupNoise (Tests/Player) fails on any other error of a start
// and on a line here that a start no longer logs; InternalCallRegistration
// (Runtime/Startup/Tests) checks the class cache's lines the same way. The issue that
// removes a line removes its entry in the same change: the list only shrinks.
struct KnownStartupError
{
    const char* line;
    const char* issue;
};

inline constexpr const char* kAudioIssue =
    "Audio: heard through SDL2, script filters on sources and the listener, configuration and PCM callbacks to scripts …";
inline constexpr const char* kHumanoidIssue =
    "Animator: humanoid avatars (retargeting, IK passes, target matching, optimised hierarchies and the skinning bridge) …";
inline constexpr const char* kNetworkingIssue =
    "Networking, web and social: state synchronisation from scripts (BitStream), network instantiation, reliable delivery …";

inline constexpr KnownStartupError kKnownStartupErrors[] = {
    {"Unable to find method InvokeOnAudioConfigurationChanged in [TalvoEngine.dll]TalvoEngine.AudioSettings", kAudioIssue},
    {"Unable to find type [TalvoEngine.dll]TalvoEngine.SharedBetweenAnimatorsAttribute", kHumanoidIssue},
    {"Unable to find type [TalvoEngine.dll]TalvoEngine.BitStream", kNetworkingIssue},
    {"Unable to find method ClearUsers in [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
     kNetworkingIssue},
    {"Unable to find method LeaderboardCallbackWrapper in [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
     kNetworkingIssue},
    {"Unable to find method PopulateLocalUser in [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
     kNetworkingIssue},
    {"Unable to find method SafeSetUserImage in [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
     kNetworkingIssue},
    {"Unable to find method ScoreCallbackWrapper in [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
     kNetworkingIssue},
    {"Unable to find method ScoreLoaderCallbackWrapper in [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
     kNetworkingIssue},
    {"Unable to find method SetAchievementDescription in [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
     kNetworkingIssue},
    {"Unable to find method SetAchievementDescriptionImage in [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
     kNetworkingIssue},
    {"Unable to find method SetFriendImage in [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
     kNetworkingIssue},
    {"Unable to find method SetFriends in [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
     kNetworkingIssue},
    {"Unable to find method SetUser in [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
     kNetworkingIssue},
    {"Unable to find method SetUserImage in [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
     kNetworkingIssue},
    {"Unable to find method TriggerUsersCallbackWrapper in [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
     kNetworkingIssue},
    {"Unable to find type [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GcAchievementDescriptionData", kNetworkingIssue},
    {"Unable to find type [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GcScoreData", kNetworkingIssue},
    {"Unable to find type [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GcUserProfileData", kNetworkingIssue},
};
