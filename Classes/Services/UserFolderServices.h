#pragma once

// The game's own folders of the user's files, named from its player settings once the
// engine has read them (Platform/Foundation/UserFolders.h): the preferences, the saved work,
// the caches, the album and outbox and the crash reports then live in folders of this game,
// not of the engine. In the player's own process also the crash reporter: its signal
// handlers from the start on (reports into the caches' "CrashReports"), and at the next
// start one line about the report of a run that crashed, read as the engine reads reports.
void InstallUserFolderServices();
void RemoveUserFolderServices();
