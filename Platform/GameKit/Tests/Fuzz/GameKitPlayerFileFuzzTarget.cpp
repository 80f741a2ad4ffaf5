#include "Platform/GameKit/Tests/Fuzz/GameKitPlayerFileFuzzTarget.h"

#include <cstdlib>
#include <string_view>

#include "Platform/GameKit/GameKit.h"

void GameKitPlayerFileFuzzInitialize() {}

int GameKitPlayerFileFuzzOneInput(const uint8_t* data, size_t size)
{
    gamekit::PlayerRecord record;
    gamekit::ParsePlayerFile(std::string_view(reinterpret_cast<const char*>(data), size), record);
    for (const std::string* text : {&record.alias, &record.playerID})
    {
        if (text->size() > gamekit::kMaxPlayerFileBytes)
            std::abort();
        for (unsigned char c : *text)
        {
            if (c < 0x20 || c == 0x7F)
                std::abort();
        }
    }
    return 0;
}
