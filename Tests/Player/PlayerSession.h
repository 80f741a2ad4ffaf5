#pragma once

// What a player-level test sets up and looks at around a run of talvo-player: a folder of
// its own with the game's data, a home, the frames the run writes (--png-frames), the
// script preferences it leaves and the lines of its output that say something went wrong.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GLES/TestSupport/GoldenImage.h"
#include "Tests/Player/PlayerProcess.h"
#include "Tests/Support/PrivateTempFolder.h"

namespace player_frames
{
// A folder of the test program's own ("talvo-<name>-<process>" in the temporary folder)
// with the game's data written into its "Data" (or the folder named) by talvo-databuilder;
// it goes with the object (a suite's, at the program's end) if nothing removed it before.
class GameDataFolder
{
public:
    explicit GameDataFolder(const std::string& name, const std::string& dataName = "Data")
        : m_Folder(name), m_Root(m_Folder.Path()), m_DataName(dataName)
    {
    }
    // A new folder and the data written into it by the builder program given.
    const player_process::RunResult& Build(const char* builder)
    {
        std::filesystem::remove_all(m_Root);
        std::filesystem::create_directories(m_Root);
        m_Build = player_process::RunCommand("'" + std::string(builder) + "' '" +
                                                 Data().string() + "'",
                                             m_Root / "builder.log");
        return m_Build;
    }
    void Remove() const { std::filesystem::remove_all(m_Root); }
    const std::filesystem::path& Root() const { return m_Root; }
    std::filesystem::path Data() const { return m_Root / m_DataName; }
    const player_process::RunResult& Built() const { return m_Build; }

private:
    PrivateTempFolder m_Folder;
    std::filesystem::path m_Root;
    std::string m_DataName;
    player_process::RunResult m_Build;
};

// The fixture of a suite whose tests run the player over the game's data: the data written
// once for the suite into a GameDataFolder of its own, named by Suite::kFolderName (its data
// folder by Suite::kDataName, "Data" unless the suite names another), by the builder program
// Suite::kBuilder; the folder goes with the suite. A suite with more to set up or keep
// declares its own SetUpTestSuite or TearDownTestSuite and calls these.
template <typename Suite>
class GameDataSuite : public ::testing::Test
{
protected:
    static constexpr const char* kDataName = "Data";

    static GameDataFolder& Folder()
    {
        static GameDataFolder folder(Suite::kFolderName, Suite::kDataName);
        return folder;
    }
    static std::filesystem::path Root() { return Folder().Root(); }
    static std::filesystem::path Data() { return Folder().Data(); }
    static const player_process::RunResult& Built() { return Folder().Built(); }
    static void SetUpTestSuite() { Folder().Build(Suite::kBuilder); }
    static void TearDownTestSuite() { Folder().Remove(); }
};

// A new, empty home in which the first-run guide has been seen (its preference stored), so
// that no hint comes or goes during a run.
inline void MakeHomeWithGuideSeen(const std::filesystem::path& home)
{
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home / ".config/Talvo");
    std::ofstream(home / ".config/Talvo/prefs") << "i 17 1\nFirstRunGuideSeen1\n";
}

// The file a run's --png-frames writes for a presented frame into a folder.
inline std::filesystem::path FramePath(const std::filesystem::path& folder, int frame)
{
    char name[32];
    std::snprintf(name, sizeof(name), "frame-%05d.png", frame);
    return folder / name;
}

// The lines of a text (a log, a description of saved work), without their line ends.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// The lines of a run's output that hold one of the signs of something gone wrong.
inline std::string Problems(const std::string& output,
                            std::initializer_list<const char*> signs = {"rror", "failed", "Exception", "OpenGLES"})
{
    std::string problems;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
        for (const char* sign : signs)
            if (line.find(sign) != std::string::npos)
            {
                problems += line + "\n";
                break;
            }
    return problems;
}

// A written frame: RGBA, bottom row first, read at the size given.
struct Frame
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
    bool Read(const std::filesystem::path& path, int32_t w, int32_t h)
    {
        width = w;
        height = h;
        return golden_image::ReadPNG(path.string(), width, height, pixels);
    }
    const uint8_t* At(int32_t x, int32_t yFromTop) const
    {
        return &pixels[(static_cast<size_t>(height - 1 - yFromTop) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
    }
};

// A rectangle of a frame (top-left origin, right and bottom excluded).
struct Area
{
    int32_t left, top, right, bottom;
};

// Pixels of area clearly darker in frame than in base (a burn), both of one size.
inline int32_t DarkerPixels(const Frame& frame, const Frame& base, const Area& area, int by = 25)
{
    int32_t darker = 0;
    for (int32_t y = std::max(0, area.top); y < std::min(area.bottom, frame.height); ++y)
        for (int32_t x = std::max(0, area.left); x < std::min(area.right, frame.width); ++x)
        {
            const uint8_t* now = frame.At(x, y);
            const uint8_t* was = base.At(x, y);
            darker += now[0] + by < was[0] && now[1] + by < was[1] ? 1 : 0;
        }
    return darker;
}

// The share of the area's pixels whose colour differs by more than tolerance in a channel.
inline double DifferingShare(const Frame& a, const Frame& b, const Area& area, int tolerance = 8)
{
    int64_t differing = 0, all = 0;
    for (int32_t y = area.top; y < area.bottom; ++y)
        for (int32_t x = area.left; x < area.right; ++x)
        {
            ++all;
            for (int c = 0; c < 3; ++c)
                if (std::abs(a.At(x, y)[c] - b.At(x, y)[c]) > tolerance)
                {
                    ++differing;
                    break;
                }
        }
    return all == 0 ? 0.0 : static_cast<double>(differing) / static_cast<double>(all);
}

// How far the picture of the rows [top, bottom) moved sideways from base to frame: the shift
// s (within +-reach) for which frame at x matches base at x - s best.
inline int32_t SidewaysShift(const Frame& frame, const Frame& base, int32_t top, int32_t bottom, int32_t reach)
{
    int32_t best = 0;
    double bestError = std::numeric_limits<double>::max();
    for (int32_t s = -reach; s <= reach; ++s)
    {
        double error = 0;
        int64_t count = 0;
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = std::max(reach, s); x < frame.width - reach && x - s < base.width; ++x)
            {
                error += std::abs(frame.At(x, y)[1] - base.At(x - s, y)[1]);
                ++count;
            }
        if (count > 0 && error / static_cast<double>(count) < bestError)
        {
            bestError = error / static_cast<double>(count);
            best = s;
        }
    }
    return best;
}

// Each script preference of the store's file ("<type> <key length> <value length>" then the
// key and the value), in the file's order, to visit(type, key, value); those before an
// entry that is cut or damaged.
template <typename Visit>
void ForEachPreference(const std::filesystem::path& prefs, Visit visit)
{
    const std::string text = player_process::ReadWhole(prefs);
    size_t at = 0;
    while (at < text.size())
    {
        const size_t line = text.find('\n', at);
        if (line == std::string::npos)
            break;
        std::istringstream header(text.substr(at, line - at));
        char type = 0;
        size_t keyLength = 0, valueLength = 0;
        if (!(header >> type >> keyLength >> valueLength) || line + 1 + keyLength + valueLength > text.size())
            break;
        visit(type, text.substr(line + 1, keyLength), text.substr(line + 1 + keyLength, valueLength));
        at = line + 1 + keyLength + valueLength + 1;
    }
}

// The text of the first script preference of that key in the store's file, empty when it
// holds none.
inline std::string PreferenceValue(const std::filesystem::path& prefs, const std::string& key)
{
    std::string found;
    bool seen = false;
    ForEachPreference(prefs,
                      [&](char, const std::string& name, const std::string& value)
                      {
                          if (!seen && name == key)
                          {
                              found = value;
                              seen = true;
                          }
                      });
    return found;
}
} // namespace player_frames
