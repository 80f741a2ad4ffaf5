#pragma once

// The sound kit the audio module plays through: a software mixer with a system object,
// sounds, channels, channel groups and DSP units, the engine's memory, file, system,
// channel and 3D-rolloff callbacks, and an output that is either silent (nothing is
// written, the clock still runs) or a 16-bit PCM file. Only what the audio module calls.
//
// Threads: the mixer runs on its own thread (or, in manual mode, inside mixBlock) and
// calls DSP read callbacks there; everything else, including the channel and system
// callbacks (from update()), runs on the caller's thread. One lock guards the graph.

#include <cstddef>
#include <cstdint>

namespace FMOD
{
class System;
class Sound;
class Channel;
class ChannelGroup;
class DSP;
class DSPConnection;
} // namespace FMOD

typedef int FMOD_RESULT;
typedef uint32_t FMOD_MODE;

// Results the engine tests for.
enum : int
{
    FMOD_OK = 0,
    FMOD_ERR_CHANNEL_ALLOC = 10,
    FMOD_ERR_FILE_BAD = 19,
    FMOD_ERR_FILE_COULDNOTSEEK = 20,
    FMOD_ERR_FILE_EOF = 22,
    FMOD_ERR_FILE_NOTFOUND = 23,
    FMOD_ERR_FORMAT = 25,
    FMOD_ERR_INVALID_FILEHANDLE = 33,
    FMOD_ERR_INVALID_HANDLE = 36,
    FMOD_ERR_INVALID_PARAM = 37,
    FMOD_ERR_MEMORY = 43,
    FMOD_ERR_NOTREADY = 54,
    FMOD_ERR_OUTPUT_INIT = 60,
    FMOD_ERR_PLUGIN = 80,
};

// The kit's text for a result; "Unknown error." above 95.
const char* FMOD_ErrorString(FMOD_RESULT result);

// Sound modes.
enum : uint32_t
{
    FMOD_LOOP_OFF = 0x1,
    FMOD_LOOP_NORMAL = 0x2,
    FMOD_3D = 0x10,
    FMOD_HARDWARE = 0x20,
    FMOD_SOFTWARE = 0x40,
    FMOD_CREATESTREAM = 0x80,
    FMOD_CREATESAMPLE = 0x100,
    FMOD_CREATECOMPRESSEDSAMPLE = 0x200,
    FMOD_OPENRAW = 0x1000,
    FMOD_ACCURATETIME = 0x4000,
    FMOD_MPEGSEARCH = 0x8000,
    FMOD_NONBLOCKING = 0x10000,
    FMOD_IGNORETAGS = 0x2000000,
};

enum : int
{
    FMOD_TIMEUNIT_MS = 1,
    FMOD_TIMEUNIT_PCM = 2,
};

enum : int
{
    FMOD_DELAYTYPE_DSPCLOCK_START = 1,
    FMOD_DELAYTYPE_DSPCLOCK_END = 2,
    FMOD_DELAYTYPE_DSPCLOCK_PAUSE = 3,
};

// Output types.
enum : int
{
    FMOD_OUTPUTTYPE_AUTODETECT = 0,
    FMOD_OUTPUTTYPE_NOSOUND = 2,
    FMOD_OUTPUTTYPE_WAVWRITER = 3,
    FMOD_OUTPUTTYPE_SDL = 32, // the host's audio devices through SDL2 (SetSDLOutput)
};

// Speaker modes: 1 mono, 2 stereo, up to 7. This mixer writes one channel for mono and
// two for every other mode.
enum : int
{
    FMOD_SPEAKERMODE_MONO = 1,
    FMOD_SPEAKERMODE_STEREO = 2,
    FMOD_SPEAKERMODE_MAX = 7,
};

// Open states of a sound.
enum : int
{
    FMOD_OPENSTATE_READY = 0,
    FMOD_OPENSTATE_LOADING = 1,
    FMOD_OPENSTATE_ERROR = 2,
};

// Memory types handed to the memory callbacks.
enum : uint32_t
{
    FMOD_MEMORY_STREAM_FILE = 1,
    FMOD_MEMORY_STREAM_DECODE = 2,
    FMOD_MEMORY_NORMAL = 3,
    FMOD_MEMORY_SAMPLEDATA = 4,
    FMOD_MEMORY_DSP_BUFFER = 8,
    FMOD_MEMORY_ALL = 0xffffffff,
};

// Sample formats.
enum : int
{
    FMOD_SOUND_FORMAT_PCM16 = 2,
    FMOD_SOUND_FORMAT_PCMFLOAT = 5,
};

// Sound types (a creation hint).
enum : int
{
    FMOD_SOUND_TYPE_UNKNOWN = 0,
    FMOD_SOUND_TYPE_FSB = 8,
    FMOD_SOUND_TYPE_IT = 10,
    FMOD_SOUND_TYPE_MOD = 12,
    FMOD_SOUND_TYPE_MPEG = 13,
    FMOD_SOUND_TYPE_OGGVORBIS = 14,
    FMOD_SOUND_TYPE_S3M = 17,
    FMOD_SOUND_TYPE_WAV = 20,
    FMOD_SOUND_TYPE_XM = 21,
};

// Channel callback types.
enum : int
{
    FMOD_CHANNEL_CALLBACKTYPE_END = 0,
    FMOD_CHANNEL_CALLBACKTYPE_VIRTUALVOICE = 1,
};

// The kit's built-in unit types.
enum : int
{
    FMOD_DSP_TYPE_MIXER = 1,
};

// System callback types.
enum : int
{
    FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED = 0,
};

struct FMOD_VECTOR
{
    float x, y, z;
};

struct FMOD_GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

// 20 bytes: the second word is the reverb send level in millibels.
struct FMOD_REVERB_CHANNELPROPERTIES
{
    int32_t Direct;
    int32_t Room;
    int32_t Reserved[2];
    uint32_t Flags;
};

typedef void* (*FMOD_MEMORY_ALLOCCALLBACK)(unsigned int size, uint32_t type, const char* source);
typedef void* (*FMOD_MEMORY_REALLOCCALLBACK)(void* ptr, unsigned int size, uint32_t type, const char* source);
typedef void (*FMOD_MEMORY_FREECALLBACK)(void* ptr, uint32_t type, const char* source);

typedef FMOD_RESULT (*FMOD_FILE_OPENCALLBACK)(const char* name, int unicode, unsigned int* filesize, void** handle,
                                              void** userdata);
typedef FMOD_RESULT (*FMOD_FILE_CLOSECALLBACK)(void* handle, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_READCALLBACK)(void* handle, void* buffer, unsigned int sizebytes,
                                              unsigned int* bytesread, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_SEEKCALLBACK)(void* handle, unsigned int pos, void* userdata);

typedef FMOD_RESULT (*FMOD_SYSTEM_CALLBACK)(FMOD::System* system, int type, void* parameter1, void* parameter2);
typedef FMOD_RESULT (*FMOD_CHANNEL_CALLBACK)(FMOD::Channel* channel, int type, void* parameter1, void* parameter2);
typedef float (*FMOD_3D_ROLLOFFCALLBACK)(FMOD::Channel* channel, float distance);

struct FMOD_CREATESOUNDEXINFO
{
    int cbsize;
    unsigned int length;
    unsigned int fileoffset;
    int numchannels;
    int defaultfrequency;
    int format;
    unsigned int decodebuffersize;
    int suggestedsoundtype;
    FMOD_FILE_OPENCALLBACK useropen;
    FMOD_FILE_CLOSECALLBACK userclose;
    FMOD_FILE_READCALLBACK userread;
    FMOD_FILE_SEEKCALLBACK userseek;
    void* userdata;
};

struct FMOD_DSP_STATE
{
    FMOD::DSP* instance;
    void* plugindata;
};

typedef FMOD_RESULT (*FMOD_DSP_CREATECALLBACK)(FMOD_DSP_STATE* state);
typedef FMOD_RESULT (*FMOD_DSP_RELEASECALLBACK)(FMOD_DSP_STATE* state);
typedef FMOD_RESULT (*FMOD_DSP_RESETCALLBACK)(FMOD_DSP_STATE* state);
typedef FMOD_RESULT (*FMOD_DSP_READCALLBACK)(FMOD_DSP_STATE* state, float* inbuffer, float* outbuffer,
                                             unsigned int length, int inchannels, int outchannels);
typedef FMOD_RESULT (*FMOD_DSP_SETPOSITIONCALLBACK)(FMOD_DSP_STATE* state, unsigned int position);
typedef FMOD_RESULT (*FMOD_DSP_SETPARAMCALLBACK)(FMOD_DSP_STATE* state, int index, float value);
typedef FMOD_RESULT (*FMOD_DSP_GETPARAMCALLBACK)(FMOD_DSP_STATE* state, int index, float* value, char* valuestr);

struct FMOD_DSP_PARAMETERDESC
{
    float min;
    float max;
    float defaultval;
    char name[16];
    char label[16];
    const char* description;
};

struct FMOD_DSP_DESCRIPTION
{
    char name[32];
    unsigned int version;
    int channels;
    FMOD_DSP_CREATECALLBACK create;
    FMOD_DSP_RELEASECALLBACK release;
    FMOD_DSP_RESETCALLBACK reset;
    FMOD_DSP_READCALLBACK read;
    FMOD_DSP_SETPOSITIONCALLBACK setposition;
    int numparameters;
    FMOD_DSP_PARAMETERDESC* paramdesc;
    FMOD_DSP_SETPARAMCALLBACK setparameter;
    FMOD_DSP_GETPARAMCALLBACK getparameter;
    void* userdata;
};

// The memory callbacks every later allocation of the kit goes through (null restores the
// process heap). The pool arguments must be null and 0: this kit has no pool.
FMOD_RESULT FMOD_Memory_Initialize(void* pool, int length, FMOD_MEMORY_ALLOCCALLBACK alloc,
                                   FMOD_MEMORY_REALLOCCALLBACK realloc, FMOD_MEMORY_FREECALLBACK free,
                                   uint32_t typeflags);
FMOD_RESULT FMOD_System_Create(FMOD::System** system);

namespace FMOD
{
// Process-wide choices of the platform layer (set before a system initialises):
// - the file the WAV writer output writes; with a path the kit offers one output driver
//   (the file), without one it has none and the engine chooses the silent output;
// - manual mixing: no mixer thread, blocks are mixed by System::mixBlock (tests).
void SetWavOutputPath(const char* path);
void SetManualMixing(bool manual);
// - the host's audio devices through SDL2 (when no WAV path is set): each device SDL lists
//   is a driver, the selected one plays the mix, and device arrival and removal are
//   reported through the system callback at an update. Headless runs keep it off.
void SetSDLOutput(bool enabled);
// Tests of the engine's failure reports: the next call of that name ("DSP::remove",
// "ChannelGroup::addDSP") answers the result instead of doing anything; once.
void FailNextKitCall(const char* call, FMOD_RESULT result);

// What the output has received since its system initialised: frames mixed and samples
// whose magnitude exceeded 1/32768 (so tests see that sound reached the output).
struct OutputStatistics
{
    uint64_t framesMixed;
    uint64_t audibleSamples;
    float peak;
};

class System
{
public:
    FMOD_RESULT release();
    FMOD_RESULT getVersion(unsigned int* version);
    FMOD_RESULT setOutput(int output);
    FMOD_RESULT getOutput(int* output);
    FMOD_RESULT getNumDrivers(int* numdrivers);
    FMOD_RESULT getDriver(int* driver);
    FMOD_RESULT setDriver(int driver);
    FMOD_RESULT getDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid);
    FMOD_RESULT getDriverCaps(int id, uint32_t* caps, int* controlpaneloutputrate, int* controlpanelspeakermode);
    FMOD_RESULT setSpeakerMode(int speakermode);
    FMOD_RESULT getSpeakerMode(int* speakermode);
    FMOD_RESULT setDSPBufferSize(unsigned int bufferlength, int numbuffers);
    FMOD_RESULT getDSPBufferSize(unsigned int* bufferlength, int* numbuffers);
    FMOD_RESULT setSoftwareFormat(int samplerate, int format, int numoutputchannels, int maxinputchannels,
                                  int resamplemethod);
    FMOD_RESULT getSoftwareFormat(int* samplerate, int* format, int* numoutputchannels, int* maxinputchannels,
                                  int* resamplemethod, int* bits);
    FMOD_RESULT setSoftwareChannels(int numsoftwarechannels);
    FMOD_RESULT init(int maxchannels, uint32_t flags, void* extradriverdata);
    FMOD_RESULT close();
    FMOD_RESULT update();
    FMOD_RESULT setStreamBufferSize(unsigned int filebuffersize, int filebuffersizetype);
    FMOD_RESULT setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose,
                              FMOD_FILE_READCALLBACK userread, FMOD_FILE_SEEKCALLBACK userseek, void* asyncread,
                              void* asynccancel, int blockalign);
    FMOD_RESULT setCallback(FMOD_SYSTEM_CALLBACK callback);
    FMOD_RESULT set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback);
    FMOD_RESULT set3DSettings(float dopplerscale, float distancefactor, float rolloffscale);
    FMOD_RESULT get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale);
    FMOD_RESULT set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel,
                                        const FMOD_VECTOR* forward, const FMOD_VECTOR* up);
    FMOD_RESULT get3DListenerAttributes(int listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward,
                                        FMOD_VECTOR* up);
    FMOD_RESULT getMasterChannelGroup(ChannelGroup** group);
    FMOD_RESULT createChannelGroup(const char* name, ChannelGroup** group);
    FMOD_RESULT createDSP(const FMOD_DSP_DESCRIPTION* description, DSP** dsp);
    // The kit's own units by type: only FMOD_DSP_TYPE_MIXER (a unit that passes its input)
    // exists here; any other type is refused with FMOD_ERR_PLUGIN.
    FMOD_RESULT createDSPByType(int type, DSP** dsp);
    FMOD_RESULT createSound(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
    // channelid is ignored: a free channel is always taken.
    FMOD_RESULT playSound(int channelid, Sound* sound, bool paused, Channel** channel);
    FMOD_RESULT playDSP(int channelid, DSP* dsp, bool paused, Channel** channel);
    FMOD_RESULT getDSPClock(unsigned int* hi, unsigned int* lo);
    FMOD_RESULT getChannelsPlaying(int* channels);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

    // Manual mixing: mixes one DSP block (false when the system is not initialised).
    bool mixBlock();
    OutputStatistics getOutputStatistics();
    // Reports a changed device list through the system callback at the next update.
    void notifyDeviceListChanged();

    struct Impl;
    Impl* impl() { return m_Impl; }

private:
    friend FMOD_RESULT(::FMOD_System_Create)(System** system);
    System();
    ~System();
    Impl* m_Impl;
};

class Sound
{
public:
    FMOD_RESULT release();
    FMOD_RESULT getLength(unsigned int* length, int lengthtype);
    FMOD_RESULT getNumSubSounds(int* numsubsounds);
    FMOD_RESULT getSubSound(int index, Sound** subsound);
    FMOD_RESULT getOpenState(int* openstate, unsigned int* percentbuffered, bool* starving, bool* diskbusy);
    FMOD_RESULT setLoopPoints(unsigned int loopstart, int loopstarttype, unsigned int loopend, int loopendtype);
    FMOD_RESULT getLoopPoints(unsigned int* loopstart, int loopstarttype, unsigned int* loopend, int loopendtype);
    FMOD_RESULT getMode(FMOD_MODE* mode);
    FMOD_RESULT getFormat(int* type, int* format, int* channels, int* bits);
    FMOD_RESULT getDefaults(float* frequency, float* volume, float* pan, int* priority);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

    struct Impl;
    Impl* impl() { return m_Impl; }

private:
    friend class System;
    explicit Sound(Impl* impl) : m_Impl(impl) {}
    Impl* m_Impl;
};

class Channel
{
public:
    FMOD_RESULT stop();
    FMOD_RESULT isPlaying(bool* playing);
    FMOD_RESULT isVirtual(bool* isvirtual);
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused);
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT setFrequency(float frequency);
    FMOD_RESULT getFrequency(float* frequency);
    FMOD_RESULT setPan(float pan);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT setPriority(int priority);
    FMOD_RESULT getPriority(int* priority);
    FMOD_RESULT setMode(FMOD_MODE mode);
    FMOD_RESULT getMode(FMOD_MODE* mode);
    FMOD_RESULT setPosition(unsigned int position, int postype);
    FMOD_RESULT getPosition(unsigned int* position, int postype);
    FMOD_RESULT setChannelGroup(ChannelGroup* group);
    FMOD_RESULT getChannelGroup(ChannelGroup** group);
    FMOD_RESULT setDelay(int delaytype, unsigned int delayhi, unsigned int delaylo);
    FMOD_RESULT getDelay(int delaytype, unsigned int* delayhi, unsigned int* delaylo);
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* properties);
    FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* properties);
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel);
    FMOD_RESULT get3DAttributes(FMOD_VECTOR* pos, FMOD_VECTOR* vel);
    FMOD_RESULT set3DDopplerLevel(float level);
    FMOD_RESULT set3DMinMaxDistance(float mindistance, float maxdistance);
    FMOD_RESULT set3DPanLevel(float level);
    FMOD_RESULT get3DPanLevel(float* level);
    FMOD_RESULT set3DSpread(float angle);
    FMOD_RESULT setCallback(FMOD_CHANNEL_CALLBACK callback);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);
    FMOD_RESULT getCurrentSound(Sound** sound);

    struct Impl;
    Impl* impl() { return m_Impl; }

private:
    friend class System;
    explicit Channel(Impl* impl) : m_Impl(impl) {}
    Impl* m_Impl;
};

class ChannelGroup
{
public:
    FMOD_RESULT release();
    FMOD_RESULT addGroup(ChannelGroup* group);
    FMOD_RESULT getParentGroup(ChannelGroup** group);
    FMOD_RESULT getNumGroups(int* numgroups);
    FMOD_RESULT getGroup(int index, ChannelGroup** group);
    FMOD_RESULT addDSP(DSP* dsp, int index);
    FMOD_RESULT getNumDSPs(int* numdsps);
    FMOD_RESULT getDSP(int index, DSP** dsp);
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getName(char* name, int namelen);
    FMOD_RESULT getNumChannels(int* numchannels);
    // Scales the playback rate of every channel below the group.
    FMOD_RESULT setPitch(float pitch);
    FMOD_RESULT getPitch(float* pitch);
    // The unit where the group's signal leaves: its input 0 is the chain's head (index 0),
    // the chain's last unit takes the group's mix (channels, child groups and the units
    // connected to it with addInput). The master's head has one output, the output unit,
    // whose other input is the kit's "SFX Reverb" (the channels' reverb sends; silent, as no
    // reverb zone exists here).
    // A head made inactive (DSP::setActive) keeps the group silent; nothing below it runs
    // (channels below it do not advance). Other units that are not active pass their input.
    FMOD_RESULT getDSPHead(DSP** dsp);

    struct Impl;
    Impl* impl() { return m_Impl; }

private:
    friend class System;
    explicit ChannelGroup(Impl* impl) : m_Impl(impl) {}
    Impl* m_Impl;
};

class DSP
{
public:
    FMOD_RESULT release();
    FMOD_RESULT remove();
    FMOD_RESULT setBypass(bool bypass);
    FMOD_RESULT getBypass(bool* bypass);
    FMOD_RESULT setActive(bool active);
    FMOD_RESULT getActive(bool* active);
    FMOD_RESULT setParameter(int index, float value);
    FMOD_RESULT getParameter(int index, float* value, char* valuestr, int valuestrlen);
    FMOD_RESULT getNumParameters(int* numparams);
    FMOD_RESULT getParameterInfo(int index, char* name, char* label, char* description, int descriptionlen,
                                 float* min, float* max);
    FMOD_RESULT getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight);
    FMOD_RESULT reset();
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);
    // The graph around the unit (see ChannelGroup::getDSPHead). Input and output 0 are the
    // links of the unit's chain; their connection's mix scales what the unit hands on
    // (kept while the unit stays in its chain). A unit may also take a connection from a
    // unit further up its own chain (a dry path round the units between).
    FMOD_RESULT getNumInputs(int* numinputs);
    FMOD_RESULT getInput(int index, DSP** input, DSPConnection** connection);
    FMOD_RESULT getNumOutputs(int* numoutputs);
    FMOD_RESULT getOutput(int index, DSP** output, DSPConnection** connection);
    // input's signal is added to this unit's (at the connection's mix level).
    FMOD_RESULT addInput(DSP* input, DSPConnection** connection);
    FMOD_RESULT disconnectAll(bool inputs, bool outputs);

    struct Impl;
    Impl* impl() { return m_Impl; }

private:
    friend class System;
    explicit DSP(Impl* impl) : m_Impl(impl) {}
    Impl* m_Impl;
};

class DSPConnection
{
public:
    FMOD_RESULT setMix(float volume);
    FMOD_RESULT getMix(float* volume);
    FMOD_RESULT getInput(DSP** input);
    FMOD_RESULT getOutput(DSP** output);

    struct Impl;
    Impl* impl() { return m_Impl; }

private:
    friend class System;
    explicit DSPConnection(Impl* impl) : m_Impl(impl) {}
    Impl* m_Impl;
};
} // namespace FMOD
