#pragma once

// The game's saved work as the player-level tests write and read it: through the game's
// own serializer, in a child process that has the game's managed images and runtime.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Classes/ManagedImages.h"
#include "Game/BurnMarkManager.h"
#include "Game/BurnMarks.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Tests/Player/PlayerProcess.h"

namespace saved_work_files
{
// Runs function in a child process with the game's managed images and runtime; answers its
// exit status (-1 when it did not exit; 3 when a managed exception ended it).
template <class Function>
int InManagedChild(Function function)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        RegisterManagedImages();
        aot::InitOptions options;
        if (!aot::Initialize(options))
            _exit(90);
        int status = 3;
        try
        {
            status = function();
        }
        catch (const aot::ManagedException&)
        {
        }
        std::fflush(nullptr);
        _exit(status);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

struct MarkRecord
{
    int32_t kind;
    std::vector<TalvoEngine::Vector3> points;
    std::vector<int32_t> levels;
    std::vector<float> sizes;
};

// Writes the saved work the game's own serializer makes of records.
inline int WriteSavedWork(const std::filesystem::path& path, const std::vector<MarkRecord>& records)
{
    return InManagedChild(
        [&]
        {
            auto* work = aot::New<Game::SavedWork>();
            for (const MarkRecord& each : records)
            {
                auto* record = aot::New<Game::BurnMarkRecord>();
                record->kind = each.kind;
                for (const TalvoEngine::Vector3& p : each.points)
                    record->points->Add(aot::New<Game::MarkPoint>(p.x, p.y, p.z));
                record->levels = aot::Array<int32_t>::New(static_cast<int32_t>(each.levels.size()));
                std::copy(each.levels.begin(), each.levels.end(), record->levels->Items());
                record->sizes = aot::Array<float>::New(static_cast<int32_t>(each.sizes.size()));
                std::copy(each.sizes.begin(), each.sizes.end(), record->sizes->Items());
                work->records->Add(record);
            }
            auto* stream = System::IO::File::Create(System::String::New(path.string().c_str()));
            Game::BurnMarkManager::MakeSavedWorkSerializer()->Serialize(stream, work);
            stream->Close();
            return 0;
        });
}

// The saved work at path as text: one line per mark, its kind, its points and its levels
// (and, withSizes, its sizes); "unreadable" when the game's serializer cannot read it.
inline std::string DescribeSavedWork(const std::filesystem::path& path, const std::filesystem::path& description,
                                     bool withSizes = false)
{
    std::filesystem::remove(description);
    const int status = InManagedChild(
        [&]
        {
            auto* stream = System::IO::File::OpenRead(System::String::New(path.string().c_str()));
            auto* work =
                aot::CastClass<Game::SavedWork*>(Game::BurnMarkManager::MakeSavedWorkSerializer()->Deserialize(stream));
            stream->Close();
            std::ofstream out(description);
            for (Game::BurnMarkRecord* record : *work->records)
            {
                out << (record->kind == Game::BurnMarkRecord::kStroke ? "stroke" : "dot");
                for (Game::MarkPoint* point : *record->points)
                    out << " (" << point->x << "," << point->y << ")";
                out << " levels";
                for (int32_t level : *record->levels)
                    out << " " << level;
                if (withSizes)
                {
                    out << " sizes";
                    for (float size : *record->sizes)
                        out << " " << size;
                }
                out << "\n";
            }
            return 0;
        });
    return status == 0 ? player_process::ReadWhole(description) : "unreadable";
}
} // namespace saved_work_files
