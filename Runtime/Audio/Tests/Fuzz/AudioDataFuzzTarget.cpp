/*
 * Reads arbitrary bytes into an audio settings, clip or source object and checks that the values
 * it then reports stay in range. Initialization registers the three classes and builds one type
 * tree for each, which later inputs reuse. Each input creates one object, fills it through one of
 * three readers, runs CheckConsistency, queries it and destroys it. A status of 1 reports a value
 * out of range.
 */
#include "Runtime/Audio/Tests/Fuzz/AudioDataFuzzTarget.h"

#include <cmath>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Serialize/TypeTreeBuildTransfer.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
// The kind taken from an input indexes both arrays, so gTrees[i] has to describe kClasses[i].
const int32_t kClasses[3] = {AudioManager::kClassID, AudioClip::kClassID, AudioSource::kClassID};
TypeTree* gTrees[3] = {};

Object* NewObject(int32_t classID)
{
    return CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault);
}
} // namespace

void AudioDataFuzzInitialize()
{
    PrepareEngineForFuzzing();
    RegisterClassCallbacks(AudioManager::kClassID, &RegisterClass<AudioManager>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(AudioClip::kClassID, &RegisterClass<AudioClip>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(AudioSource::kClassID, &RegisterClass<AudioSource>, nullptr, nullptr, nullptr);
    InitializeEngineClasses();
    for (int i = 0; i < 3; ++i)
    {
        Object* object = NewObject(kClasses[i]);
        gTrees[i] = new TypeTree();
        BuildObjectTypeTree(*object, *gTrees[i], 0);
        DestroyObject(object);
    }
}

int AudioDataFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t options = data[0];
    // Two bits give 0 to 3 and the remainder folds 3 back to 0, so an options byte of 7 selects
    // the audio settings.
    const int kind = (options & 3) % 3;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 1, data + size);
    Object* object = NewObject(kClasses[kind]);
    // Bit 3 is tested first, so bit 2 has no effect when both are set: options 12 reads with the
    // tree, options 4 reads swapped.
    if ((options & 8) != 0)
        ReadFieldsWithTree(*object, *gTrees[kind], bytes);
    else if ((options & 4) != 0)
        ReadFields<SwappedStreamReadTransfer>(*object, bytes);
    else
        ReadFields<StreamReadTransfer>(*object, bytes);
    object->CheckConsistency();
    int status = 0;
    if (AudioManager* manager = ObjectCast<AudioManager>(object))
    {
        // Whatever was stored, the settings the sound system starts from are in range.
        if (!(manager->GetVolume() >= 0.0f && manager->GetVolume() <= 1.0f) || manager->GetSpeakerMode() < 1 ||
            manager->GetSpeakerMode() > 7 || manager->GetRealVoiceCount() < 1 || manager->GetRealVoiceCount() > 255 ||
            manager->GetVirtualVoiceCount() < 1 || manager->GetVirtualVoiceCount() > 4095 ||
            manager->GetSampleRate() < 0 || manager->GetSampleRate() > 96000 ||
            !(manager->GetRolloffScale() >= 0.0f && manager->GetRolloffScale() <= 10.0f))
            status = 1;
    }
    else if (AudioClip* clip = ObjectCast<AudioClip>(object))
    {
        // The results are dropped; the queries only have to run on whatever fields were read.
        clip->GetFMODMode();
        clip->GetHandleFlags();
        clip->GetLength();
    }
    else if (AudioSource* source = ObjectCast<AudioSource>(object))
    {
        // The conditions are written as negated ranges because a NaN fails every comparison and so
        // counts as out of range too.
        if (!(source->GetVolume() >= 0.0f && source->GetVolume() <= 1.0f) ||
            !(source->GetMaxDistance() >= source->GetMinDistance()))
            status = 1;
        for (float distance : {0.0f, 1.0f, 1000.0f})
        {
            const float gain = CalculateRolloffGain(*source, distance);
            if (!(gain >= 0.0f && gain <= 1.0f))
                status = 1;
        }
    }
    DestroyObject(object);
    return status;
}
