/*
 * Feeds the input to the game's saved-work serializer as a file's content and then reads the
 * records the way the game would use them. A SerializationException, a root of another type or a
 * missing record list ends the input quietly; other managed exceptions and broken records go to
 * Finding, which aborts. SavedWorkFuzzInitialize must have run before the first input.
 */
#include "Game/Tests/Fuzz/SavedWorkFuzzTarget.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Game/BurnMarkManager.h"
#include "Game/GameImage.h"

namespace
{
[[noreturn]] void Finding(const char* what)
{
    std::fprintf(stderr, "SavedWork fuzz finding: %s\n", what);
    std::abort();
}

// What making a mark of a usable record reads, read here without the engine.
void TouchRecord(Game::BurnMarkRecord* record)
{
    float sum = 0.0f;
    for (int32_t i = 0; i < record->points->get_Count(); ++i)
    {
        Game::MarkPoint* point = record->points->get_Item(i);
        // Levels and sizes are indexed by the point's position in their raw storage, so a usable
        // record needs both lists at least as long as its points.
        int32_t level = record->levels->Items()[i];
        if (level < 0 || level >= kSavedWorkFuzzColours)
            Finding("a usable record has a level outside the colour table");
        sum += point->x + point->y + point->z + record->sizes->Items()[i];
    }
    if (record->kind != Game::BurnMarkRecord::kStroke && record->points->get_Count() != 1)
        Finding("a usable dot record has other than one point");
    (void)sum;
}
} // namespace

void SavedWorkFuzzInitialize()
{
    // The game's tests have started the runtime already when they run the seeds.
    if (!aot::IsInitialized())
    {
        RegisterGameImage();
        aot::InitOptions options;
        if (!aot::Initialize(options))
            Finding("the runtime did not start");
    }
    RegisterGameImage();
}

int SavedWorkFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    auto* bytes = aot::Array<uint8_t>::New(static_cast<int32_t>(size));
    // An empty input may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (size > 0)
        std::memcpy(bytes->Items(), data, size);
    auto* stream = aot::New<System::IO::MemoryStream>(bytes);
    Game::SavedWork* work = nullptr;
    try
    {
        // As gives null for a root of another class, and the null test below then ends the input.
        work = aot::As<Game::SavedWork*>(Game::BurnMarkManager::MakeSavedWorkSerializer()->Deserialize(stream));
    }
    catch (const aot::ManagedException& e)
    {
        if (e.Get()->GetClass()->fullName != "System.Runtime.Serialization.SerializationException")
            Finding(e.Get()->GetClass()->fullName.c_str());
        return 0;
    }
    if (work == nullptr || work->records == nullptr)
        return 0;
    for (Game::BurnMarkRecord* record : *work->records)
    {
        // Checking ends at the first unusable record; those before it have been read in full.
        if (!Game::BurnMarkRecord::IsUsable(record, kSavedWorkFuzzColours))
            break;
        TouchRecord(record);
    }
    return 0;
}
