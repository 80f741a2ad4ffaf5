/*
 * Feeds a growing in-memory download to the sound kit's file callbacks, then plays the same bytes
 * as a stream. The first pass calls open, seek, read and close directly, collects what was read
 * and hands it to the decoder. The second pass gives the callbacks to the kit, which calls them
 * itself while blocks are mixed by hand. One generator seeded from the first input byte drives
 * both passes, so an input repeats the same run.
 */
#include "Runtime/Audio/Tests/Fuzz/AudioDownloadFuzzTarget.h"

#include <cstring>
#include <random>
#include <vector>

#include "Platform/FMOD/SoundDecoding.h"
#include "Runtime/Audio/AudioDownload.h"
#include "Runtime/Audio/Tests/AudioDownloadFake.h"
#include "Runtime/Audio/Tests/Fuzz/FuzzSoundKit.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
// The same bytes as a streamed sound of the kit that plays while they arrive: each chunk
// is taken by the kit's update (the frames it completes decoded and appended) and mixed.
void StreamWhileArriving(const uint8_t* data, size_t size, std::mt19937& random)
{
    FMOD::System* kit = FuzzSoundKit();
    auto* download =
        new audio_download_test::MemoryDownload("http://fuzz.example/s.wav", std::vector<uint8_t>(data, data + size));
    FMOD_CREATESOUNDEXINFO exinfo;
    std::memset(&exinfo, 0, sizeof(exinfo));
    exinfo.cbsize = 216;
    exinfo.useropen = &AudioDownloadOpen;
    exinfo.userclose = &AudioDownloadClose;
    exinfo.userread = &AudioDownloadRead;
    exinfo.userseek = &AudioDownloadSeek;
    exinfo.userdata = download;
    // The name is not text but the download's address. The cast to WWW comes first so that the
    // address is that of the WWW part, whatever the derived class's layout.
    const char* name = reinterpret_cast<const char*>(static_cast<WWW*>(download));
    FMOD::Sound* sound = nullptr;
    FMOD::Channel* channel = nullptr;
    size_t arrived = 0;
    for (bool last = false; !last;)
    {
        arrived += 1 + random() % 2048;
        if (arrived >= size)
        {
            arrived = size;
            last = true;
        }
        download->Arrive(arrived, last ? 1.0f : static_cast<float>(arrived) / static_cast<float>(size));
        // Creation is tried again each round until it succeeds, because the first chunks may not
        // hold enough of the file to open it.
        if (sound == nullptr &&
            kit->createSound(name, FMOD_SOFTWARE | FMOD_LOOP_OFF | FMOD_CREATESTREAM, &exinfo, &sound) == FMOD_OK)
            kit->playSound(0, sound, false, &channel);
        kit->update();
        kit->mixBlock();
    }
    // A few more rounds run once everything has arrived, so the stream is also mixed with its
    // download complete.
    for (int block = 0; block < 4; ++block)
    {
        kit->update();
        kit->mixBlock();
    }
    // The sound goes before the download, since its callbacks use the download through the name
    // and userdata.
    if (sound != nullptr)
        sound->release();
    kit->update();
    WWW::Release(download);
}
} // namespace

void AudioDownloadFuzzInitialize()
{
    PrepareEngineForFuzzing();
    FuzzSoundKit();
}

int AudioDownloadFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::mt19937 random(data[0]);
    std::vector<uint8_t> bytes(data + 1, data + size);
    // Taken before the vector is moved into the download, which leaves bytes unusable for this.
    const size_t total = bytes.size();
    auto* download = new audio_download_test::MemoryDownload("http://fuzz.example/d.wav", std::move(bytes));
    const char* name = reinterpret_cast<const char*>(static_cast<WWW*>(download));
    void* handle = nullptr;
    void* record = nullptr;
    unsigned int estimate = 0;
    std::vector<uint8_t> got;
    std::vector<uint8_t> chunk(8192);
    size_t arrived = 0;
    // Each round more bytes arrive (at least one), so the loop ends with the download.
    for (bool last = false; !last;)
    {
        arrived += 1 + random() % 4096;
        if (arrived >= total)
        {
            arrived = total;
            last = true;
        }
        // The last round takes the first branch, so an empty download (total 0) reports 1 and is
        // never divided by. Earlier rounds report 0 about one time in four, whatever has arrived.
        const float progress = last ? 1.0f : (random() % 4 == 0 ? 0.0f : static_cast<float>(arrived) / total);
        download->Arrive(arrived, progress);
        if (handle == nullptr && AudioDownloadOpen(name, 0, &estimate, &handle, &record) != FMOD_OK)
            continue;
        if (random() % 8 == 0)
        {
            // A seek anywhere, then back to where the reading stands.
            AudioDownloadSeek(handle, static_cast<unsigned int>(random() % (total + 64)), record);
            // The count of collected bytes doubles as the read position, so going back there keeps
            // got one unbroken run of the file.
            if (AudioDownloadSeek(handle, static_cast<unsigned int>(got.size()), record) != FMOD_OK)
                continue;
        }
        for (int reads = 0; reads < 4; ++reads)
        {
            const unsigned int ask = 1 + static_cast<unsigned int>(random() % chunk.size());
            unsigned int read = 0;
            const FMOD_RESULT result = AudioDownloadRead(handle, chunk.data(), ask, &read, record);
            if (read > ask)
                __builtin_trap(); // a read never claims more than it was asked for
            // Bytes are kept before the result is looked at, because a read that ends early can
            // still have delivered some.
            got.insert(got.end(), chunk.begin(), chunk.begin() + read);
            if (result != FMOD_OK)
                break;
        }
    }
    if (handle != nullptr)
    {
        unsigned int read = 0;
        while (AudioDownloadRead(handle, chunk.data(), static_cast<unsigned int>(chunk.size()), &read, record) ==
                   FMOD_OK &&
               read > 0)
            got.insert(got.end(), chunk.begin(), chunk.begin() + read);
        // The loop stops without storing its last read; this keeps the bytes that came with a
        // result other than FMOD_OK, and adds nothing when read is 0.
        got.insert(got.end(), chunk.begin(), chunk.begin() + read);
        AudioDownloadClose(handle, record);
    }
    FMOD::DecodedAudio audio;
    FMOD::DecodeSound(got.data(), got.size(), audio, 48000u * 10u);
    WWW::Release(download);
    if (size > 1)
        StreamWhileArriving(data + 1, size - 1, random);
    return 0;
}
