#pragma once

// The game's photo picker and share sheet (the native utilities) over folders of the user's data.

// The picture codec and the album and outbox folders of the native utilities.
void InstallNativeUtilities(bool install);
