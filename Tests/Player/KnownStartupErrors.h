#pragma once

#include <array>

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

// Empty today: a start logs no error. A new entry names its line and its issue.
inline constexpr std::array<KnownStartupError, 0> kKnownStartupErrors = {};
