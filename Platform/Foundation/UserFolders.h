#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Where a game keeps its user's files on Linux: one folder of its own under each of the
// user's XDG base folders, named after the game (its player settings' company and product
// names, "Company/Product"), so that two games on one engine share nothing:
//   preferences  $XDG_CONFIG_HOME/<game>   (~/.config/<game>)
//   data         $XDG_DATA_HOME/<game>     (~/.local/share/<game>): Documents, Library
//   caches       $XDG_CACHE_HOME/<game>    (~/.cache/<game>)
// A base variable counts only when it holds an absolute path (the XDG rule); otherwise the
// folder under HOME. Only where each folder is: reading and writing are their users'.
namespace foundation
{
enum class UserBaseFolder
{
    kConfig,
    kData,
    kCache,
};

// The game's name for its folders, from the company and product names (either may be
// empty). Each name becomes one folder level, made safe as a file name: blanks at both
// ends dropped, "/", control characters and a leading "." replaced by "_", at most 128
// bytes (cut on a character's boundary). Without any name the folder is the engine's,
// "Talvo". Process-wide; set once the game's settings are known.
void SetUserFolderName(std::string_view company, std::string_view product);
// "Company/Product" (or one of them, or "Talvo"), and whether a game has set it.
std::string UserFolderName();
bool UserFolderNameSet();
// Back to no name (tests).
void ResetUserFolderName();
// Counts the changes of the name, for those who keep a folder computed from it.
uint64_t UserFolderNameGeneration();

// The user's base folder of that kind; empty when neither the variable nor HOME gives one.
std::string UserBaseFolderPath(UserBaseFolder kind);
// The game's folder under it: base + "/" + UserFolderName(); empty without a base.
std::string GameUserFolder(UserBaseFolder kind);

// One name made safe as a folder name (the rules above); empty when nothing is left.
std::string UserFolderComponent(std::string_view name);

// Before games had folders of their own, a game's files lived in the engine's: the
// preferences in ~/.config/Talvo ("prefs", whatever XDG_CONFIG_HOME said) and the data in
// $XDG_DATA_HOME/Talvo ("Documents", "Library", "Album", "Outbox"). Once the game has its
// name, those move into its folders, so that the saved work and the settings are found
// there: an entry the game's folder lacks is renamed into it (copied where a rename cannot
// cross file systems), a folder both have is merged entry by entry, and an entry both have
// stays where it is, untouched. Nothing is deleted but an emptied earlier folder. Nothing
// happens while the game's folders are the engine's. Returns one line for each entry that
// could not be moved (it stays in the earlier folder).
std::vector<std::string> MoveEngineFolderFiles();
} // namespace foundation
