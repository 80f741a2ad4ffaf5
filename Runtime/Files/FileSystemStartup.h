#pragma once

// Start-up of the file-system layer, in the order the platform layer runs it before the
// start-up registry's inits: the memory and archive file systems register their
// factories, the root file system is created (the "mem:/" file system is mounted on
// first use, the player data archive by MountPlayerDataArchive), and the core's
// cache-directory code gets the virtual file system's directory operations, so that it
// reaches "mem:/" and archive paths as well as the local disk. Calling it again while
// the root exists does nothing.
void InitializeFileSystemLayer();

// The reverse: the core goes back to the local disk, the root is destroyed and the
// current directory is cleared.
void CleanupFileSystemLayer();
