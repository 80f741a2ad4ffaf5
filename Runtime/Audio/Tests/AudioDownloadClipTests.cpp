// Clips made from web downloads: the audio type of a URL and the refusals, the file
// callbacks over a download's growing buffer, and clips that play once their data is there.
#include <gtest/gtest.h>

#include <random>

#include "Platform/FMOD/SoundDecoding.h"
#include "Platform/FMOD/TestSupport/SoundFixtures.h"
#include "Runtime/Audio/AudioDownload.h"
#include "Runtime/Audio/Tests/AudioDownloadFake.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Audio/Tests/Fuzz/AudioDownloadFuzzTarget.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Tests/Fuzz/FuzzSeeds.h"

using namespace audio_test;
using audio_download_test::MemoryDownload;

namespace
{
// The caller owns one reference and drops it with WWW::Release. The bytes are the whole body; a
// test then calls Arrive to set how many of them have come and at what progress.
MemoryDownload* NewDownload(const std::string& url, std::vector<uint8_t> bytes = {})
{
    return new MemoryDownload(url, std::move(bytes));
}
} // namespace

// Keeps the clips and game objects a test makes and destroys them after it, in an order that takes
// each source away before the clip it plays. Downloads are not kept here: each test releases its
// own reference.
class AudioDownloadClipTest : public AudioTest
{
protected:
    void TearDown() override
    {
        // Runs before the base class tears down, while the audio set up by the fixture still
        // stands for the objects being destroyed.
        for (Object* object : m_Objects)
            DestroyObjectImmediate(object, true);
        AudioTest::TearDown();
    }
    // A stopped source of the clip on an active object of its own, destroyed before the clips.
    AudioSource* NewSourceOf(const char* name, AudioClip* clip)
    {
        GameObject* go = CreateGameObject(name, "Transform", nullptr);
        AudioSource* source = NewObject<AudioSource>();
        // Has to come before Activate: a source that played on awake would start there, before the
        // caller has taken its count of audible samples and called Play.
        source->SetPlayOnAwake(false);
        source->SetAudioClip(clip);
        go->AddComponentInternal(source);
        go->Activate();
        // Inserting at the front keeps game objects ahead of clips, which are appended. Two passes
        // of a loop give {second object, first object, first clip, second clip}, and TearDown
        // walks that from the left.
        m_Objects.insert(m_Objects.begin(), go);
        return source;
    }
    // Raw pointers owned until TearDown; an object listed here must not be destroyed by the test
    // itself.
    std::vector<Object*> m_Objects;
};

TEST_F(AudioDownloadClipTest, UrlsGiveTheirTypeOrAreRefusedWithTheirMessage)
{
    StartAudio(256);
    struct Case
    {
        const char* url;
        bool stream;
        int32_t type;
        bool made;
        const char* message;
    };
    // 22 + 3000 characters with no extension in the last component, so the type cannot be found
    // and the refusal has a very long URL to deal with. Just the count of messages is checked for
    // it.
    const std::string longUrl = "http://forest.example/" + std::string(3000, 'a');
    // Type 0 leaves the choice to the URL, while a given type, as in the last row, makes up for a
    // missing extension. The dot in "v1.2" belongs to a directory and gives no type. The same .xm
    // address is refused as a stream and accepted as a full download, whereas .ogg is refused both
    // ways and in either letter case.
    const Case cases[] = {
        {"http://forest.example/music/a.MP3", false, 0, true, ""},
        {"http://forest.example/v1.2/track", false, 0, false,
         "Unable to determine the audio type from the URL (http://forest.example/v1.2/track) . Please specify the "
         "type."},
        {"http://forest.example/song.xm", true, 0, false,
         "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can "
         "play."},
        {"http://forest.example/song.xm", false, 0, true, ""},
        {"http://forest.example/birds.OGG", false, 0, false, "Streaming of 'ogg' on this platform is not supported"},
        {"http://forest.example/birds.ogg", true, 0, false, "Streaming of 'ogg' on this platform is not supported"},
        {"http://forest.example/track", false, 20, true, ""},
    };
    for (const Case& c : cases)
    {
        // Made anew for each case, so the single message expected below belongs to this URL alone.
        LogCapture log;
        MemoryDownload* download = NewDownload(c.url);
        Object* clip = AudioClip::CreateFromDownload(download, c.stream, false, c.type);
        EXPECT_EQ(clip != nullptr, c.made) << c.url;
        if (clip != nullptr)
        {
            EXPECT_EQ(download->GetAudioClip(), clip);
            // One reference is the test's and the other the clip's, so the release at the end of
            // the pass leaves the clip with a live download.
            EXPECT_EQ(download->GetRefCount(), 2);
            m_Objects.push_back(clip);
        }
        else
        {
            EXPECT_EQ(download->GetRefCount(), 1) << "a refused clip keeps no reference";
            ASSERT_EQ(LogCapture::Messages().size(), 1u) << c.url;
            EXPECT_EQ(LogCapture::Messages()[0], c.message);
        }
        WWW::Release(download);
    }
    EXPECT_EQ(AudioTypeFromUrl("http://forest.example/music/a.MP3"), 13);
    MemoryDownload* download = NewDownload(longUrl);
    LogCapture log;
    EXPECT_EQ(AudioClip::CreateFromDownload(download, false, false, 0), nullptr);
    EXPECT_EQ(LogCapture::Messages().size(), 1u);
    WWW::Release(download);
}

TEST_F(AudioDownloadClipTest, CallbacksReadOnlyWhatHasArrived)
{
    std::vector<uint8_t> bytes(300000);
    // Multiplying by the odd number 7 gives 256 different values in a row, so a read from a
    // slightly wrong offset shows up in the comparisons below.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    MemoryDownload* download = NewDownload("http://forest.example/a.wav", bytes);
    // The open callback gets the download's address in place of a file name. The cast to WWW*
    // comes first so that the address is that of the base class, the same one expected back as the
    // handle.
    const char* name = reinterpret_cast<const char*>(static_cast<WWW*>(download));
    unsigned int size = 0;
    void* handle = nullptr;
    void* record = nullptr;
    EXPECT_EQ(AudioDownloadOpen(name, 0, &size, &handle, &record), FMOD_ERR_NOTREADY) << "nothing has arrived";
    EXPECT_EQ(AudioDownloadOpen(nullptr, 0, &size, &handle, &record), FMOD_ERR_INVALID_PARAM);

    // The size reported on opening is an estimate, arrived bytes over progress: 300000 / 0.25 =
    // 1200000.
    download->Arrive(300000, 0.25f);
    ASSERT_EQ(AudioDownloadOpen(name, 0, &size, &handle, &record), FMOD_OK);
    EXPECT_EQ(size, 1200000u);
    EXPECT_EQ(handle, static_cast<void*>(static_cast<WWW*>(download)));
    AudioDownloadClose(handle, record);

    // The estimate at progress 0 is the bytes so far; a huge one stops at 32 bits.
    download->Arrive(300000, 0.0f);
    ASSERT_EQ(AudioDownloadOpen(name, 0, &size, &handle, &record), FMOD_OK);
    EXPECT_EQ(size, 300000u);
    EXPECT_EQ(EstimateDownloadFileSize(300000, -1.0f), 300000u);
    // 4294967295 / 0.5 would be about 8.6 billion, more than an unsigned int holds, so the largest
    // value is expected.
    EXPECT_EQ(EstimateDownloadFileSize(0xFFFFFFFFull, 0.5f), 0xFFFFFFFFu);

    // Fewer bytes than at opening, with the handle still open: 120000 are readable and the
    // estimate is 120000 / 0.4 = 300000. The callbacks must go by the present count and not by the
    // size given when the file was opened.
    download->Arrive(120000, 0.4f);
    // The filler shows where the read stopped: the body's next byte, at 120000, would be 840000
    // mod 256 = 64, not 0xEE.
    std::vector<uint8_t> buffer(65536, 0xEE);
    unsigned int read = 0;
    ASSERT_EQ(AudioDownloadSeek(handle, 100000, record), FMOD_OK);
    // 120000 - 100000 leaves 20000 bytes for a request of 65536. A short read still delivers what
    // there is and reports the end of the file along with the count.
    EXPECT_EQ(AudioDownloadRead(handle, buffer.data(), 65536, &read, record), FMOD_ERR_FILE_EOF);
    EXPECT_EQ(read, 20000u);
    EXPECT_EQ(buffer[0], bytes[100000]);
    EXPECT_EQ(buffer[19999], bytes[119999]);
    EXPECT_EQ(buffer[20000], 0xEE) << "nothing past the arrived bytes";
    EXPECT_EQ(AudioDownloadSeek(handle, 120001, record), FMOD_ERR_FILE_COULDNOTSEEK) << "past the arrived bytes";
    EXPECT_EQ(AudioDownloadSeek(handle, 400000, record), FMOD_ERR_FILE_COULDNOTSEEK) << "past the estimate";
    // The read position is by now at least 100000, far beyond the 100 bytes left, so there is no
    // valid range to copy from.
    download->Arrive(100, 0.4f); // a download that shrank answers not ready
    EXPECT_EQ(AudioDownloadRead(handle, buffer.data(), 10, &read, record), FMOD_ERR_NOTREADY);
    // The fake counts its locks; more than five shows that the callbacks lock the buffer again and
    // again, not once for the life of the handle.
    EXPECT_GT(download->m_Locks, 5);
    AudioDownloadClose(handle, record);
    WWW::Release(download);
}

TEST_F(AudioDownloadClipTest, NotStreamedClipStartsAfterCompletionStreamedOnePlaysWhileItArrives)
{
    StartAudio(256);
    // 9600 samples at 48000 Hz last 0.2 s, so half of the file holds about 0.1 s; the header's
    // share of that half falls within the tolerance used below.
    const std::vector<uint8_t> wav = FMOD::EncodeWav16(Tone(1, 48000, 9600));
    // The count runs on for the whole FMOD system, so each check compares it with a value taken
    // earlier.
    auto audible = [] { return GetAudioManager().GetFMODSystem()->getOutputStatistics().audibleSamples; };
    for (bool stream : {false, true})
    {
        MemoryDownload* download = NewDownload("http://forest.example/birds.wav", wav);
        download->Arrive(wav.size() / 2, 0.5f);
        AudioClip* clip = static_cast<AudioClip*>(AudioClip::CreateFromDownload(download, stream, false, 0));
        ASSERT_NE(clip, nullptr);
        m_Objects.push_back(clip);
        EXPECT_EQ(clip->m_Sound.IsValid(), stream) << "a stream opens at once " << GetAudioManager().GetLastKitError();
        EXPECT_EQ(clip->GetLength() > 0.0f, stream);
        if (!stream)
        {
            download->Arrive(wav.size(), 1.0f);
            // Completion alone does not create the sound. The length stays 0 until the source has
            // been played and frames have run.
            EXPECT_EQ(clip->GetLength(), 0.0f);
        }

        AudioSource* source = NewSourceOf(stream ? "streamed" : "complete", clip);
        const uint64_t before = audible();
        source->Play();
        RunFrames(4);
        EXPECT_GT(audible(), before + 500) << (stream ? "streamed" : "complete");
        EXPECT_NEAR(clip->GetLength(), stream ? 0.1f : 0.2f, 0.002f);
        if (stream)
        {
            // Past what has arrived (0.1 s) the channel waits, silent, instead of ending.
            RunFrames(30);
            EXPECT_TRUE(source->IsPlaying());
            const uint64_t waiting = audible();
            RunFrames(4);
            // An unchanged count while IsPlaying holds is what tells a waiting channel from one
            // that has ended.
            EXPECT_EQ(audible(), waiting);
            // The rest arrives: the clip grows and plays on to its end.
            download->Arrive(wav.size(), 1.0f);
            RunFrames(4);
            EXPECT_NEAR(clip->GetLength(), 0.2f, 0.002f);
            EXPECT_GT(audible(), waiting + 500);
        }
        // Long enough for the 0.2 s to run out. A stream whose download is complete must now end
        // instead of waiting for more data.
        RunFrames(60);
        EXPECT_FALSE(source->IsPlaying()) << (stream ? "streamed" : "complete");
        WWW::Release(download);
    }
}

TEST_F(AudioDownloadClipTest, MpegStreamsWhileItArrivesAndTrackerModulesPlayOnceComplete)
{
    StartAudio(256);
    auto audible = [] { return GetAudioManager().GetFMODSystem()->getOutputStatistics().audibleSamples; };
    struct Case
    {
        const char* url;
        std::vector<uint8_t> bytes;
        bool stream;
        // Sample count over rate: 44100 / 44100 = 1 s, 22050 / 44100 = 0.5 s, and 20 frames of
        // 1152 samples make about 0.52 s.
        float seconds; // the whole clip's length, about
    } cases[] = {
        {"http://forest.example/tone.mp3", sound_fixtures::EncodeMp3(sound_fixtures::Tone(1, 44100, 44100)), true, 1.0f},
        {"http://forest.example/tone.mp3", sound_fixtures::EncodeMp3(sound_fixtures::Tone(2, 44100, 22050)), false, 0.5f},
        {"http://forest.example/quiet.mp2", sound_fixtures::SilentMp2(20), false, 20 * 1152 / 44100.0f},
        {"http://forest.example/square.xm", sound_fixtures::SquareWaveXm(), false, 1.0f},
        {"http://forest.example/square.mod", sound_fixtures::SquareWaveMod(), false, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url);
        MemoryDownload* download = NewDownload(c.url, c.bytes);
        download->Arrive(c.bytes.size() / 2, 0.5f);
        AudioClip* clip = static_cast<AudioClip*>(AudioClip::CreateFromDownload(download, c.stream, false, 0));
        ASSERT_NE(clip, nullptr);
        m_Objects.push_back(clip);
        EXPECT_EQ(clip->m_Sound.IsValid(), c.stream) << GetAudioManager().GetLastKitError();
        const float early = clip->GetLength();
        if (c.stream)
            EXPECT_TRUE(early > 0.1f && early < c.seconds) << "what has arrived so far: " << early;
        else
            EXPECT_EQ(early, 0.0f);
        // The rest comes before Play in each case, so the streamed clip was opened on half of its
        // data and has to pick up the remainder by itself.
        download->Arrive(c.bytes.size(), 1.0f);

        AudioSource* source = NewSourceOf("player", clip);
        const uint64_t before = audible();
        source->Play();
        RunFrames(4);
        // The silent file can never raise the audible count, so its playing state is checked
        // instead.
        if (std::string(c.url).find("quiet") == std::string::npos)
            EXPECT_GT(audible(), before + 500);
        else
            EXPECT_TRUE(source->IsPlaying()) << "silence plays too";
        // MPEG comes in whole frames, with the encoder's delay; a module rings out a little.
        EXPECT_GE(clip->GetLength(), c.seconds * 0.99f);
        EXPECT_LT(clip->GetLength(), c.seconds + 0.2f);
        // The sample count covers all output, so a source left sounding would add to the next
        // case's result.
        source->Stop(true);
        RunFrames(2);
        WWW::Release(download);
    }
}

TEST(AudioDownloadFuzz, SeedsAndMutationsThroughTheFuzzEntry)
{
    FuzzSeeds seeds("Runtime/Audio", "AudioDownload");
    std::vector<uint8_t> wav = FMOD::EncodeWav16(Tone(2, 22050, 3000));
    // The entry's inputs carry one leading byte ahead of the file data, so the WAV itself starts
    // at index 1.
    wav.insert(wav.begin(), 7);
    seeds.Add("wav-in-pieces", wav);
    // 300 bytes are the leading byte and the first 299 of the WAV, which cuts the sound off early.
    // Changing index 0 afterwards leaves the WAV bytes as they were.
    std::vector<uint8_t> truncated(wav.begin(), wav.begin() + 300);
    truncated[0] = 200;
    seeds.Add("truncated-wav", truncated);
    seeds.Add("one-byte", {42, 'R'});
    AudioDownloadFuzzInitialize();
    for (const auto& seed : seeds.Get())
        EXPECT_EQ(AudioDownloadFuzzOneInput(seed.second.data(), seed.second.size()), 0) << seed.first;
    std::mt19937 random(106);
    for (int round = 0; round < 200; ++round)
    {
        // The remainder walks through the seeds in turn, and the copy keeps the stored ones
        // unmutated for WriteIfAsked.
        std::vector<uint8_t> input = seeds.Get()[round % seeds.Get().size()].second;
        MutateFuzzInput(input, random, std::string("\0\1\xff\x7f\x80RIFFWAVEfmt data", 20));
        EXPECT_EQ(AudioDownloadFuzzOneInput(input.data(), input.size()), 0) << round;
    }
    EXPECT_TRUE(seeds.WriteIfAsked());
}
