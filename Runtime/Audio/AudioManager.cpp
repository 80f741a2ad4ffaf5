/*
 * Owns the kit's system object and runs the game's audio on it. AwakeAfterLoad creates the system,
 * or resets it when settings that need a new output have changed; InitializeSoundSystem builds the
 * output, the master DSP, the four channel groups and the sound manager, and ShutdownSoundSystem
 * takes them down in dependency order. Update drives mixers, scheduled sources, listeners and
 * sources once a frame before it updates the kit. The m_Applied fields hold the settings last
 * acted on, and comparing them with the loaded ones decides whether a reset is needed.
 * Configuration changes are collected in flags and reported by NotifyConfigurationChanged.
 */
#include "Runtime/Audio/AudioManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioDownload.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioScriptingClasses.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/FMODCallbacks.h"
#include "Runtime/Audio/Mixer/AudioMixer.h"
#include "Runtime/Audio/SoundChannel.h"
#include "Runtime/Audio/SoundHandle.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingClassCache.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Time/TimeManager.h"

namespace
{
const char* const kManagerFile = "Runtime/Audio/AudioManager";
// Passes the kit's result on to ReportFMODResult with the text of the call; the outcome can be
// tested, as RerouteReverb does to stop at the first failure.
#define MANAGER_CHECK(call) ReportFMODResult((call), kManagerFile, __LINE__, #call)

const char* const kPrefixInitialize = "FMOD failed to initialize ... ";
const char* const kPrefixChannelGroups = "FMOD failed to setup channel groups ... ";

// Null until a query is set, and Update takes null as "not paused".
bool (*gPlayerPausedQuery)() = nullptr;

std::vector<AudioManager::ConfigurationChangedCallback>& ConfigurationCallbacks()
{
    static std::vector<AudioManager::ConfigurationChangedCallback> s_Callbacks;
    return s_Callbacks;
}

// The master DSP counts every mixed frame and passes the mix on unchanged.
int32_t MasterDSPProcess(AudioEffectState* state, float* in, float* out, uint32_t length, int32_t inChannels,
                         int32_t outChannels)
{
    (void)state;
    (void)outChannels;
    std::atomic<uint64_t>& tick = GetAudioDSPState().dspTick;
    // A separate load and store loses no counts as long as one thread at a time writes the tick.
    // InitializeSoundSystem stores its starting value before this DSP is created.
    tick.store(tick.load(std::memory_order_relaxed) + length, std::memory_order_relaxed);
    // The samples are interleaved: 1024 frames of 2 channels are 2048 floats. A negative channel
    // count copies nothing.
    std::memcpy(out, in, sizeof(float) * length * static_cast<uint32_t>(std::max(inChannels, 0)));
    return 0;
}

// The 8-byte record handed to the kit's init: the iOS audio session category, then a
// zero byte, a byte that is 1 unless other apps' music is overridden, two zero bytes.
struct IOSInitRecord
{
    uint32_t category;
    uint8_t zero;
    uint8_t mixWithOthers;
    uint8_t padding[2];
};
static_assert(sizeof(IOSInitRecord) == 8, "the kit reads 8 bytes");

bool GuidIsZero(const FMOD_GUID& guid)
{
    static const FMOD_GUID kZero = {};
    return std::memcmp(&guid, &kZero, sizeof(guid)) == 0;
}
} // namespace

AudioManager& GetAudioManager()
{
    // The result is dereferenced unchecked, so this is for callers that know the manager exists;
    // others use GetAudioManagerPtr and test for null.
    return *static_cast<AudioManager*>(FindGameManager(kAudioManagerManagerSlot));
}

AudioManager* GetAudioManagerPtr()
{
    return ObjectCast<AudioManager>(FindGameManager(kAudioManagerManagerSlot));
}

bool IsAudioDisabled()
{
    const AudioManager* manager = GetAudioManagerPtr();
    // A missing manager counts as disabled, which lets callers ask at any time.
    return manager == nullptr || manager->IsAudioDisabled();
}

void SetAudioPlayerPausedQuery(bool (*query)())
{
    gPlayerPausedQuery = query;
}

// Settings after the global-manager fields; the string and the two flags are each
// followed by padding to 4.
template <class TransferFunction>
void AudioManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The fields below are plain values and a string, with no object references to remap.
    if constexpr (TransferFunction::IsRemapping())
        return;
    // The order of these calls is the order of the data, so fields can't be moved without changing
    // the format.
    transfer.Transfer(m_Volume, "m_Volume", kMetaIntegerAsBool);
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_DefaultSpeakerMode, "Default Speaker Mode");
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_DSPBufferSize, "m_DSPBufferSize");
    transfer.Transfer(m_VirtualVoiceCount, "m_VirtualVoiceCount");
    transfer.Transfer(m_RealVoiceCount, "m_RealVoiceCount");
    transfer.Transfer(m_SpatializerPlugin, "m_SpatializerPlugin");
    transfer.Align();
    transfer.Transfer(m_DisableAudio, "m_DisableAudio");
    transfer.Transfer(m_VirtualizeEffects, "m_VirtualizeEffects");
    transfer.Align();
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(AudioManager)

AudioManager::AudioManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

AudioManager::~AudioManager()
{
    // The links live inside the sources and listeners, which may outlive the manager. Clearing
    // nulls them, so a later Unlink does not write into a head that is gone.
    m_Sources.Clear();
    m_Listeners.Clear();
    m_ScheduledSources.Clear();
}

void AudioManager::Reset()
{
    Super::Reset();
    m_Volume = 1.0f;
    m_RolloffScale = 1.0f;
    m_DopplerFactor = 1.0f;
    m_DefaultSpeakerMode = 2;
    // Zero for the sample rate or the buffer size means the kit's own value, which
    // InitializeOutput fills in.
    m_SampleRate = 0;
    m_DSPBufferSize = 0;
    m_VirtualVoiceCount = 512;
    m_RealVoiceCount = 32;
    m_SpatializerPlugin.clear();
    m_CurrentDevice = {};
    m_PreferredDevice = {};
    m_DisableAudio = false;
    m_VirtualizeEffects = true;
}

void AudioManager::CheckConsistency()
{
    // InitializeOutput runs these checks too, so values stored by SetSettings are brought into
    // range before the kit sees them. A negative sample rate or buffer size becomes 0, the kit's
    // default.
    Super::CheckConsistency();
    // NaN settings (a damaged file) take the defaults rather than reaching the kit.
    m_Volume = std::isnan(m_Volume) ? 1.0f : std::clamp(m_Volume, 0.0f, 1.0f);
    m_RolloffScale = std::isnan(m_RolloffScale) ? 1.0f : std::clamp(m_RolloffScale, 0.0f, 10.0f);
    m_DopplerFactor = std::isnan(m_DopplerFactor) ? 1.0f : std::clamp(m_DopplerFactor, 0.0f, 10.0f);
    m_DefaultSpeakerMode = std::clamp(m_DefaultSpeakerMode, 1, 7);
    m_SampleRate = std::clamp(m_SampleRate, 0, 96000);
    m_DSPBufferSize = std::clamp(m_DSPBufferSize, 0, 8192);
    m_VirtualVoiceCount = std::clamp(m_VirtualVoiceCount, 1, 4095);
    m_RealVoiceCount = std::clamp(m_RealVoiceCount, 1, 255);
}

void AudioManager::SetSettings(int32_t speakerMode, int32_t sampleRate, int32_t dspBufferSize, int32_t virtualVoices,
                               int32_t realVoices)
{
    // Only stores the values. They take effect when the output is next initialized, through a
    // reset or through AwakeAfterLoad noticing the difference.
    m_DefaultSpeakerMode = speakerMode;
    m_SampleRate = sampleRate;
    m_DSPBufferSize = dspBufferSize;
    m_VirtualVoiceCount = virtualVoices;
    m_RealVoiceCount = realVoices;
}

void AudioManager::SetVolume(float volume)
{
    // NaN keeps the present volume; std::clamp would let it through, since each of its comparisons
    // with NaN is false.
    m_Volume = std::isnan(volume) ? m_Volume : std::clamp(volume, 0.0f, 1.0f);
    ApplyVolume();
}

void AudioManager::ApplyVolume()
{
    // Only the two UseVolume groups are scaled. Their parents, the IgnoreVolume groups, keep their
    // level, so sounds placed directly in those are unaffected. Before initialization the groups
    // are null and the volume waits for the next call.
    m_AppliedVolume = m_Volume;
    if (m_ChannelGroup_FX_UseVolume != nullptr)
        MANAGER_CHECK(m_ChannelGroup_FX_UseVolume->setVolume(m_AppliedVolume));
    if (m_ChannelGroup_NoFX_UseVolume != nullptr)
        MANAGER_CHECK(m_ChannelGroup_NoFX_UseVolume->setVolume(m_AppliedVolume));
}

bool AudioManager::CheckKitResult(FMOD_RESULT result, const char* prefix)
{
    // Success leaves the stored error alone, so m_LastError and its text describe the latest
    // failure, not the latest call.
    if (result == FMOD_OK)
        return true;
    m_LastErrorText = FMOD_ErrorString(result);
    m_LastError = result;
    ErrorString(FormatString("%s%s", prefix, m_LastErrorText.c_str()));
    return false;
}

bool AudioManager::InitializeSoundSystem()
{
    // Returns true only when every stage succeeded. A reset comes back here with the closed system
    // object still in m_FMODSystem and skips its creation.
    if (m_DisableAudio)
        return false;
    if (m_FMODSystem == nullptr)
    {
        // The memory hooks must be in place before the kit allocates anything, so they come before
        // FMOD_System_Create.
        FMOD_Memory_Initialize(nullptr, 0, &FMODMemoryAlloc, &FMODMemoryRealloc, &FMODMemoryFree, FMOD_MEMORY_ALL);
        if (!CheckKitResult(FMOD_System_Create(&m_FMODSystem), kPrefixInitialize))
        {
            m_FMODSystem = nullptr;
            return false;
        }
        m_FMODSystem->setFileSystem(&FMODFileOpen, &FMODFileClose, &FMODFileRead, &FMODFileSeek, nullptr, nullptr, -1);
    }
    unsigned int version = 0;
    MANAGER_CHECK(m_FMODSystem->getVersion(&version));
    if (!InitializeOutput())
    {
        // ShutdownSoundSystem closes the system but keeps the object, so the release is done here.
        // With m_DisableAudio set, later calls return at the top instead of trying the output
        // again.
        ShutdownSoundSystem();
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
        m_DisableAudio = true;
        return false;
    }
    if (!CheckKitResult(m_FMODSystem->setStreamBufferSize(64000, 4), kPrefixInitialize) ||
        !CheckKitResult(m_FMODSystem->setCallback(&FMODSystemCallback), "FMOD failed to setup system callbacks ... ") ||
        !CheckKitResult(m_FMODSystem->set3DRolloffCallback(&AudioManager::RolloffCallback),
                        "FMOD failed to setup channel callbacks ... ") ||
        !CheckKitResult(m_FMODSystem->getMasterChannelGroup(&m_ChannelGroup_FMODMaster), kPrefixChannelGroups))
        return false;

    AudioDSPState& dspState = GetAudioDSPState();
    int rate = 0;
    m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    unsigned int bufferLength = 0;
    m_FMODSystem->getDSPBufferSize(&bufferLength, nullptr);
    unsigned int hi = 0, lo = 0;
    // The kit's 64-bit clock comes in two halves: hi 1 and lo 5 make 4294967301. The tick starts
    // from it, and the master DSP counts on from there.
    m_FMODSystem->getDSPClock(&hi, &lo);
    dspState.sampleRate.store(static_cast<uint32_t>(rate), std::memory_order_relaxed);
    dspState.dspBufferSize.store(bufferLength, std::memory_order_relaxed);
    dspState.dspTick.store((static_cast<uint64_t>(hi) << 32) | lo, std::memory_order_relaxed);

    // Zeroed first, so the callbacks this effect lacks are null and its name stays terminated
    // after strncpy. The two sizes match the record sizes asserted in the header.
    AudioEffectDefinition master = {};
    master.structSize = 136;
    master.parameterStructSize = 64;
    std::strncpy(master.name, "MasterDSP", sizeof(master.name) - 1);
    master.process = &MasterDSPProcess;
    m_MasterDSPDefinition = AudioEffectDefinitionHandle::Create(master);
    m_MasterDSP = m_MasterDSPDefinition.CreateDSP(m_FMODSystem, &dspState, nullptr, nullptr);
    if (m_MasterDSP != nullptr)
        MANAGER_CHECK(m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, 0));

    // Names and group pointers are paired by index, so both arrays must keep the same order.
    const char* names[4] = {"FX_IgnoreVol", "FX_UseVol", "NoFX_IgnoreVol", "NoFX_UseVol"};
    FMOD::ChannelGroup** groups[4] = {&m_ChannelGroup_FX_IgnoreVolume, &m_ChannelGroup_FX_UseVolume,
                                      &m_ChannelGroup_NoFX_IgnoreVolume, &m_ChannelGroup_NoFX_UseVolume};
    for (int i = 0; i < 4; ++i)
        if (!CheckKitResult(m_FMODSystem->createChannelGroup(names[i], groups[i]), kPrefixChannelGroups))
            return false;
    // Each UseVolume group hangs below its IgnoreVolume group, and both of those below the master.
    // Filters put on FX_IgnoreVol thus process FX_UseVol too, while the NoFX branch goes around
    // them.
    if (!CheckKitResult(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_FX_IgnoreVolume), kPrefixChannelGroups) ||
        !CheckKitResult(m_ChannelGroup_FX_IgnoreVolume->addGroup(m_ChannelGroup_FX_UseVolume), kPrefixChannelGroups) ||
        !CheckKitResult(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_NoFX_IgnoreVolume), kPrefixChannelGroups) ||
        !CheckKitResult(m_ChannelGroup_NoFX_IgnoreVolume->addGroup(m_ChannelGroup_NoFX_UseVolume),
                        kPrefixChannelGroups))
        return false;
    RerouteReverb();

    // InitializeOutput may have lowered m_AppliedSpeakerMode to what the driver supports. The
    // requested values are stored here instead, since AwakeAfterLoad compares against them: with 6
    // requested and 3 used, keeping the 3 would cause a reset on every load.
    m_AppliedSpeakerMode = m_DefaultSpeakerMode;
    m_AppliedSampleRate = m_SampleRate;
    m_AppliedDSPBufferSize = m_DSPBufferSize;
    m_AppliedVirtualVoiceCount = m_VirtualVoiceCount;
    m_AppliedRealVoiceCount = m_RealVoiceCount;
    m_AppliedVirtualizeEffects = m_VirtualizeEffects;
    m_SoundManager = TALVO_NEW(SoundManager, kMemAudio)(m_FMODSystem);
    return true;
}

// The kit's reverb unit feeds the output beside the master group: moved below the master's
// chain, it is mixed in before the master DSP and counted by it.
void AudioManager::RerouteReverb()
{
    // Brings the kit up to date before its DSP graph is walked.
    MANAGER_CHECK(m_FMODSystem->update());
    FMOD::DSP* dspMaster = nullptr;
    FMOD::DSP* dspMasterParent = nullptr;
    FMOD::DSP* dspTarget = nullptr;
    if (!MANAGER_CHECK(m_ChannelGroup_FMODMaster->getDSPHead(&dspMaster)) || dspMaster == nullptr)
        return;
    // The master head's output is the unit that the reverb also feeds.
    if (!MANAGER_CHECK(dspMaster->getOutput(0, &dspMasterParent, NULL)) || dspMasterParent == nullptr)
        return;
    if (!MANAGER_CHECK(dspMaster->getInput(0, &dspTarget, NULL)) || dspTarget == nullptr)
        return;
    // Two steps down from the head, following the first input each time, is the unit that will
    // receive the reverb. A link that is missing on the way leaves the graph as it was.
    if (!MANAGER_CHECK(dspTarget->getInput(0, &dspTarget, NULL)) || dspTarget == nullptr)
        return;
    int numInputs = 0;
    if (!MANAGER_CHECK(dspMasterParent->getNumInputs(&numInputs)))
        return;
    for (int n = 0; n < numInputs; ++n)
    {
        FMOD::DSP* dspToBeRerouted = nullptr;
        if (!MANAGER_CHECK(dspMasterParent->getInput(n, &dspToBeRerouted, NULL)) || dspToBeRerouted == nullptr)
            return;
        char namebuf[32] = {};
        MANAGER_CHECK(dspToBeRerouted->getInfo(namebuf, NULL, NULL, NULL, NULL));
        // Eleven bytes cover the ten letters and the terminator, so a longer name that merely
        // starts the same does not match.
        if (std::memcmp(namebuf, "SFX Reverb", 11) != 0)
            continue;
        // Cuts the outputs only; the reverb keeps its own inputs and so still receives what is
        // sent to it.
        MANAGER_CHECK(dspToBeRerouted->disconnectAll(false, true));
        MANAGER_CHECK(dspTarget->addInput(dspToBeRerouted, NULL));
        // The parent lost this input: the next one moved into its place.
        --n;
        // The count shrinks as well, or the last pass would ask for an input that no longer
        // exists. With inputs A, reverb, B, the reverb goes at n = 1 and the next pass looks at
        // index 1 again, now B, with a count of 2.
        --numInputs;
    }
}

bool AudioManager::InitializeOutput()
{
    // Speaker mode, buffer size, format and voice count all have to be set before init, so the
    // order of the steps below matters. A false return makes InitializeSoundSystem give up on
    // audio.
    CheckConsistency();
    int drivers = 0;
    if (!CheckKitResult(m_FMODSystem->getNumDrivers(&drivers), "FMOD failed to get number of drivers ... "))
        return false;
    // With no output device the null output is chosen, so the system can still start.
    if (drivers == 0 &&
        !CheckKitResult(m_FMODSystem->setOutput(FMOD_OUTPUTTYPE_NOSOUND), "FMOD failed to initialize nosound device ... "))
        return false;
    int driver = 0;
    m_FMODSystem->getDriver(&driver);
    int controlPanelRate = 0;
    if (!CheckKitResult(m_FMODSystem->getDriverCaps(driver, &m_DriverCaps, &controlPanelRate, &m_DriverSpeakerMode),
                        "FMOD failed to get driver capabilities ... "))
        return false;
    m_AppliedSpeakerMode = m_DefaultSpeakerMode;
    m_AppliedSampleRate = m_SampleRate;
    m_AppliedDSPBufferSize = m_DSPBufferSize;
    m_AppliedVirtualVoiceCount = m_VirtualVoiceCount;
    m_AppliedRealVoiceCount = m_RealVoiceCount;
    // A driver with fewer speakers caps the mode: 6 requested on a driver reporting 3 gives 3. A
    // request of 7 is exempt and goes to the kit as it is.
    if (m_DriverSpeakerMode < m_DefaultSpeakerMode && m_DefaultSpeakerMode != 7)
        m_AppliedSpeakerMode = m_DriverSpeakerMode;

    IOSInitRecord record = {};
    const PlayerSettings* player = FindPlayerSettings();
    const bool recording = player != nullptr && player->prepareIOSForRecording;
    const bool overrideMusic = player != nullptr && player->overrideIPodMusic;
    // Recording outranks the music override in the category, but the mixing byte follows the
    // override alone: with both set the record holds 4 and 0, with neither 1 and 1. Missing player
    // settings count as neither.
    record.category = recording ? 4u : (overrideMusic ? 2u : 1u);
    record.mixWithOthers = overrideMusic ? 0 : 1;

    if (m_FMODSystem->setSpeakerMode(m_AppliedSpeakerMode) != FMOD_OK)
    {
        WarningString("FMOD could not set speaker mode to the one specified in the project settings. Falling back to "
                      "stereo.");
        // Stereo is the only fallback; if that is refused too, initialization fails.
        if (!CheckKitResult(m_FMODSystem->setSpeakerMode(FMOD_SPEAKERMODE_STEREO), "FMOD failed to set speaker mode ... "))
            return false;
        m_AppliedSpeakerMode = FMOD_SPEAKERMODE_STEREO;
    }
    unsigned int length = 0;
    int buffers = 0;
    // The kit's own buffer length is kept from the first run, before anything is set. After a
    // reset the query could return the previous setting, and a setting of 0 could no longer bring
    // the default back.
    if (m_DefaultDSPBufferSize == 0)
    {
        m_FMODSystem->getDSPBufferSize(&length, nullptr);
        m_DefaultDSPBufferSize = static_cast<int32_t>(length);
    }
    // Asked again for the number of buffers, which is handed back unchanged below; only the length
    // is configurable.
    if (!CheckKitResult(m_FMODSystem->getDSPBufferSize(&length, &buffers), "FMOD failed to get number of DSP buffers"))
        return false;
    const int32_t wanted = m_DSPBufferSize != 0 ? m_DSPBufferSize : m_DefaultDSPBufferSize;
    if (!CheckKitResult(m_FMODSystem->setDSPBufferSize(static_cast<unsigned int>(wanted), buffers),
                        "FMOD failed to set DSP Buffer size ... "))
        return false;
    int rate = 0, format = 0, resampler = 0;
    if (!CheckKitResult(m_FMODSystem->getSoftwareFormat(&rate, &format, nullptr, nullptr, &resampler, nullptr),
                        "FMOD failed to get driver capabilities ... "))
        return false;
    // A setting of 0 keeps the rate the kit reported. A rate it rejects as invalid is replaced by
    // that same reported rate, and only a second refusal is an error.
    FMOD_RESULT result =
        m_FMODSystem->setSoftwareFormat(m_SampleRate != 0 ? m_SampleRate : rate, format, 0, 8, resampler);
    if (result == FMOD_ERR_INVALID_PARAM)
        result = m_FMODSystem->setSoftwareFormat(rate, format, 0, 8, resampler);
    if (!CheckKitResult(result, "FMOD failed to get driver capabilities ... "))
        return false;
    if (!CheckKitResult(m_FMODSystem->setSoftwareChannels(m_RealVoiceCount), "FMOD failed to set software channel count ... "))
        return false;
    // The virtual voice count is the number of channels the kit offers; the real voice count set
    // above limits how many of them are mixed at once.
    result = m_FMODSystem->init(m_VirtualVoiceCount, 0, &record);
    if (result != FMOD_OK)
    {
        // The second attempt differs only in its output type, and its result alone decides the
        // outcome.
        ErrorString("FMOD failed to initialize the output device, attempting to initialize the null output.");
        m_FMODSystem->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
        result = m_FMODSystem->init(m_VirtualVoiceCount, 0, &record);
    }
    return CheckKitResult(result, kPrefixInitialize);
}

void AudioManager::ShutdownSoundSystem()
{
    // Users go before what they use: sources, filters and mixers first, then the groups and the
    // master DSP, then the clips' sounds and the sound manager, and the system's close last.
    if (m_FMODSystem == nullptr)
        return;
    // Script filters keep their bypass across the reset.
    for (AudioCustomFilter* customFilter : GetAllAudioCustomFilters())
        if (FMOD::DSP* dsp = customFilter->GetDSPIfExists())
        {
            AudioCustomFilter* owner = nullptr;
            // The bypass has to be read while the DSP still exists; ResetSoundSystem puts the
            // saved value on the new one.
            if (MANAGER_CHECK(dsp->getUserData((void**)&owner)) && owner != nullptr)
                MANAGER_CHECK(dsp->getBypass(&owner->m_SavedBypassState));
        }
    // The global lists are walked, not the manager's, so disabled sources and listeners let go of
    // their kit objects as well.
    GetAllAudioSources().ForEachOldestFirst([](AudioSource* source) { source->ReleaseResources(); });
    GetAllAudioListeners().ForEachOldestFirst([](AudioListener* listener) { listener->ReleaseFilterDSPs(); });
    m_Mixers.ForEachOldestFirst([](AudioMixer* mixer) { mixer->ReleaseRuntime(); });
    // The system's close releases every DSP: no filter may keep one.
    for (AudioCustomFilter* customFilter : std::vector<AudioCustomFilter*>(GetAllAudioCustomFilters()))
        customFilter->Cleanup();
    // Each pointer is nulled after its release, which is how ApplyVolume and AttachFilterChain
    // recognise that there are no groups.
    FMOD::ChannelGroup** groups[4] = {&m_ChannelGroup_FX_IgnoreVolume, &m_ChannelGroup_NoFX_IgnoreVolume,
                                      &m_ChannelGroup_FX_UseVolume, &m_ChannelGroup_NoFX_UseVolume};
    for (FMOD::ChannelGroup** group : groups)
        if (*group != nullptr)
        {
            MANAGER_CHECK((*group)->release());
            *group = nullptr;
        }
    if (m_MasterDSP != nullptr)
    {
        MANAGER_CHECK(m_MasterDSP->release());
        m_MasterDSP = nullptr;
    }
    m_MasterDSPDefinition.Reset();
    // The master group belongs to the kit, so it is only forgotten, not released.
    m_ChannelGroup_FMODMaster = nullptr;
    // Sounds go only after the sources have released their resources, so none is unloaded under a
    // source still using it.
    GetAllAudioClips().ForEachOldestFirst([](AudioClip* clip) { clip->UnloadSound(); });
    if (m_SoundManager != nullptr)
    {
        SoundManager* manager = m_SoundManager;
        DeleteLabelled(manager, kMemAudio);
        m_SoundManager = nullptr;
    }
    // Closed but not released: a reset initializes the same system object again.
    m_FMODSystem->close();
}

void AudioManager::ResetSoundSystem()
{
    if (m_FMODSystem == nullptr)
        return;
    // Rebuilds everything that hung on the old output: clips first, because sources need their
    // sounds, then sources, listener chains and script filters, and finally the notification.
    ++m_ResetCount;
    ShutdownSoundSystem();
    InitializeSoundSystem();
    GetAllAudioClips().ForEachOldestFirst([](AudioClip* clip) {
        // Persistent clips are read from disk again. Others load now only if they are preloaded
        // and not streamed; the remaining ones stay unloaded here.
        if (clip->IsPersistent())
            clip->ReloadFromDisk();
        else if (clip->IsPreloaded() && !clip->IsStreamed())
            clip->LoadSound();
    });
    GetAllAudioSources().ForEachOldestFirst([](AudioSource* source) { source->AwakeAfterLoad(0); });
    // Only listeners registered with the manager get their chain back, although the shutdown
    // released the filters of all.
    m_Listeners.ForEachOldestFirst([](AudioListener* listener) { listener->AttachFilterChain(); });
    for (AudioCustomFilter* customFilter : GetAllAudioCustomFilters())
    {
        MonoBehaviour* behaviour = customFilter->GetBehaviour();
        if (FMOD::DSP* dsp = customFilter->GetDSP())
        {
            AudioCustomFilter* owner = nullptr;
            // Restores what the shutdown saved. If the DSP's user data gives no filter, the bypass
            // follows the script's enabled state instead.
            if (dsp->getUserData((void**)&owner) == FMOD_OK && owner != nullptr)
                MANAGER_CHECK(dsp->setBypass(customFilter->m_SavedBypassState));
            else
                MANAGER_CHECK(dsp->setBypass(!behaviour->GetEnabled()));
        }
    }
    if (m_ScriptBuffers != nullptr)
        m_ScriptBuffers->Refresh();
    // A reset counts as a configuration change by itself. Whether the device changed as well is
    // left to m_DeviceChanged, which SetOutputDevice sets.
    m_ConfigurationChanged = true;
    NotifyConfigurationChanged();
}

void AudioManager::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    if (m_DisableAudio)
        return;
    // The first load creates the system. The applied values then equal the settings, so the
    // comparison below does not reset what was just built.
    if (m_FMODSystem == nullptr)
    {
        InitializeSoundSystem();
        m_IsListenerPaused = false;
        if (m_FMODSystem == nullptr)
            return;
    }
    // These five need a new output. Volume, Doppler and rolloff are not compared, because they can
    // be applied to a running system, as is done at the end.
    const bool unchanged = m_AppliedSampleRate == m_SampleRate && m_AppliedDSPBufferSize == m_DSPBufferSize &&
                           m_AppliedSpeakerMode == m_DefaultSpeakerMode &&
                           m_AppliedVirtualVoiceCount == m_VirtualVoiceCount &&
                           m_AppliedRealVoiceCount == m_RealVoiceCount;
    if (unchanged)
    {
        if (m_VirtualizeEffects != m_AppliedVirtualizeEffects)
        {
            // A change of effect virtualization only needs the registered sources' spatializers
            // updated, which avoids the interruption of a reset.
            m_Sources.ForEachOldestFirst([](AudioSource* source) { source->UpdateSpatializerActive(true); });
            m_AppliedVirtualizeEffects = m_VirtualizeEffects;
        }
    }
    else
    {
        ResetSoundSystem();
        if (m_FMODSystem == nullptr)
            return;
    }
    // A reset made new groups that know nothing of the volume, so it is applied after both paths.
    ApplyVolume();
    // The 1.0 in the middle is the kit's distance factor: one world unit is one metre.
    MANAGER_CHECK(m_FMODSystem->set3DSettings(m_DopplerFactor, 1.0f, m_RolloffScale));
}

void AudioManager::PrepareForDestroy()
{
    // The shutdown below finds sources and listeners through the global lists, so emptying the
    // manager's lists first loses none of them.
    m_Sources.Clear();
    m_Listeners.Clear();
    m_ScheduledSources.Clear();
    if (m_FMODSystem != nullptr)
    {
        ShutdownSoundSystem();
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
    }
    // Cleared only now, because the shutdown walks m_Mixers to release their runtime state.
    m_Mixers.Clear();
    m_EffectDefinitions.clear();
    if (m_ScriptBuffers != nullptr)
    {
        ScriptAudioBuffers* buffers = m_ScriptBuffers;
        // The field is cleared before the deletion, so nothing that runs meanwhile can reach
        // half-destroyed buffers through it.
        m_ScriptBuffers = nullptr;
        DeleteLabelled(buffers, kMemAudio);
    }
    Super::PrepareForDestroy();
}

void AudioManager::AddConfigurationChangedCallback(ConfigurationChangedCallback callback)
{
    auto& callbacks = ConfigurationCallbacks();
    // A callback registered twice is kept once, so it is called once per change and one removal is
    // enough.
    if (std::find(callbacks.begin(), callbacks.end(), callback) == callbacks.end())
        callbacks.push_back(callback);
}

void AudioManager::RemoveConfigurationChangedCallback(ConfigurationChangedCallback callback)
{
    auto& callbacks = ConfigurationCallbacks();
    callbacks.erase(std::remove(callbacks.begin(), callbacks.end(), callback), callbacks.end());
}

FMOD::Sound* AudioManager::CreateSoundFromDownload(const AudioClipLegacyData& data, int32_t frequency, int32_t channels)
{
    // Creates a sound that the kit reads through the download callbacks. Failures give null; the
    // kit's error is stored but, unlike in CheckKitResult, not logged.
    if (m_FMODSystem == nullptr || data.download == nullptr)
        return nullptr;
    FMOD_CREATESOUNDEXINFO exinfo;
    std::memset(&exinfo, 0, sizeof(exinfo));
    // The kit reads cbsize to learn which layout of the structure it has been given.
    exinfo.cbsize = 216;
    exinfo.decodebuffersize = 16384;
    exinfo.suggestedsoundtype = data.audioType;
    exinfo.defaultfrequency = frequency;
    exinfo.format = data.sampleFormat;
    exinfo.numchannels = channels;
    exinfo.useropen = &AudioDownloadOpen;
    exinfo.userclose = &AudioDownloadClose;
    exinfo.userread = &AudioDownloadRead;
    exinfo.userseek = &AudioDownloadSeek;
    // The download reaches the callbacks as user data, and a streamed sound goes on reading after
    // this function returns. The download must therefore outlive the sound.
    exinfo.userdata = data.download;
    FMOD_MODE mode = FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_OFF;
    mode |= data.audioType == 13 ? FMOD_MPEGSEARCH : FMOD_IGNORETAGS;
    if (data.stream)
        mode |= FMOD_CREATESTREAM;
    else
        mode |= data.keepCompressed ? FMOD_CREATECOMPRESSEDSAMPLE : FMOD_CREATESAMPLE;
    // Raw data has no header, so the kit relies on the frequency, format and channel count given
    // above.
    if (data.audioType == 16)
        mode |= FMOD_OPENRAW;
    FMOD::Sound* sound = nullptr;
    const FMOD_RESULT result =
        m_FMODSystem->createSound(reinterpret_cast<const char*>(data.download), mode, &exinfo, &sound);
    if (result != FMOD_OK)
    {
        m_LastErrorText = FMOD_ErrorString(result);
        m_LastError = result;
        return nullptr;
    }
    return sound;
}

namespace
{
// The script buffers follow the managed runtime: built again after every load of the
// assemblies, let go when the runtime stops.
void RefreshScriptAudioBuffers()
{
    // The runtime may load or stop while there is no manager; there are no buffers to handle then.
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->GetScriptBufferCache().Refresh();
}

void ReleaseScriptAudioBuffers()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->GetScriptBufferCache().Release();
}
} // namespace

ScriptAudioBuffers& AudioManager::GetScriptBufferCache()
{
    // Created on first use. The callback only runs at the next load of the assemblies, so the
    // first Refresh is made here. The registration check keeps a later manager, or a cache created
    // anew, from registering the pair twice.
    if (m_ScriptBuffers == nullptr)
    {
        m_ScriptBuffers = TALVO_NEW(ScriptAudioBuffers, kMemAudio)();
        m_ScriptBuffers->Refresh();
        if (!IsScriptingClassCacheInitCallbackRegistered(&RefreshScriptAudioBuffers))
            RegisterScriptingClassCacheCallbacks(&RefreshScriptAudioBuffers, &ReleaseScriptAudioBuffers);
    }
    return *m_ScriptBuffers;
}

void AudioManager::NotifyConfigurationChanged()
{
    if (!m_ConfigurationChanged)
        return;
    // Both flags are cleared before any callback runs, so a callback that resets the system raises
    // them again for a nested call instead of having its change wiped out afterwards.
    m_ConfigurationChanged = false;
    const bool deviceChanged = m_DeviceChanged;
    m_DeviceChanged = false;
    const int32_t depth = m_NotificationDepth++;
    // Depth 0 is the first notification and depth 1 one caused by a callback; both are delivered.
    // A third level, depth 2, logs the error instead, which ends a callback that resets the system
    // every time.
    if (depth < 2)
    {
        // Walks a copy, so callbacks may add or remove entries while it runs.
        for (ConfigurationChangedCallback callback : std::vector<ConfigurationChangedCallback>(ConfigurationCallbacks()))
            callback(deviceChanged);
        InvokeManagedAudioConfigurationChanged(deviceChanged);
    }
    else
        ErrorString("It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls "
                    "have been aborted after two recursions. Use the deviceWasChanged argument to only call "
                    "AudioSettings.SetConfiguration in response to device changes.");
    --m_NotificationDepth;
}

int32_t AudioManager::GetNumOutputDrivers()
{
    if (m_FMODSystem == nullptr)
        return 0;
    int numDrivers = 0;
    MANAGER_CHECK(m_FMODSystem->getNumDrivers(&numDrivers));
    return numDrivers;
}

bool AudioManager::SetOutputDevice(const FMOD_GUID* guid)
{
    if (m_FMODSystem == nullptr)
        return false;
    // No identifier selects driver 0, the default device.
    if (guid == nullptr)
    {
        m_CurrentDevice = {};
        m_FMODSystem->setDriver(0);
        return true;
    }
    const FMOD_GUID wanted = *guid;
    int count = 0, current = 0;
    if (m_FMODSystem->getNumDrivers(&count) != FMOD_OK || m_FMODSystem->getDriver(&current) != FMOD_OK)
        return false;
    char name[64];
    FMOD_GUID id = {};
    // The wanted device is already in use: success, with no change to report.
    if (current < count && m_FMODSystem->getDriverInfo(current, name, sizeof(name), &id) == FMOD_OK &&
        std::memcmp(&id, &wanted, sizeof(id)) == 0)
        return true;
    // The kept identifier of no device (all zero) means the default driver.
    if (GuidIsZero(wanted) && count > 0)
        return m_FMODSystem->setDriver(0) == FMOD_OK;
    // Drivers are matched by identifier, because their index can shift when devices come and go.
    // An identifier that matches none returns false and leaves the driver as it was.
    for (int driver = 0; driver < count; ++driver)
    {
        if (m_FMODSystem->getDriverInfo(driver, name, sizeof(name), &id) != FMOD_OK ||
            std::memcmp(&id, &wanted, sizeof(id)) != 0)
            continue;
        const FMOD_RESULT result = m_FMODSystem->setDriver(driver);
        if (result == FMOD_OK)
        {
            // Only raises the flags; the listeners hear of it at the next
            // NotifyConfigurationChanged, at the latest in the next running Update.
            m_ConfigurationChanged = true;
            m_DeviceChanged = true;
            m_CurrentDevice = wanted;
            return true;
        }
        // The new device could not be opened, so the previous driver is selected again. The call
        // still reports failure.
        if (result == FMOD_ERR_OUTPUT_INIT)
            m_FMODSystem->setDriver(current);
        return false;
    }
    return false;
}

void AudioManager::SetPreferredOutputDevice(const FMOD_GUID* guid)
{
    // Only remembered; the output is not switched here.
    m_PreferredDevice = guid != nullptr ? *guid : FMOD_GUID{};
}

// ---- Frame work ----

void AudioManager::AddSource(AudioSource& source)
{
    m_Sources.PushFront(source.m_SourceLink);
}

void AudioManager::RemoveSource(AudioSource& source)
{
    // Both links go: a source left in the scheduled list would be put back into m_Sources by
    // StartScheduledSources.
    source.m_ScheduledLink.Unlink();
    source.m_SourceLink.Unlink();
}

void AudioManager::UnscheduleSource(AudioSource& source)
{
    source.m_ScheduledLink.Unlink();
}

void AudioManager::ScheduleSource(AudioSource& source, double time)
{
    // Scheduling again replaces the earlier time. A positive time is a point on the audio clock, a
    // negative one a delay from now, and zero starts without any delay being set.
    source.m_ScheduledLink.Unlink();
    source.m_ScheduledTime = time;
    m_ScheduledSources.PushFront(source.m_ScheduledLink);
}

void AudioManager::AddListener(AudioListener& listener)
{
    m_Listeners.PushFront(listener.m_ListenerLink);
}

void AudioManager::RemoveListener(AudioListener& listener)
{
    listener.m_ListenerLink.Unlink();
}

AudioListener* AudioManager::GetFirstListener() const
{
    // New listeners go to the front, so this is the one added last, or null if there is none.
    return m_Listeners.Front();
}

void AudioManager::SetPause(bool pause)
{
    // Repeating the same state is ignored. This pause and the listener pause are kept apart, so
    // lifting one does not end the other.
    if (pause == m_IsPaused)
        return;
    m_IsPaused = pause;
    UpdatePauseState();
}

void AudioManager::SetListenerPause(bool pause)
{
    if (pause == m_IsListenerPaused)
        return;
    m_IsListenerPaused = pause;
    UpdatePauseState();
}

void AudioManager::UpdatePauseState()
{
    if (m_FMODSystem == nullptr)
        return;
    const uint64_t clock = GetDSPClock();
    const bool paused = m_IsPaused || m_IsListenerPaused;
    // A start tick of 0 means no pause is being counted. A second reason arriving during a pause
    // keeps the first start: paused at 48000 and resumed at 96000 adds 48000 ticks, which
    // scheduled start times are later shifted by.
    if (paused && m_PauseStartTick == 0)
        m_PauseStartTick = clock;
    else if (!paused && m_PauseStartTick != 0)
    {
        m_PausedTicks += clock - m_PauseStartTick;
        m_PauseStartTick = 0;
    }
    m_Sources.ForEachOldestFirst([](AudioSource* source) { source->UpdatePauseState(); });
}

uint64_t AudioManager::GetDSPClock() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    unsigned int hi = 0, lo = 0;
    m_FMODSystem->getDSPClock(&hi, &lo);
    return (static_cast<uint64_t>(hi) << 32) | lo;
}

void AudioManager::SetListenerAttributes(const FMOD_VECTOR& position, const FMOD_VECTOR& velocity,
                                         const FMOD_VECTOR& up, const FMOD_VECTOR& forward)
{
    if (m_FMODSystem == nullptr)
        return;
    // The kit takes forward before up, the reverse of this method's parameters.
    MANAGER_CHECK(m_FMODSystem->set3DListenerAttributes(0, &position, &velocity, &forward, &up));
}

uint64_t AudioManager::ScheduledStartTick(double time, int32_t sampleRate, uint64_t pausedTicks, uint64_t now)
{
    // A time past what the clock can hold (or not a number) starts at once.
    if (!(std::fabs(time) * sampleRate < 1.8e19))
        return now;
    // At 48000 Hz with 4800 paused ticks, a time of 2.0 gives 96000 + 4800 = 100800: an absolute
    // time is pushed back by the pauses so far.
    if (time > 0.0)
        return static_cast<uint64_t>(time * sampleRate) + pausedTicks;
    // A delay counts from now: -0.5 at 48000 Hz is 24000 ticks past it. Zero also ends up here and
    // gives now itself.
    return static_cast<uint64_t>(-time * sampleRate) + now;
}

void AudioManager::StartScheduledSources()
{
    // Read once for all, so sources scheduled with the same delay start on the same tick.
    const uint64_t now = GetDSPClock();
    m_ScheduledSources.ForEachOldestFirst([&](AudioSource* source) {
        if (source->m_ScheduledTime != 0.0)
        {
            int rate = 0;
            m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
            const uint64_t tick = ScheduledStartTick(source->m_ScheduledTime, rate, m_PausedTicks, now);
            // The delay is set before UpdatePauseState is called below, so the start tick is in
            // place before that call can let the channel run. The kit takes the tick as two 32-bit
            // halves.
            if (SoundChannelInstance* channel = source->GetMainChannel().Get())
                channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, static_cast<uint32_t>(tick >> 32),
                                  static_cast<uint32_t>(tick));
            source->m_HasScheduledStart = true;
        }
        // From here on the source is an ordinary one, and the Update that called this reaches it
        // in its walk over m_Sources.
        m_Sources.PushFront(source->m_SourceLink);
        source->UpdateChannels3D();
        source->UpdatePauseState();
    });
    // The walk left the links in place; clearing them keeps a source from being started again next
    // frame.
    m_ScheduledSources.Clear();
}

void AudioManager::Update()
{
    if (m_FMODSystem == nullptr)
        return;
    const TimeManager* time = GetTimeManagerPtr();
    const float delta = time != nullptr ? time->GetDeltaTime() : 0.0f;
    const float unscaledDelta = time != nullptr ? static_cast<float>(time->GetUnscaledDeltaTime()) : 0.0f;
    // Each mixer chooses its clock, so one on unscaled time goes on moving while game time is
    // slowed or stopped.
    m_Mixers.ForEachOldestFirst([&](AudioMixer* mixer) {
        mixer->UpdateMixer(mixer->GetUpdateInUnscaledTime() ? unscaledDelta : delta);
    });
    StartScheduledSources();
    // Listeners go before sources, so sources work with a listener already updated this frame.
    m_Listeners.ForEachOldestFirst([](AudioListener* listener) { listener->Update(); });
    m_Sources.ForEachOldestFirst([](AudioSource* source) { source->Update(); });
    AudioDSPState& dspState = GetAudioDSPState();
    int rate = 0;
    m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    dspState.sampleRate.store(static_cast<uint32_t>(rate), std::memory_order_relaxed);
    const bool playerPaused = gPlayerPausedQuery != nullptr && gPlayerPausedQuery();
    const uint32_t flags = dspState.flags.load(std::memory_order_relaxed);
    // Replaces the low two bits and keeps the rest: bit 0 is set, bit 1 follows the player's
    // pause. Flags of 7 become 5 while running and stay 7 while paused.
    dspState.flags.store((flags & ~3u) | 1u | (playerPaused ? 2u : 0u), std::memory_order_relaxed);
    MANAGER_CHECK(m_FMODSystem->update());
    if (m_ResetRequested)
    {
        // Cleared before the reset, so a request made by a callback during it is kept for the next
        // frame. Doing the reset here keeps it out of the walks above.
        m_ResetRequested = false;
        ResetSoundSystem();
    }
    // A reset has already sent its notification and cleared the flag; this call is for changes
    // such as a new output device.
    NotifyConfigurationChanged();
}

void AudioManager::AddMixer(AudioMixer& mixer)
{
    m_Mixers.PushFront(mixer.m_ManagerLink);
}

void AudioManager::RemoveMixer(AudioMixer& mixer)
{
    mixer.m_ManagerLink.Unlink();
}

void AudioManager::RerouteOutputs()
{
    // Moves the outputs of the registered sources first, then those of the mixers.
    m_Sources.ForEachOldestFirst([](AudioSource* source) { source->UpdateOutputRouting(); });
    m_Mixers.ForEachOldestFirst([](AudioMixer* mixer) { mixer->SetupOutput(); });
}

void AudioManager::FixedUpdate()
{
    if (m_FMODSystem == nullptr)
        return;
    m_Listeners.ForEachOldestFirst([](AudioListener* listener) { listener->FixedUpdate(); });
    m_Sources.ForEachOldestFirst([](AudioSource* source) { source->FixedUpdate(); });
}

AudioEffectDefinitionHandle AudioManager::FindSpatializerDefinition()
{
    // No plugin name means no spatializer, and the result is an invalid handle, the same as for a
    // name that is not found. Names must match exactly, including case.
    if (m_SpatializerPlugin.empty())
        return AudioEffectDefinitionHandle();
    std::vector<AudioEffectDefinitionHandle> spatializers;
    GetSpatializerDefinitions(GetEffectDefinitions(), m_DisableAudio, spatializers);
    for (const AudioEffectDefinitionHandle& handle : spatializers)
        if (std::strcmp(handle.GetDefinition()->name, m_SpatializerPlugin.c_str()) == 0)
            return handle;
    return AudioEffectDefinitionHandle();
}

std::vector<AudioEffectDefinitionHandle>& AudioManager::GetEffectDefinitions()
{
    // With room for 1024 entries set aside, the vector does not move its handles while it grows up
    // to that size, so pointers to them stay valid.
    if (m_EffectDefinitions.capacity() < 1024)
        m_EffectDefinitions.reserve(1024);
    return m_EffectDefinitions;
}

float AudioManager::RolloffCallback(FMOD::Channel* channel, float distance)
{
    (void)distance;
    void* data = nullptr;
    // Any channel that can't be traced to a source plays at full level, 1.0.
    if (channel == nullptr || channel->getUserData(&data) != FMOD_OK || data == nullptr)
        return 1.0f;
    const SoundUserDataGeneric* userData = static_cast<const SoundUserDataGeneric*>(data);
    // User data is untyped, so the tag has to match before owner may be cast to a channel
    // instance.
    if (userData->tag != SoundUserDataTag(kSoundChannelInstanceUserDataName) || userData->owner == nullptr)
        return 1.0f;
    const SoundChannelInstance* instance = static_cast<const SoundChannelInstance*>(userData->owner);
    // The source supplies its own attenuation, which is why the kit's distance is ignored. A
    // source with a spatializer DSP gets 1.0, so the kit adds no attenuation of its own.
    if (instance->m_Owner != nullptr && !instance->m_Owner->HasSpatializerDSP())
        return instance->m_Owner->GetDistanceAttenuation();
    return 1.0f;
}
