#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

// A Data folder as the player-data builder would make it, written in code: the global
// managers (two scenes, player settings with analytics on, the linear colour space and
// automatic rotation among every orientation but portrait), their assets, both scenes
// with their shared assets, the managed metadata of this program's images, and an asset
// bundle at bundlePath. Starts the engine's runtime: call it in a child process.
void WritePlayerData(const std::string& data, const std::string& bundlePath);

// Runs function in a child process; answers its exit status (-1 when it did not exit).
template <class Function>
int RunInChild(Function function)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        function();
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
