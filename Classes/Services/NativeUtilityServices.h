#pragma once

// The game's photo picker and share sheet (the native utilities) over folders of the user's data.

// The picture codec and the album and outbox folders of the native utilities.
void InstallNativeUtilities();
void RemoveNativeUtilities();

// The album and outbox folders from the game's user folders as they are named now (again
// once the game's settings name them); with announce, the album is made and one line says
// where both are, unless the environment names them.
void ConfigureNativeUtilityFolders(bool announce);
