/*
 * Plays sounds in software behind the FMOD interface: it decodes files to float samples, mixes
 * channels through a tree of groups with effect chains, and sends the blocks to a WAV file, an SDL
 * device or nowhere. Most calls lock the system's mutex, check their arguments and change plain
 * fields; MixOneBlock reads those fields under the same mutex, on the mixer thread or when the
 * host calls mixBlock. System::update does the rest: arriving streams, 3D gains, virtual channels
 * and end callbacks. init has to come before playing, and close takes everything down again.
 */
#include "Platform/FMOD/SoundKit.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/FMOD/SDLOutput.h"
#include "Platform/FMOD/SoundDecoding.h"
#include "Platform/Threads/SizedThread.h"

namespace
{
// Shared by all systems of the process; null means malloc and free. Sample memory goes back
// through whatever is set at that moment, so the callbacks must not change while sounds exist.
FMOD_MEMORY_ALLOCCALLBACK gAlloc = nullptr;
FMOD_MEMORY_REALLOCCALLBACK gRealloc = nullptr;
FMOD_MEMORY_FREECALLBACK gFree = nullptr;
// Once set, the file is the only driver there is, ahead of the SDL devices.
std::string gWavOutputPath;
// When true, init starts no mixer thread, and sound moves on only when the host calls
// System::mixBlock.
bool gManualMixing = false;
bool gSDLOutput = false;

// The callback takes a 32-bit size, so larger requests are refused with null instead of being cut
// short. Callers have to expect null.
void* KitAlloc(size_t size, uint32_t type)
{
    if (size > 0xffffffffu)
        return nullptr;
    return gAlloc != nullptr ? gAlloc(static_cast<unsigned int>(size), type, "SoundKit") : std::malloc(size);
}
// The type has to be the one the memory was taken with, since the host's callback is given it too.
void KitFree(void* p, uint32_t type)
{
    if (p == nullptr)
        return;
    if (gFree != nullptr)
        gFree(p, type, "SoundKit");
    else
        std::free(p);
}

// Every sound is decoded whole; this bounds one sound (an hour of 8-channel audio at
// 48 kHz) whatever its file claims.
constexpr size_t kMaxSoundFrames = 48000u * 3600u;
// Bytes one sound file may hold.
constexpr size_t kMaxSoundFileBytes = 512u * 1024u * 1024u;
// Files are read by chunks of this size straight into the growing buffer: a chunk kept on
// the stack would not fit the loading thread, which opens sounds while clips load.
constexpr size_t kReadChunkBytes = 65536;

// Reads up to ask bytes through read onto the end of bytes; what did not arrive is not kept.
FMOD_RESULT AppendRead(std::vector<uint8_t>& bytes, FMOD_FILE_READCALLBACK read, void* handle, unsigned int ask,
                       void* userData, unsigned int& got)
{
    // With 100 bytes held, an ask of 65536 and 20 arriving, the vector grows to 65636 and is cut
    // back to 120. Bytes that came along with an error are kept as well, which the callers need
    // for a short last read that reports the end of the file.
    const size_t before = bytes.size();
    bytes.resize(before + ask);
    got = 0;
    const FMOD_RESULT result = read(handle, bytes.data() + before, ask, &got, userData);
    // A callback that reports more than it was asked for must not make the vector claim bytes
    // nobody wrote.
    got = std::min(got, ask);
    bytes.resize(before + got);
    return result;
}
constexpr unsigned int kKitVersion = 0x00044400;
} // namespace

// Returns fixed strings that nobody has to free. Codes from 0 to 95 without a text of their own
// get the general sentence, and numbers outside that range are called unknown.
const char* FMOD_ErrorString(FMOD_RESULT result)
{
    switch (result)
    {
    case FMOD_OK:
        return "No errors.";
    case FMOD_ERR_CHANNEL_ALLOC:
        return "Error trying to allocate a channel.";
    case FMOD_ERR_FILE_BAD:
        return "Error loading file.";
    case FMOD_ERR_FILE_COULDNOTSEEK:
        return "Couldn't perform seek operation.";
    case FMOD_ERR_FILE_EOF:
        return "End of file unexpectedly reached while trying to read essential data (truncated data?).";
    case FMOD_ERR_FILE_NOTFOUND:
        return "File not found.";
    case FMOD_ERR_FORMAT:
        return "Unsupported file or audio format.";
    case FMOD_ERR_INVALID_FILEHANDLE:
        return "An invalid file handle was used.";
    case FMOD_ERR_INVALID_HANDLE:
        return "An invalid object handle was used.";
    case FMOD_ERR_INVALID_PARAM:
        return "An invalid parameter was passed to this function.";
    case FMOD_ERR_MEMORY:
        return "Not enough memory or resources.";
    case FMOD_ERR_NOTREADY:
        return "Operation could not be performed because specified sound/DSP connection is not ready.";
    case FMOD_ERR_OUTPUT_INIT:
        return "Error initializing output device.";
    case FMOD_ERR_PLUGIN:
        return "An unspecified error has been returned from a DSP plugin.";
    default:
        return result < 0 || result > 95 ? "Unknown error." : "The sound kit reported an error.";
    }
}

// Stores the host's allocator for KitAlloc and KitFree. A fixed memory pool is not offered, so a
// pool or a length is refused.
FMOD_RESULT FMOD_Memory_Initialize(void* pool, int length, FMOD_MEMORY_ALLOCCALLBACK alloc,
                                   FMOD_MEMORY_REALLOCCALLBACK realloc, FMOD_MEMORY_FREECALLBACK free,
                                   uint32_t typeflags)
{
    (void)typeflags;
    if (pool != nullptr || length != 0)
        return FMOD_ERR_INVALID_PARAM;
    // Allocating and freeing come as a pair: with only one of them set, memory from the host's
    // heap would go to free, or the other way round.
    if ((alloc == nullptr) != (free == nullptr))
        return FMOD_ERR_INVALID_PARAM;
    gAlloc = alloc;
    gRealloc = realloc;
    gFree = free;
    return FMOD_OK;
}

namespace FMOD
{
// Null switches the WAV driver off. The file itself is opened by init, so a path set later waits
// for the next init.
void SetWavOutputPath(const char* path)
{
    gWavOutputPath = path != nullptr ? path : "";
}

// Read once, in init, so it has to be set before that.
void SetManualMixing(bool manual)
{
    gManualMixing = manual;
}

namespace
{
// Separate from the systems' mutexes, because the calls that ask for a failure do so before they
// take their system's lock.
std::mutex gFailingCallMutex;
std::string gFailingCall;
FMOD_RESULT gFailingResult = FMOD_OK;

// The failure a test asked for of this call, taken once.
bool TakeFailure(const char* call, FMOD_RESULT& result)
{
    // The name is cleared as soon as it matches, so the call after the failing one works normally
    // again.
    std::lock_guard<std::mutex> lock(gFailingCallMutex);
    if (gFailingCall.empty() || gFailingCall != call)
        return false;
    gFailingCall.clear();
    result = gFailingResult;
    return true;
}
} // namespace

// The name has to match the text at the call exactly, for example "DSP::remove" or
// "ChannelGroup::addDSP". Null takes back a failure that has not been used yet.
void FailNextKitCall(const char* call, FMOD_RESULT result)
{
    std::lock_guard<std::mutex> lock(gFailingCallMutex);
    gFailingCall = call != nullptr ? call : "";
    gFailingResult = result;
}

void SetSDLOutput(bool enabled)
{
    gSDLOutput = enabled;
}

// The read side of a streamed sound whose file is still arriving (a download): it stays
// open, and each update takes what came since and decodes the frames it completes.
struct ArrivingFile
{
    FMOD_FILE_READCALLBACK read = nullptr;
    FMOD_FILE_CLOSECALLBACK close = nullptr;
    // Non-null while the file is open; createSound goes by this to tell an arriving sound from a
    // complete one.
    void* handle = nullptr;
    void* userData = nullptr;
    size_t limit = 0;           // what the open said the file holds (bounded)
    int type = 0;               // the sound type it decodes as (WAV or MPEG)
    // MPEG: the decoder that has been fed the bytes before `fed` (WAV is read again from its
    // header, which is cheap).
    std::shared_ptr<MpegStreamDecoder> mpeg;
    // Not more than bytes.size(): what lies between the two is what the next Feed gets.
    size_t fed = 0;
    std::vector<uint8_t> bytes; // what has arrived so far

    // May be called more than once, since the handle is cleared. Nothing closes the file by itself
    // when the struct goes, so whoever drops one has to call this first.
    void Close()
    {
        if (handle != nullptr && close != nullptr)
            close(handle, userData);
        handle = nullptr;
    }
};

// What a sound holds: one block of decoded samples and how to play them. The block can be replaced
// by a larger one while a stream arrives, so the mixer and TakeArrived touch it only under the
// system's mutex.
struct Sound::Impl
{
    System::Impl* system = nullptr;
    Sound* handle = nullptr;
    float* samples = nullptr; // interleaved, allocated through the memory callbacks
    // KitFree needs the same type again, so it is kept with the sound.
    uint32_t memoryType = FMOD_MEMORY_SAMPLEDATA;
    size_t frames = 0;
    int channels = 0;
    int frequency = 0;
    FMOD_MODE mode = 0;
    unsigned int loopStart = 0;
    // The last frame that plays, counted in and measured in frames: a sound of 1000 frames starts
    // with 999. It also ends a channel that does not loop.
    unsigned int loopEnd = 0;
    void* userData = nullptr;
    ArrivingFile* arriving = nullptr; // while its file is still arriving: channels wait at its end
};

// One unit of the mixing graph. Units from createDSP carry the caller's callbacks; the kit's own
// units have no read callback and only mark a place where signals meet or pass.
struct DSP::Impl
{
    System::Impl* system = nullptr;
    DSP* handle = nullptr;
    FMOD_DSP_DESCRIPTION description = {};
    // Handed to each of the unit's callbacks; its instance field points back at the DSP.
    FMOD_DSP_STATE state = {};
    // A bypassed or inactive unit in a chain hands its input on unchanged. On a group's head,
    // active = false silences the group instead.
    bool bypass = false;
    bool active = true;
    void* userData = nullptr;
    ChannelGroup* group = nullptr; // the group whose chain holds it
    // Connections made with addInput (and the master head's to the output unit).
    std::vector<DSPConnection*> inputs;
    // A connection stands in two lists, the outputs of its source and the inputs of its target,
    // and Disconnect takes it out of both before deleting it.
    std::vector<DSPConnection*> outputs;
    // The kit's own units: a group's head or mix point.
    ChannelGroup* headOf = nullptr;
    // The mix point is where channels and child groups come together, before the chain; the head
    // is where the chain ends.
    ChannelGroup* mixOf = nullptr;
    // The link to the next unit of its chain (made when first asked for); its mix scales
    // what this unit hands on. A unit that leaves its chain loses it.
    DSPConnection* link = nullptr;
};

// One edge from input to output. It is either an explicit connection kept in the two units' lists,
// or a chain link owned by its source unit.
struct DSPConnection::Impl
{
    DSP* input = nullptr;
    DSP* output = nullptr;
    float mix = 1.0f;
};

// A node of the group tree. Its sound runs from the mix point through the units from last to
// first, then to the head, then through volume and mute into the parent.
struct ChannelGroup::Impl
{
    System::Impl* system = nullptr;
    ChannelGroup* handle = nullptr;
    std::string name;
    ChannelGroup* parent = nullptr;
    // Mirrors the children's parent pointers; DetachGroup changes both sides together.
    std::vector<ChannelGroup*> children;
    std::vector<DSP*> dsps; // index 0 is the head: processed last
    float volume = 1.0f;
    // Multiplied along the way up to the master, so a child at 2.0 in a parent at 0.5 plays at
    // normal speed.
    float pitch = 1.0f;
    bool mute = false;
    bool paused = false;
    DSP* head = nullptr;
    DSP* mix = nullptr;
};

// A playing slot. init makes a fixed number of them and they are used again and again; the default
// values below are the state of a free slot, which EndChannel restores.
struct Channel::Impl
{
    System::Impl* system = nullptr;
    Channel* handle = nullptr;
    bool inUse = false;
    // Set by the mixer when the sound runs out. The slot stays in use until update has called the
    // end callback.
    bool ended = false;
    bool isVirtual = false;
    Sound* sound = nullptr;
    DSP* dsp = nullptr;
    ChannelGroup* group = nullptr;
    // In frames of the sound, with a fraction, since the sound's rate seldom matches the output's.
    double position = 0.0;
    bool paused = false;
    bool mute = false;
    float volume = 1.0f;
    float frequency = 0.0f;
    float pan = 0.0f;
    int priority = 128;
    FMOD_MODE mode = 0;
    // Indexed by the FMOD_DELAYTYPE_ values and measured on the DSP clock; 0 means no delay.
    uint64_t delay[4] = {};
    FMOD_REVERB_CHANNELPROPERTIES reverb = {};
    FMOD_VECTOR position3D = {};
    FMOD_VECTOR velocity3D = {};
    float dopplerLevel = 1.0f;
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    // Blends flat and positioned sound: 0 uses pan alone, 1 uses gain3D and pan3D alone.
    float panLevel = 1.0f;
    float spread = 0.0f;
    // Worked out by update and only read by the mixer, so a moved source is heard from the next
    // update on.
    float gain3D = 1.0f;
    float pan3D = 0.0f;
    FMOD_CHANNEL_CALLBACK callback = nullptr;
    void* userData = nullptr;
    // Counts up with each play; between channels of equal priority the older one has the lower
    // number and is kept.
    uint64_t order = 0;
};

// Everything a system owns. The mixer thread and the host's threads meet here, and the mutex keeps
// a block from being mixed while the graph is being changed.
struct System::Impl
{
    System* owner = nullptr;
    // Recursive because calls nest: close releases sounds that lock again, and host callbacks run
    // with the lock held and may call the kit from inside.
    std::recursive_mutex mutex;
    bool initialized = false;
    // What the host asked for; runningOutput is what init chose or what is left after a device was
    // lost.
    int output = FMOD_OUTPUTTYPE_AUTODETECT;
    int runningOutput = FMOD_OUTPUTTYPE_NOSOUND;
    int driver = 0;
    int speakerMode = FMOD_SPEAKERMODE_STEREO;
    // Frames in one block: 1024 at 48000 Hz last about 21 ms. Start and end delays are still kept
    // to the frame within a block.
    unsigned int bufferLength = 1024;
    int numBuffers = 4;
    int sampleRate = 48000;
    int format = FMOD_SOUND_FORMAT_PCMFLOAT;
    int resampler = 1;
    int softwareChannels = 64;
    FMOD_FILE_OPENCALLBACK fileOpen = nullptr;
    FMOD_FILE_CLOSECALLBACK fileClose = nullptr;
    FMOD_FILE_READCALLBACK fileRead = nullptr;
    FMOD_FILE_SEEKCALLBACK fileSeek = nullptr;
    FMOD_SYSTEM_CALLBACK systemCallback = nullptr;
    FMOD_3D_ROLLOFFCALLBACK rolloffCallback = nullptr;
    float dopplerScale = 1.0f;
    float distanceFactor = 1.0f;
    float rolloffScale = 1.0f;
    FMOD_VECTOR listener[4] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}}; // position, velocity, forward, up
    ChannelGroup* master = nullptr;
    std::vector<ChannelGroup*> groups;
    std::vector<DSP*> dsps;
    std::vector<Sound*> sounds;
    std::vector<Channel*> channels;
    uint64_t playOrder = 0;
    // Frames mixed since init. It is atomic so that getDSPClock can read it without waiting for a
    // block to finish.
    std::atomic<uint64_t> dspClock{0};
    platform::SizedThread mixer;
    // Cleared by StopOutput; the mixer thread looks at it once per round.
    std::atomic<bool> running{false};
    std::FILE* wav = nullptr;
    // Bytes of samples really written, needed for the header when the file is closed.
    uint32_t wavBytes = 0;
    OutputStatistics stats = {};
    // Set when a device is lost, the list changes or the host says so; the next update reports it
    // once.
    bool deviceListChanged = false;
    void* userData = nullptr;
    std::vector<float> scratch;
    // Block buffers of the graph walk, taken and given back in stack order.
    std::vector<std::vector<float>> pool;
    // How many pool buffers are taken. MixGroup notes it on entry and returns to it on exit.
    size_t poolTop = 0;
    // The units that already ran in the current group's chain, with their outputs at the same
    // index in stageBuffers; stageBase is where the current group's part begins.
    std::vector<DSP*> stageUnits;
    std::vector<float*> stageBuffers;
    size_t stageBase = 0;
    // The SDL2 output: SDL's audio part while this system uses it, the devices it listed
    // (the drivers), the open one, and when the list was last looked at.
    DSP* outputUnit = nullptr;
    DSP* reverbUnit = nullptr;
    bool startedOnSDL = false; // init opened a device (it may have gone since)
    bool sdlAcquired = false;
    sdl_output::DeviceList sdlDevices;
    sdl_output::Device sdlDevice;
    std::chrono::steady_clock::time_point sdlListedAt;

    ~Impl()
    {
        // The device has to be closed before SDL's audio part is released, since it belongs to
        // that part.
        sdlDevice.Close();
        if (sdlAcquired)
            sdl_output::Release();
    }

    // Any speaker mode other than mono is mixed in stereo.
    int OutputChannels() const { return speakerMode == FMOD_SPEAKERMODE_MONO ? 1 : 2; }
    bool HasWavDriver() const { return !gWavOutputPath.empty(); }
    // Starts SDL's audio part when it is first needed and lists the devices at once, so
    // DriverCount has an answer. A failed start is tried again at the next call, and a successful
    // one is matched by the single Release in the destructor.
    bool UsesSDL()
    {
        if (HasWavDriver() || !gSDLOutput)
            return false;
        if (!sdlAcquired)
        {
            sdlAcquired = sdl_output::Acquire();
            if (sdlAcquired)
            {
                sdlDevices = sdl_output::ListDevices();
                sdlListedAt = std::chrono::steady_clock::now();
            }
        }
        return sdlAcquired;
    }
    // The WAV file counts as one driver and hides the SDL devices; with neither, the count is 0
    // and init falls back to silence.
    int DriverCount()
    {
        if (HasWavDriver())
            return 1;
        return UsesSDL() ? static_cast<int>(sdlDevices.names.size()) : 0;
    }
    // The index refers to the list as last taken, and the device gets the rate, channel count and
    // block size that the mixer uses.
    bool OpenSDLDevice(int index)
    {
        return sdlDevice.Open(sdlDevices, index, sampleRate, OutputChannels(), bufferLength);
    }
    // The open device went away, or the list changed: a lost device leaves the silent
    // output running (the clock goes on); both are reported at this update.
    void WatchSDLDevices()
    {
        if (!sdlAcquired)
            return;
        // A lost device is noticed at each update, without waiting for the next listing.
        if (runningOutput == FMOD_OUTPUTTYPE_SDL && !sdlDevice.IsAlive())
        {
            sdlDevice.Close();
            runningOutput = FMOD_OUTPUTTYPE_NOSOUND;
            deviceListChanged = true;
        }
        // The devices are listed at most once every 500 ms, however often the host calls update.
        const auto now = std::chrono::steady_clock::now();
        if (now - sdlListedAt < std::chrono::milliseconds(500))
            return;
        sdlListedAt = now;
        sdl_output::DeviceList devices = sdl_output::ListDevices();
        if (devices.names != sdlDevices.names)
        {
            sdlDevices = std::move(devices);
            deviceListChanged = true;
        }
    }

    // The kit's own units (heads, mix points, the output, the reverb): not in the DSP list,
    // freed with what owns them.
    DSP* NewInternalUnit(const char* name)
    {
        // The description has no read callback, so the mixer treats such a unit as a plain joint.
        // The system pointer has to be set because the public DSP methods lock through it.
        DSP::Impl* impl = new DSP::Impl();
        impl->system = this;
        std::snprintf(impl->description.name, sizeof(impl->description.name), "%s", name);
        DSP* unit = new DSP(impl);
        impl->handle = unit;
        impl->state.instance = unit;
        return unit;
    }
    // Takes the unit out of its neighbours' lists before deleting it, as they would otherwise keep
    // a dangling connection. The caller's pointer is cleared, and a null one is accepted.
    void FreeInternalUnit(DSP*& unit)
    {
        if (unit == nullptr)
            return;
        Disconnect(unit, true, true);
        DropLink(*unit->impl());
        delete unit->impl();
        delete unit;
        unit = nullptr;
    }
    static void DropLink(DSP::Impl& d)
    {
        if (d.link == nullptr)
            return;
        delete d.link->impl();
        delete d.link;
        d.link = nullptr;
    }
    // A link nobody asked for has no object and counts as 1.0, so an untouched chain plays at full
    // level.
    static float LinkMix(const DSP::Impl& d) { return d.link != nullptr ? d.link->impl()->mix : 1.0f; }
    // The connection object of a chain link (from unit to the next one), made on first use.
    static DSPConnection* LinkOf(DSP* unit, DSP* next)
    {
        DSP::Impl& d = *unit->impl();
        if (d.link == nullptr)
        {
            DSPConnection::Impl* impl = new DSPConnection::Impl();
            impl->input = unit;
            d.link = new DSPConnection(impl);
        }
        // Set anew each time, because units may have been added or removed since the link was
        // made. The link belongs to the source unit, so its mix level stays when only the
        // neighbour changes.
        d.link->impl()->output = next;
        return d.link;
    }
    // Enters the new connection in both units' lists. It makes no check for cycles; addInput does
    // that before it calls here.
    DSPConnection* Connect(DSP* input, DSP* output)
    {
        DSPConnection::Impl* impl = new DSPConnection::Impl();
        impl->input = input;
        impl->output = output;
        DSPConnection* connection = new DSPConnection(impl);
        output->impl()->inputs.push_back(connection);
        input->impl()->outputs.push_back(connection);
        return connection;
    }
    // Removes the explicit connections on the chosen sides; chain links are left to DropLink. The
    // loops run over copies, because drop edits the very lists being walked.
    void Disconnect(DSP* dsp, bool inputs, bool outputs)
    {
        auto drop = [](std::vector<DSPConnection*>& list, DSPConnection* connection) {
            list.erase(std::remove(list.begin(), list.end(), connection), list.end());
        };
        if (inputs)
            for (DSPConnection* connection : std::vector<DSPConnection*>(dsp->impl()->inputs))
            {
                // Both lists let go of the connection before it is deleted.
                drop(connection->impl()->input->impl()->outputs, connection);
                drop(dsp->impl()->inputs, connection);
                delete connection->impl();
                delete connection;
            }
        if (outputs)
            for (DSPConnection* connection : std::vector<DSPConnection*>(dsp->impl()->outputs))
            {
                drop(connection->impl()->output->impl()->inputs, connection);
                drop(dsp->impl()->outputs, connection);
                delete connection->impl();
                delete connection;
            }
    }

    // Makes a group with its head and mix point but without a parent. The caller has to hang it
    // into the tree; only the master stays without a parent.
    ChannelGroup* NewGroup(const char* name)
    {
        ChannelGroup::Impl* impl = new ChannelGroup::Impl();
        impl->system = this;
        impl->name = name != nullptr ? name : "";
        ChannelGroup* group = new ChannelGroup(impl);
        impl->handle = group;
        impl->head = NewInternalUnit("ChannelGroup head");
        impl->head->impl()->headOf = group;
        impl->mix = NewInternalUnit("ChannelGroup mix");
        impl->mix->impl()->mixOf = group;
        groups.push_back(group);
        return group;
    }

    // Leaves the group without a parent, so it is not heard until the caller gives it a new one.
    // Does nothing for a group that has none.
    void DetachGroup(ChannelGroup* group)
    {
        ChannelGroup::Impl& g = *group->impl();
        if (g.parent != nullptr)
        {
            auto& siblings = g.parent->impl()->children;
            siblings.erase(std::remove(siblings.begin(), siblings.end(), group), siblings.end());
            g.parent = nullptr;
        }
    }

    // Removes a group without losing what plays in it. The master has no heir, so it has to go
    // last: close destroys the others first and ends the channels before that.
    void DestroyGroup(ChannelGroup* group)
    {
        ChannelGroup::Impl& g = *group->impl();
        // Children and channels move to the master, as a released group's do.
        ChannelGroup* heir = group == master ? nullptr : master;
        // Walks a copy because DetachGroup takes each child out of the original list.
        for (ChannelGroup* child : std::vector<ChannelGroup*>(g.children))
        {
            DetachGroup(child);
            if (heir != nullptr)
            {
                child->impl()->parent = heir;
                heir->impl()->children.push_back(child);
            }
        }
        for (Channel* channel : channels)
            if (channel->impl()->group == group)
                channel->impl()->group = heir;
        // The effect units are not deleted: they belong to whoever created them and are only out
        // of a chain now.
        for (DSP* dsp : g.dsps)
            dsp->impl()->group = nullptr;
        DetachGroup(group);
        groups.erase(std::remove(groups.begin(), groups.end(), group), groups.end());
        if (group == master)
            master = nullptr;
        // Freeing the head also cuts its connections, such as the one from the master's head to
        // the output unit.
        FreeInternalUnit(g.head);
        FreeInternalUnit(g.mix);
        delete group->impl();
        delete group;
    }

    // Takes a unit out of its chain together with its chain link. Connections made with addInput
    // stay; Disconnect is there for those.
    void RemoveDSPFromGraph(DSP* dsp)
    {
        DSP::Impl& d = *dsp->impl();
        if (d.group != nullptr)
        {
            auto& chain = d.group->impl()->dsps;
            chain.erase(std::remove(chain.begin(), chain.end(), dsp), chain.end());
            d.group = nullptr;
        }
        DropLink(d);
    }

    // Ends a channel: its end callback first (it may still read its user data), then the
    // slot is free again.
    void EndChannel(Channel* channel)
    {
        Channel::Impl& c = *channel->impl();
        // Ending a free slot does nothing, so close can simply go through the whole list.
        if (!c.inUse)
            return;
        // Set before the callback, so isPlaying already answers false inside it.
        c.ended = true;
        if (c.callback != nullptr)
            c.callback(channel, FMOD_CHANNEL_CALLBACKTYPE_END, nullptr, nullptr);
        // A fresh struct puts all settings back to their defaults, including inUse, so nothing
        // leaks into the next sound. Only the system and the handle belong to the slot itself and
        // are carried over.
        Channel::Impl fresh;
        fresh.system = this;
        fresh.handle = channel;
        c = fresh;
    }

    // With arriving given, a file of the creation info's callbacks that has not all arrived
    // stays open there instead of being closed.
    FMOD_RESULT ReadFile(const char* name, const FMOD_CREATESOUNDEXINFO* exinfo, std::vector<uint8_t>& bytes,
                         ArrivingFile* arriving = nullptr)
    {
        FMOD_FILE_OPENCALLBACK open = fileOpen;
        FMOD_FILE_CLOSECALLBACK close = fileClose;
        FMOD_FILE_READCALLBACK read = fileRead;
        FMOD_FILE_SEEKCALLBACK seek = fileSeek;
        void* userData = nullptr;
        // An open callback in the creation info replaces the whole set, not just the opening,
        // since the handle it returns means something only to its own read, seek and close.
        if (exinfo != nullptr && exinfo->useropen != nullptr)
        {
            open = exinfo->useropen;
            close = exinfo->userclose;
            read = exinfo->userread;
            seek = exinfo->userseek;
            userData = exinfo->userdata;
        }
        const unsigned int offset = exinfo != nullptr ? exinfo->fileoffset : 0;
        // Zero means as much as there is.
        unsigned int wanted = exinfo != nullptr ? exinfo->length : 0;
        // Without an open or a read callback the name is a path for the standard library.
        if (open == nullptr || read == nullptr)
        {
            std::FILE* file = std::fopen(name, "rb");
            if (file == nullptr)
                return FMOD_ERR_FILE_NOTFOUND;
            if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0)
            {
                std::fclose(file);
                return FMOD_ERR_FILE_COULDNOTSEEK;
            }
            while (bytes.size() < kMaxSoundFileBytes)
            {
                const size_t before = bytes.size();
                bytes.resize(before + kReadChunkBytes);
                const size_t got = std::fread(bytes.data() + before, 1, kReadChunkBytes, file);
                bytes.resize(before + got);
                if (got == 0)
                    break;
            }
            std::fclose(file);
        }
        else
        {
            unsigned int fileSize = 0;
            void* handle = nullptr;
            // The user data is passed by address, so the open callback can put its own value
            // there; the later calls get that value.
            FMOD_RESULT result = open(name, 0, &fileSize, &handle, &userData);
            if (result != FMOD_OK)
                return result;
            if (offset > 0)
            {
                // An offset needs a seek callback and has to lie within the file.
                if (seek == nullptr || offset > fileSize)
                    result = FMOD_ERR_FILE_COULDNOTSEEK;
                else
                    result = seek(handle, offset, userData);
            }
            // Read by chunks: the buffer grows by what arrives, not by what a size claims.
            size_t limit = fileSize >= offset ? fileSize - offset : 0;
            // A file of 1000 bytes with offset 100 and length 500 gives 900, then 500.
            if (wanted != 0)
                limit = std::min<size_t>(limit, wanted);
            limit = std::min(limit, kMaxSoundFileBytes);
            while (result == FMOD_OK && bytes.size() < limit)
            {
                const unsigned int ask = static_cast<unsigned int>(std::min(kReadChunkBytes, limit - bytes.size()));
                unsigned int got = 0;
                result = AppendRead(bytes, read, handle, ask, userData, got);
                // The end of the file is a normal finish here: the bytes that came with it are
                // already kept.
                if (result == FMOD_ERR_FILE_EOF)
                {
                    result = FMOD_OK;
                    break;
                }
                if (got == 0)
                    break;
            }
            // The file stays open only when the caller asked for that, nothing failed, less came
            // than the size promised and the creation info's own callbacks opened it. From here on
            // the ArrivingFile owns the handle; in the other cases it is closed right below.
            if (arriving != nullptr && result == FMOD_OK && bytes.size() < limit && exinfo != nullptr &&
                open == exinfo->useropen)
            {
                arriving->read = read;
                arriving->close = close;
                arriving->handle = handle;
                arriving->userData = userData;
                arriving->limit = limit;
            }
            else if (close != nullptr)
                close(handle, userData);
            if (result != FMOD_OK)
                return result;
            // The limit above has already taken the length into account; only the standard library
            // path still needs the cut below.
            wanted = 0;
        }
        if (wanted != 0 && bytes.size() > wanted)
            bytes.resize(wanted);
        return FMOD_OK;
    }

    // Reads what has arrived of a streamed sound's file and appends the frames it completes;
    // the file is closed once all of it is there (its size, or the frames its header claims).
    void TakeArrived(Sound::Impl& s)
    {
        // Called by update with the system's mutex held, which it needs because it swaps the
        // sample block the mixer reads from.
        ArrivingFile& a = *s.arriving;
        bool ended = false;
        while (a.bytes.size() < a.limit)
        {
            const unsigned int ask = static_cast<unsigned int>(std::min(kReadChunkBytes, a.limit - a.bytes.size()));
            unsigned int got = 0;
            const FMOD_RESULT result = AppendRead(a.bytes, a.read, a.handle, ask, a.userData, got);
            // A read that brings nothing is taken as "nothing more yet" and tried again at the
            // next update.
            if (result == FMOD_ERR_FILE_EOF || result == FMOD_ERR_NOTREADY || got == 0)
                break; // the end of what has arrived so far
            if (result != FMOD_OK)
            {
                ended = true;
                break;
            }
        }
        DecodedAudio more;
        size_t claimed = 0;
        // Keeps the whole sound within kMaxSoundFrames however many pieces it comes in.
        const size_t room = s.frames < kMaxSoundFrames ? kMaxSoundFrames - s.frames : 0;
        int decoded = FMOD_OK;
        if (a.mpeg != nullptr)
        {
            // Only what came since the last feed.
            more.channels = s.channels;
            more.frequency = s.frequency;
            decoded = a.mpeg->Feed(a.bytes.data() + a.fed, a.bytes.size() - a.fed, more, room);
            a.fed = a.bytes.size();
        }
        else
            decoded = DecodeArrivedFrames(a.bytes.data(), a.bytes.size(), a.type, more, s.frames, room, &claimed);
        // Bytes that complete no frame give FMOD_OK with no samples; then nothing changes and the
        // file stays open.
        if (decoded == FMOD_OK && more.channels == s.channels && more.frequency == s.frequency && !more.samples.empty())
        {
            // Counted in floats: 1000 old stereo frames and 500 new ones make 3000.
            const size_t total = s.samples != nullptr ? s.frames * s.channels + more.samples.size() : more.samples.size();
            // A larger block is taken and filled before the old one is given back. If there is no
            // memory, the sound keeps what it has and stops growing.
            float* grown = static_cast<float*>(KitAlloc(total * sizeof(float), s.memoryType));
            if (grown != nullptr)
            {
                const size_t kept = total - more.samples.size();
                if (kept > 0)
                    std::memcpy(grown, s.samples, kept * sizeof(float));
                std::memcpy(grown + kept, more.samples.data(), more.samples.size() * sizeof(float));
                KitFree(s.samples, s.memoryType);
                // Has to be worked out before frames changes. A loop end on the old last frame
                // moves along: 999 of 1000 becomes 1499 of 1500. A loop end the caller set earlier
                // in the sound, say 400, stays.
                const bool loopAtEnd = s.frames == 0 || s.loopEnd + 1 >= s.frames;
                s.samples = grown;
                s.frames = total / static_cast<size_t>(s.channels);
                if (loopAtEnd)
                    s.loopEnd = static_cast<unsigned int>(std::min<size_t>(s.frames - 1, 0xffffffffu));
            }
            else
                ended = true;
        }
        else if (decoded != FMOD_OK)
            ended = true;
        // Finished when a read or a decode failed, all the bytes are here, the WAV header's frame
        // count is reached or the sound is at its longest.
        if (ended || a.bytes.size() >= a.limit || (claimed > 0 && s.frames >= claimed) || s.frames >= kMaxSoundFrames)
        {
            a.Close();
            delete s.arriving;
            // With this cleared, channels at the end of the samples really end instead of waiting
            // for more.
            s.arriving = nullptr;
        }
    }

    // One channel's contribution to buffer (frames x outChannels), at clock start.
    void MixChannel(Channel::Impl& c, float* buffer, unsigned int frames, int outChannels, uint64_t start)
    {
        if (c.paused || c.ended)
            return;
        // One paused group on the way to the master holds the channel. The position does not move,
        // so it goes on from the same place later.
        for (ChannelGroup* g = c.group; g != nullptr; g = g->impl()->parent)
            if (g->impl()->paused)
                return;
        float volume = c.mute ? 0.0f : c.volume;
        // At pan level 0 the factor is 1; at pan level 1 it is gain3D. In between it blends: level
        // 0.5 with gain3D 0.4 gives 0.7.
        volume *= (1.0f - c.panLevel) + c.panLevel * c.gain3D;
        const float pan = std::clamp((1.0f - c.panLevel) * c.pan + c.panLevel * c.pan3D, -1.0f, 1.0f);
        // Balance rather than equal power: in the centre both sides are at full volume, and a pan
        // of 0.5 leaves the right at 1.0 and takes the left to 0.5.
        const float gainLeft = std::min(1.0f, 1.0f - pan) * volume;
        const float gainRight = std::min(1.0f, 1.0f + pan) * volume;
        // A virtual channel goes through the same steps, so its position and its end are right,
        // but adds nothing to the buffer.
        const bool audible = !c.isVirtual;

        if (c.dsp != nullptr)
        {
            DSP::Impl& d = *c.dsp->impl();
            // A unit played as a channel gets silence as its input and makes the signal itself. It
            // runs even when virtual, so its own state keeps moving.
            std::vector<float> in(static_cast<size_t>(frames) * outChannels, 0.0f);
            std::vector<float> out(in.size(), 0.0f);
            if (d.description.read != nullptr && !d.bypass && d.active)
                d.description.read(&d.state, in.data(), out.data(), frames, outChannels, outChannels);
            if (audible)
                for (unsigned int f = 0; f < frames; ++f)
                    for (int ch = 0; ch < outChannels; ++ch)
                        buffer[f * outChannels + ch] +=
                            out[f * outChannels + ch] * (ch == 0 ? gainLeft : (outChannels > 1 ? gainRight : 1.0f));
            return;
        }
        if (c.sound == nullptr)
            return;
        Sound::Impl& s = *c.sound->impl();
        const bool arriving = s.arriving != nullptr;
        if (s.frames == 0 || s.samples == nullptr)
        {
            // A sound without frames ends at once, unless its file is still on the way.
            c.ended = !arriving;
            return;
        }
        double pitch = 1.0;
        for (ChannelGroup* g = c.group; g != nullptr; g = g->impl()->parent)
            pitch *= g->impl()->pitch;
        // Frames of the sound per output frame: 44100 Hz at pitch 1 into 48000 Hz gives 0.91875. A
        // negative frequency makes it run backwards.
        const double step = static_cast<double>(c.frequency) * pitch / sampleRate;
        const bool loop = (c.mode & FMOD_LOOP_NORMAL) != 0;
        // Loop points are clamped here because setLoopPoints does not compare them with the length
        // of the sound.
        const double loopStart = std::min<double>(s.loopStart, static_cast<double>(s.frames - 1));
        // Turned from the last frame into the one after it: 999 becomes 1000. It is kept at least
        // one frame past the start, so the loop has a length that can be divided by.
        const double loopEnd = std::clamp<double>(static_cast<double>(s.loopEnd) + 1.0, loopStart + 1.0,
                                                  static_cast<double>(s.frames));
        for (unsigned int f = 0; f < frames; ++f)
        {
            const uint64_t clock = start + f;
            // Still before the start time: the output frame stays silent and the position does not
            // move, so the sound begins on the exact frame inside the block.
            if (c.delay[FMOD_DELAYTYPE_DSPCLOCK_START] != 0 && clock < c.delay[FMOD_DELAYTYPE_DSPCLOCK_START])
                continue;
            if (c.delay[FMOD_DELAYTYPE_DSPCLOCK_END] != 0 && clock >= c.delay[FMOD_DELAYTYPE_DSPCLOCK_END])
            {
                c.ended = true;
                return;
            }
            // The pause time is used once and then cleared; otherwise the channel would pause
            // again as soon as it was resumed.
            if (c.delay[FMOD_DELAYTYPE_DSPCLOCK_PAUSE] != 0 && clock >= c.delay[FMOD_DELAYTYPE_DSPCLOCK_PAUSE])
            {
                c.paused = true;
                c.delay[FMOD_DELAYTYPE_DSPCLOCK_PAUSE] = 0;
                return;
            }
            const size_t index = static_cast<size_t>(c.position);
            // A sound still arriving: wait at its end (one frame kept to interpolate towards).
            if (arriving && index + 1 >= s.frames)
                return;
            if (index >= s.frames)
            {
                c.ended = true;
                return;
            }
            // Linear interpolation: position 2.25 takes three quarters of frame 2 and one quarter
            // of frame 3.
            const double fraction = c.position - static_cast<double>(index);
            // Behind the last frame comes the start of the loop for a looping channel, so the seam
            // is smooth; otherwise the last frame is held.
            size_t next = index + 1;
            if (next >= s.frames)
                next = loop ? static_cast<size_t>(loopStart) : index;
            auto sample = [&](int ch) {
                const float a = s.samples[index * s.channels + ch];
                const float b = s.samples[next * s.channels + ch];
                return static_cast<float>(a + (b - a) * fraction);
            };
            if (audible)
            {
                // Mono goes to both sides. Of a sound with more than two channels only the first
                // two are heard.
                const float left = sample(0);
                const float right = s.channels > 1 ? sample(1) : left;
                // A mono output takes the average of both sides, and panning plays no part in it.
                if (outChannels == 1)
                    buffer[f] += 0.5f * (left + right) * volume;
                else
                {
                    buffer[f * 2] += left * gainLeft;
                    buffer[f * 2 + 1] += right * gainRight;
                }
            }
            c.position += step;
            if (c.position >= loopEnd || c.position < 0.0)
            {
                if (!loop && arriving && c.position >= loopEnd)
                    return; // the rest is not there yet
                if (!loop)
                {
                    c.ended = true;
                    return;
                }
                // Carries the overshoot into the next round so that the loop keeps its exact
                // length: with a loop from 100 to 1100, position 1102.5 becomes 102.5. Running
                // backwards, -2 becomes 1098.
                const double span = loopEnd - loopStart;
                c.position = c.position >= loopEnd ? loopStart + std::fmod(c.position - loopEnd, span)
                                                   : loopEnd - std::fmod(-c.position, span);
            }
        }
    }

    // Returns a silent buffer that is valid until GiveBack. Growing the pool moves the vectors but
    // not the memory they hold, so pointers taken earlier stay good.
    float* TakeBuffer(size_t count)
    {
        if (poolTop == pool.size())
            pool.emplace_back();
        std::vector<float>& taken = pool[poolTop++];
        taken.assign(count, 0.0f);
        return taken.data();
    }
    // Takes back the most recently taken buffers, so they have to be returned in reverse order.
    // Their contents stay until the next TakeBuffer reuses them.
    void GiveBack(size_t buffers) { poolTop -= buffers; }

    // A group's signal: its channels, child groups and the units connected to its mix
    // point, then its chain from the tail to the head, then its volume. A head that is
    // not active keeps the whole group silent and nothing below it runs.
    void MixGroup(ChannelGroup* group, float* buffer, unsigned int frames, int outChannels, uint64_t start)
    {
        ChannelGroup::Impl& g = *group->impl();
        const size_t count = static_cast<size_t>(frames) * outChannels;
        // The buffer is cleared here and not by the caller, since a parent uses the same one for
        // each of its children.
        std::fill(buffer, buffer + count, 0.0f);
        if (g.head != nullptr && !g.head->impl()->active)
            return;
        const size_t poolMark = poolTop;
        for (Channel* channel : channels)
        {
            Channel::Impl& c = *channel->impl();
            if (c.inUse && c.group == group)
                MixChannel(c, buffer, frames, outChannels, start);
        }
        if (!g.children.empty())
        {
            // One buffer serves all children in turn, because each is added to the parent before
            // the next is mixed.
            float* child = TakeBuffer(count);
            for (ChannelGroup* sub : g.children)
            {
                MixGroup(sub, child, frames, outChannels, start);
                // The link from the child's head to this group's mix point can scale the child as
                // a whole.
                const float level = sub->impl()->head != nullptr ? LinkMix(*sub->impl()->head->impl()) : 1.0f;
                for (size_t i = 0; i < count; ++i)
                    buffer[i] += child[i] * level;
            }
        }
        if (g.mix != nullptr)
            AddConnectedInputs(*g.mix->impl(), buffer, frames, outChannels, nullptr, 0);
        if (!g.dsps.empty())
        {
            // Each unit's output is kept for the block: a unit may take a connection from
            // one further up its chain besides its own input (a dry path round an effect).
            const size_t units = g.dsps.size();
            // One place for the mix point and one for each unit. The vectors are resized before
            // any pointer into them is taken below, as resizing may move them.
            stageUnits.resize(std::max(stageUnits.size(), stageBase + units + 1));
            stageBuffers.resize(stageUnits.size());
            const size_t base = stageBase;
            stageBase += units + 1;
            float* previous = TakeBuffer(count);
            std::copy(buffer, buffer + count, previous);
            // The level of the link leading to the next unit, starting with the one from the mix
            // point to the end of the chain.
            float level = g.mix != nullptr ? LinkMix(*g.mix->impl()) : 1.0f;
            stageUnits[base] = g.mix;
            stageBuffers[base] = previous;
            size_t done = 1;
            // Counts from the last unit down to index 0: in a chain of three the order is 2, 1, 0,
            // and then the head.
            for (size_t i = units; i-- > 0;)
            {
                DSP::Impl& d = *g.dsps[i]->impl();
                // A copy instead of working in place, because the previous output may be needed
                // again by a unit further on.
                float* in = TakeBuffer(count);
                for (size_t k = 0; k < count; ++k)
                    in[k] = previous[k] * level;
                AddConnectedInputs(d, in, frames, outChannels, &stageUnits[base], done);
                // A unit that is bypassed, inactive, without a callback or failing passes its
                // input on, so the sound does not stop there.
                float* out = in;
                if (!d.bypass && d.active && d.description.read != nullptr)
                {
                    out = TakeBuffer(count);
                    if (d.description.read(&d.state, in, out, frames, outChannels, outChannels) != FMOD_OK)
                        out = in;
                }
                stageUnits[base + done] = g.dsps[i];
                stageBuffers[base + done] = out;
                ++done;
                previous = out;
                level = LinkMix(d);
            }
            for (size_t k = 0; k < count; ++k)
                buffer[k] = previous[k] * level;
            // The head can take extra inputs too, for example the mix point itself, which brings
            // the dry sound past the effects.
            if (g.head != nullptr)
                AddConnectedInputs(*g.head->impl(), buffer, frames, outChannels, &stageUnits[base], done);
            stageBase = base;
        }
        // Volume and mute come after the chain, so the effects see the full signal and their tails
        // are silenced as well.
        const float volume = g.mute ? 0.0f : g.volume;
        if (volume != 1.0f)
            for (size_t i = 0; i < count; ++i)
                buffer[i] *= volume;
        // Gives back whatever this group took, however many units it has.
        GiveBack(poolTop - poolMark);
    }

    // Units connected with addInput add their signal at the connection's mix level: one of
    // the same chain that already ran adds its output of this block; a free unit makes its
    // signal from silence; any other (a unit of another group, the reverb, which has no
    // read callback) adds nothing.
    void AddConnectedInputs(DSP::Impl& unit, float* buffer, unsigned int frames, int outChannels, DSP* const* ran,
                            size_t ranCount)
    {
        if (unit.inputs.empty())
            return;
        const size_t count = static_cast<size_t>(frames) * outChannels;
        for (DSPConnection* connection : unit.inputs)
        {
            DSP* input = connection->impl()->input;
            DSP::Impl& d = *input->impl();
            const float mix = connection->impl()->mix;
            const float* signal = nullptr;
            // ran points into stageUnits, so its distance from the start tells where this group's
            // outputs begin in stageBuffers.
            for (size_t r = 0; r < ranCount && signal == nullptr; ++r)
                if (ran[r] == input)
                    signal = stageBuffers[static_cast<size_t>(ran - stageUnits.data()) + r];
            if (signal == nullptr)
            {
                // Only a free unit with a read callback is run here. One that sits in a chain is
                // run by its own group, and running it twice in a block would advance its state
                // twice.
                if (d.group != nullptr || d.headOf != nullptr || d.mixOf != nullptr || d.bypass || !d.active ||
                    d.description.read == nullptr)
                    continue;
                float* in = TakeBuffer(count);
                float* out = TakeBuffer(count);
                const bool made = d.description.read(&d.state, in, out, frames, outChannels, outChannels) == FMOD_OK;
                GiveBack(2);
                if (!made)
                    continue;
                signal = out; // still intact: nothing took a buffer since
            }
            for (size_t i = 0; i < count; ++i)
                buffer[i] += signal[i] * mix;
        }
    }

    // Mixes one block from the master down, moves the clock and hands the result to the file and
    // the device. The lock is held throughout, so a change made by the host takes effect between
    // blocks.
    void MixOneBlock()
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        if (!initialized || master == nullptr)
            return;
        const int outChannels = OutputChannels();
        const size_t count = static_cast<size_t>(bufferLength) * outChannels;
        scratch.resize(count);
        const uint64_t start = dspClock.load(std::memory_order_relaxed);
        MixGroup(master, scratch.data(), bufferLength, outChannels, start);
        // Moved only after the mix, so callbacks that ask for the clock during the mix get the
        // start of the block.
        dspClock.store(start + bufferLength, std::memory_order_relaxed);
        stats.framesMixed += bufferLength;
        std::vector<uint8_t> pcm(wav != nullptr ? count * 2 : 0);
        for (size_t i = 0; i < count; ++i)
        {
            // Values that are not finite count as silence in the statistics and in the file.
            const float v = std::isfinite(scratch[i]) ? scratch[i] : 0.0f;
            const float magnitude = std::fabs(v);
            // Louder than one step of 16-bit sound; anything quieter does not count as audible.
            if (magnitude > 1.0f / 32768.0f)
                ++stats.audibleSamples;
            stats.peak = std::max(stats.peak, magnitude);
            if (wav != nullptr)
            {
                // Clamped before scaling, so loud mixes are cut off at full scale instead of
                // wrapping round.
                const int16_t s = static_cast<int16_t>(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
                pcm[i * 2] = static_cast<uint8_t>(s & 0xff);
                pcm[i * 2 + 1] = static_cast<uint8_t>((s >> 8) & 0xff);
            }
        }
        // Only blocks written in full are counted, so the header does not claim samples from a
        // failed write.
        if (wav != nullptr && std::fwrite(pcm.data(), 1, pcm.size(), wav) == pcm.size())
            wavBytes += static_cast<uint32_t>(pcm.size());
        if (sdlDevice.IsOpen())
        {
            // Works in place, after the statistics and the file have read the unclamped mix. The
            // scratch buffer is filled anew for the next block.
            for (float& v : scratch)
                v = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
            sdlDevice.Queue(scratch.data(), count);
        }
    }

    // With a device the queue paces the mixer: a block is mixed whenever less than the
    // kit's buffer count of blocks waits to be played.
    bool DeviceWantsBlock()
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        if (!sdlDevice.IsOpen() || !sdlDevice.IsAlive())
            return false;
        // A stereo block of 1024 frames is 1024 x 2 x 4 = 8192 bytes. With four buffers the queue
        // is kept near 32768 bytes, about 85 ms at 48000 Hz.
        const size_t blockBytes = static_cast<size_t>(bufferLength) * OutputChannels() * sizeof(float);
        return sdlDevice.QueuedBytes() < blockBytes * static_cast<size_t>(std::max(2, numBuffers));
    }

    // The output plays at its device's pace, the machine's time (a silent output at the
    // pace a device would have): what the mix reads of the engine's time comes through the
    // engine's calls, from its clock.
    void MixerThread()
    {
        // Worked out once, which is sound because rate and block size cannot be changed after
        // init.
        const auto blockTime = std::chrono::duration<double>(static_cast<double>(bufferLength) / sampleRate);
        auto next = std::chrono::steady_clock::now();
        while (running.load())
        {
            bool device = false;
            {
                // Asked anew in each round, since setDriver or update may open or close the device
                // in between. The lock is let go before any sleep, so the host is not held up.
                std::lock_guard<std::recursive_mutex> lock(mutex);
                device = sdlDevice.IsOpen() && sdlDevice.IsAlive();
            }
            if (device)
            {
                if (DeviceWantsBlock())
                    MixOneBlock();
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                // Keeps the deadline current, so that if the device goes away the silent pacing
                // starts from now and not from long ago.
                next = std::chrono::steady_clock::now();
                continue;
            }
            MixOneBlock();
            // Adds to the last deadline and not to the present time, so small oversleeps do not
            // pile up and the clock keeps its rate.
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(blockTime);
            const auto now = std::chrono::steady_clock::now();
            if (next < now - std::chrono::milliseconds(200))
                next = now; // a stalled machine does not make the mixer race to catch up
            std::this_thread::sleep_until(next);
        }
    }

    // Must be called without the mutex held: the mixer thread needs it to finish its block, and
    // join would wait for ever. Calling it again does nothing, as the thread is joined and the
    // file is closed only once.
    void StopOutput()
    {
        if (running.exchange(false) && mixer.joinable())
            mixer.join();
        sdlDevice.Close();
        if (wav != nullptr)
        {
            // init wrote a header claiming no samples; now that the size is known it is written
            // again over the start of the file.
            uint8_t header[44];
            WriteWavHeader(header, OutputChannels(), sampleRate, wavBytes);
            std::fseek(wav, 0, SEEK_SET);
            std::fwrite(header, 1, sizeof(header), wav);
            std::fclose(wav);
            wav = nullptr;
        }
    }
};

System::System() : m_Impl(new Impl())
{
    m_Impl->owner = this;
}

System::~System()
{
    delete m_Impl;
}
} // namespace FMOD

// The new system is not running yet: it has to be set up and then started with init. It is given
// back with release, which deletes it.
FMOD_RESULT FMOD_System_Create(FMOD::System** system)
{
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *system = new FMOD::System();
    return FMOD_OK;
}

namespace FMOD
{
#define KIT_LOCK() std::lock_guard<std::recursive_mutex> kitLock(m_Impl->mutex)

// close stops the mixer thread and lets go of the mutex before the object that holds both is
// deleted. The pointer is dead afterwards.
FMOD_RESULT System::release()
{
    close();
    delete this;
    return FMOD_OK;
}

FMOD_RESULT System::getVersion(unsigned int* version)
{
    if (version == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *version = kKitVersion;
    return FMOD_OK;
}

// Only remembers the wish; init acts on it. Whether such an output is available is not checked
// here.
FMOD_RESULT System::setOutput(int output)
{
    KIT_LOCK();
    if (output != FMOD_OUTPUTTYPE_AUTODETECT && output != FMOD_OUTPUTTYPE_NOSOUND &&
        output != FMOD_OUTPUTTYPE_WAVWRITER && output != FMOD_OUTPUTTYPE_SDL)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->output = output;
    return FMOD_OK;
}

// Before init this is what was asked for, and afterwards what is really running, so automatic
// choice shows up as the output it led to.
FMOD_RESULT System::getOutput(int* output)
{
    KIT_LOCK();
    if (output == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *output = m_Impl->initialized ? m_Impl->runningOutput : m_Impl->output;
    return FMOD_OK;
}

// With SDL output asked for, the first call starts SDL's audio part and lists the devices.
FMOD_RESULT System::getNumDrivers(int* numdrivers)
{
    KIT_LOCK();
    if (numdrivers == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numdrivers = m_Impl->DriverCount();
    return FMOD_OK;
}

FMOD_RESULT System::getDriver(int* driver)
{
    if (driver == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *driver = m_Impl->driver;
    return FMOD_OK;
}

FMOD_RESULT System::setDriver(int driver)
{
    KIT_LOCK();
    const int count = m_Impl->DriverCount();
    // Driver 0 is accepted even when there are no drivers, so a host can set the default without
    // counting first.
    if (driver < 0 || (driver >= count && driver != 0))
        return FMOD_ERR_INVALID_PARAM;
    // A running device output moves to the chosen device at once (a lost device is opened
    // again even when the index stays); when that one does not open, the output stays
    // silent and the caller hears of it.
    if (m_Impl->initialized && m_Impl->startedOnSDL && (driver != m_Impl->driver || !m_Impl->sdlDevice.IsAlive()))
    {
        // Stored before opening, so after a failure the same index can be tried again: the device
        // is not alive then and the condition above holds.
        m_Impl->driver = driver;
        if (!m_Impl->OpenSDLDevice(driver))
        {
            m_Impl->runningOutput = FMOD_OUTPUTTYPE_NOSOUND;
            return FMOD_ERR_OUTPUT_INIT;
        }
        m_Impl->runningOutput = FMOD_OUTPUTTYPE_SDL;
        return FMOD_OK;
    }
    m_Impl->driver = driver;
    return FMOD_OK;
}

// DriverCount fills the device list before the index is compared with it. Name and identity are
// optional, and a name too long for the buffer is cut and still terminated.
FMOD_RESULT System::getDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid)
{
    KIT_LOCK();
    if (id < 0 || id >= m_Impl->DriverCount())
        return FMOD_ERR_INVALID_PARAM;
    if (!m_Impl->HasWavDriver())
    {
        const std::string& device = m_Impl->sdlDevices.names[static_cast<size_t>(id)];
        if (name != nullptr && namelen > 0)
            std::snprintf(name, static_cast<size_t>(namelen), "%s", device.c_str());
        if (guid != nullptr)
            sdl_output::GuidFromName(device, guid);
        return FMOD_OK;
    }
    if (name != nullptr && namelen > 0)
        std::snprintf(name, static_cast<size_t>(namelen), "%s", "WAV file");
    if (guid != nullptr)
    {
        std::memset(guid, 0, sizeof(*guid));
        guid->Data1 = 0x57415646; // one fixed identity: the file device
    }
    return FMOD_OK;
}

FMOD_RESULT System::getDriverCaps(int id, uint32_t* caps, int* controlpaneloutputrate, int* controlpanelspeakermode)
{
    if (id < 0)
        return FMOD_ERR_INVALID_PARAM;
    if (caps != nullptr)
        *caps = 0;
    if (controlpaneloutputrate != nullptr)
        *controlpaneloutputrate = 48000;
    if (controlpanelspeakermode != nullptr)
        *controlpanelspeakermode = FMOD_SPEAKERMODE_STEREO;
    return FMOD_OK;
}

// Refused once running, because the channel count decides the block size, the WAV header and the
// format of the open device.
FMOD_RESULT System::setSpeakerMode(int speakermode)
{
    KIT_LOCK();
    if (m_Impl->initialized || speakermode < FMOD_SPEAKERMODE_MONO || speakermode > FMOD_SPEAKERMODE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->speakerMode = speakermode;
    return FMOD_OK;
}

FMOD_RESULT System::getSpeakerMode(int* speakermode)
{
    if (speakermode == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *speakermode = m_Impl->speakerMode;
    return FMOD_OK;
}

// Blocks of 64 to 8192 frames and 2 to 16 buffers. Refused once running, since the mixer thread
// and the device go by the block size they started with.
FMOD_RESULT System::setDSPBufferSize(unsigned int bufferlength, int numbuffers)
{
    KIT_LOCK();
    if (m_Impl->initialized || bufferlength < 64 || bufferlength > 8192 || numbuffers < 2 || numbuffers > 16)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->bufferLength = bufferlength;
    m_Impl->numBuffers = numbuffers;
    return FMOD_OK;
}

FMOD_RESULT System::getDSPBufferSize(unsigned int* bufferlength, int* numbuffers)
{
    if (bufferlength != nullptr)
        *bufferlength = m_Impl->bufferLength;
    if (numbuffers != nullptr)
        *numbuffers = m_Impl->numBuffers;
    return FMOD_OK;
}

// Only the sample rate changes the mix. The output's channel count follows from the speaker mode,
// and the format and the resampling method are kept to be reported back.
FMOD_RESULT System::setSoftwareFormat(int samplerate, int format, int numoutputchannels, int maxinputchannels,
                                      int resamplemethod)
{
    KIT_LOCK();
    (void)numoutputchannels;
    if (m_Impl->initialized || samplerate < 8000 || samplerate > 192000 || maxinputchannels < 0 ||
        maxinputchannels > kMaxDecodedChannels)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->sampleRate = samplerate;
    m_Impl->format = format;
    m_Impl->resampler = resamplemethod;
    return FMOD_OK;
}

FMOD_RESULT System::getSoftwareFormat(int* samplerate, int* format, int* numoutputchannels, int* maxinputchannels,
                                      int* resamplemethod, int* bits)
{
    if (samplerate != nullptr)
        *samplerate = m_Impl->sampleRate;
    if (format != nullptr)
        *format = m_Impl->format;
    if (numoutputchannels != nullptr)
        *numoutputchannels = m_Impl->OutputChannels();
    if (maxinputchannels != nullptr)
        *maxinputchannels = kMaxDecodedChannels;
    if (resamplemethod != nullptr)
        *resamplemethod = m_Impl->resampler;
    if (bits != nullptr)
        *bits = 32;
    return FMOD_OK;
}

// How many channels are really heard; update makes the rest virtual. With 0, every channel is
// virtual after the next update.
FMOD_RESULT System::setSoftwareChannels(int numsoftwarechannels)
{
    KIT_LOCK();
    if (m_Impl->initialized || numsoftwarechannels < 0 || numsoftwarechannels > 4095)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->softwareChannels = numsoftwarechannels;
    return FMOD_OK;
}

// Picks and opens the output first, so a failure there returns before any channel or group exists.
// Then it builds the channel slots and the master group and starts the mixer thread last.
FMOD_RESULT System::init(int maxchannels, uint32_t flags, void* extradriverdata)
{
    (void)flags;
    (void)extradriverdata;
    KIT_LOCK();
    if (m_Impl->initialized || maxchannels < 1 || maxchannels > 4095)
        return FMOD_ERR_INVALID_PARAM;
    int output = m_Impl->output;
    // The automatic choice is the WAV file if a path is set, then an SDL device, then silence.
    // Silence still runs the mixer, so clocks and callbacks work without a device.
    if (output == FMOD_OUTPUTTYPE_AUTODETECT)
        output = m_Impl->HasWavDriver() ? FMOD_OUTPUTTYPE_WAVWRITER
                 : m_Impl->DriverCount() > 0 ? FMOD_OUTPUTTYPE_SDL
                                             : FMOD_OUTPUTTYPE_NOSOUND;
    if (output == FMOD_OUTPUTTYPE_SDL)
    {
        if (m_Impl->DriverCount() == 0 || m_Impl->HasWavDriver())
            return FMOD_ERR_OUTPUT_INIT;
        // A driver chosen earlier may have gone from the list; the first one is used then.
        const int driver = m_Impl->driver < m_Impl->DriverCount() ? m_Impl->driver : 0;
        if (!m_Impl->OpenSDLDevice(driver))
            return FMOD_ERR_OUTPUT_INIT;
    }
    m_Impl->startedOnSDL = output == FMOD_OUTPUTTYPE_SDL;
    if (output == FMOD_OUTPUTTYPE_WAVWRITER)
    {
        if (!m_Impl->HasWavDriver())
            return FMOD_ERR_OUTPUT_INIT;
        m_Impl->wav = std::fopen(gWavOutputPath.c_str(), "wb");
        if (m_Impl->wav == nullptr)
            return FMOD_ERR_OUTPUT_INIT;
        uint8_t header[44];
        // Holds the place with a size of 0; StopOutput writes the real one.
        WriteWavHeader(header, m_Impl->OutputChannels(), m_Impl->sampleRate, 0);
        std::fwrite(header, 1, sizeof(header), m_Impl->wav);
        m_Impl->wavBytes = 0;
    }
    m_Impl->runningOutput = output;
    m_Impl->channels.reserve(static_cast<size_t>(maxchannels));
    // All slots are made now and live until close, so a channel pointer held by the host stays
    // valid memory even after its sound ended.
    for (int i = 0; i < maxchannels; ++i)
    {
        Channel::Impl* impl = new Channel::Impl();
        impl->system = m_Impl;
        Channel* channel = new Channel(impl);
        impl->handle = channel;
        m_Impl->channels.push_back(channel);
    }
    m_Impl->master = m_Impl->NewGroup("master");
    m_Impl->outputUnit = m_Impl->NewInternalUnit("Output");
    m_Impl->reverbUnit = m_Impl->NewInternalUnit("SFX Reverb");
    // Lets a caller walk the graph from the master's head to the output unit. The mix does not
    // follow this connection: MixOneBlock starts at the master group.
    m_Impl->Connect(m_Impl->master->impl()->head, m_Impl->outputUnit);
    m_Impl->Connect(m_Impl->reverbUnit, m_Impl->outputUnit);
    m_Impl->dspClock.store(0);
    m_Impl->stats = {};
    m_Impl->initialized = true;
    if (!gManualMixing)
    {
        // Set before the thread starts, since its loop would end at once otherwise.
        m_Impl->running.store(true);
        // The mix, with the scripts' filters it runs, measured 48 KiB deep.
        m_Impl->mixer = platform::SizedThread(256 * 1024, [impl = m_Impl] { impl->MixerThread(); });
    }
    return FMOD_OK;
}

// Takes things down in the order they depend on each other: the thread, the channels, the sounds
// and units they point to, then the groups. The settings stay, so the system can be started again
// with init.
FMOD_RESULT System::close()
{
    // Comes before the lock on purpose: joining the mixer thread while holding the mutex it waits
    // for would never end.
    m_Impl->StopOutput();
    KIT_LOCK();
    if (!m_Impl->initialized)
        return FMOD_OK;
    for (Channel* channel : m_Impl->channels)
        m_Impl->EndChannel(channel);
    // A copy, since release takes the sound out of the list being walked; the loops over units and
    // groups do the same.
    for (Sound* sound : std::vector<Sound*>(m_Impl->sounds))
        sound->release();
    for (DSP* dsp : std::vector<DSP*>(m_Impl->dsps))
        dsp->release();
    for (ChannelGroup* group : std::vector<ChannelGroup*>(m_Impl->groups))
        if (group != m_Impl->master)
            m_Impl->DestroyGroup(group);
    if (m_Impl->master != nullptr)
        m_Impl->DestroyGroup(m_Impl->master);
    m_Impl->FreeInternalUnit(m_Impl->outputUnit);
    m_Impl->FreeInternalUnit(m_Impl->reverbUnit);
    // The slots go last, because the releases above still search them for channels to end.
    for (Channel* channel : m_Impl->channels)
    {
        delete channel->impl();
        delete channel;
    }
    m_Impl->channels.clear();
    m_Impl->initialized = false;
    m_Impl->startedOnSDL = false;
    return FMOD_OK;
}

// The host's regular call. It watches the devices, takes in arrived data, works out 3D gains,
// decides which channels are virtual and frees the ended ones. Callbacks called from here run with
// the lock held.
FMOD_RESULT System::update()
{
    KIT_LOCK();
    if (!m_Impl->initialized)
        return FMOD_OK;
    m_Impl->WatchSDLDevices();
    for (Sound* sound : m_Impl->sounds)
        if (sound->impl()->arriving != nullptr)
            m_Impl->TakeArrived(*sound->impl());
    if (m_Impl->deviceListChanged)
    {
        // Cleared before the callback, so a change noted during it is reported by the next update.
        m_Impl->deviceListChanged = false;
        if (m_Impl->systemCallback != nullptr)
            m_Impl->systemCallback(this, FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr, nullptr);
    }
    // 3D gains and pans from the listener; the engine's rolloff callback decides the gain.
    const FMOD_VECTOR& lp = m_Impl->listener[0];
    const FMOD_VECTOR& fw = m_Impl->listener[2];
    const FMOD_VECTOR& up = m_Impl->listener[3];
    // The cross product of up and forward: with up (0,1,0) and forward (0,0,1) it is (1,0,0), so
    // positive x is heard on the right.
    const FMOD_VECTOR right = {up.y * fw.z - up.z * fw.y, up.z * fw.x - up.x * fw.z, up.x * fw.y - up.y * fw.x};
    std::vector<Channel*> live;
    for (Channel* channel : m_Impl->channels)
    {
        Channel::Impl& c = *channel->impl();
        if (!c.inUse || c.ended)
            continue;
        live.push_back(channel);
        if ((c.mode & FMOD_3D) == 0)
        {
            // A flat channel is put back to neutral, in case it was positioned at an earlier
            // update.
            c.gain3D = 1.0f;
            c.pan3D = 0.0f;
            continue;
        }
        const float dx = c.position3D.x - lp.x, dy = c.position3D.y - lp.y, dz = c.position3D.z - lp.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (m_Impl->rolloffCallback != nullptr)
            c.gain3D = std::clamp(m_Impl->rolloffCallback(channel, distance), 0.0f, 1.0f);
        else
        {
            // Without a callback the gain falls with the inverse of the distance beyond the
            // minimum: minimum 1, distance 4 and scale 1 give 1 / (1 + 3) = 0.25. Inside the
            // minimum it is 1.
            const float over = std::max(0.0f, distance - c.minDistance) * m_Impl->rolloffScale;
            c.gain3D = c.minDistance > 0.0f ? c.minDistance / (c.minDistance + over) : 1.0f;
        }
        // The share of the direction that points right: fully right is 1, straight ahead is 0. A
        // source at the listener's own place has no direction and stays in the centre.
        c.pan3D = distance > 1e-5f ? std::clamp((dx * right.x + dy * right.y + dz * right.z) / distance, -1.0f, 1.0f)
                                   : 0.0f;
    }
    // The most important channels (lowest priority value, then the oldest) are mixed;
    // beyond the software channel count the others go on virtually.
    std::stable_sort(live.begin(), live.end(), [](Channel* a, Channel* b) {
        if (a->impl()->priority != b->impl()->priority)
            return a->impl()->priority < b->impl()->priority;
        return a->impl()->order < b->impl()->order;
    });
    for (size_t i = 0; i < live.size(); ++i)
    {
        Channel::Impl& c = *live[i]->impl();
        const bool isVirtual = static_cast<int>(i) >= m_Impl->softwareChannels;
        // The channel is told only when it changes sides, and after the field is set, so isVirtual
        // already gives the new answer inside the callback.
        if (isVirtual != c.isVirtual)
        {
            c.isVirtual = isVirtual;
            if (c.callback != nullptr)
                c.callback(live[i], FMOD_CHANNEL_CALLBACKTYPE_VIRTUALVOICE, nullptr, nullptr);
        }
    }
    // The mixer only marks channels that ran out. Their end callbacks come from here, on the
    // thread that calls update, and then the slots are free again.
    for (Channel* channel : m_Impl->channels)
        if (channel->impl()->inUse && channel->impl()->ended)
            m_Impl->EndChannel(channel);
    return FMOD_OK;
}

// Checks the unit type and changes nothing, as sounds are decoded into memory and not played from
// a file buffer.
FMOD_RESULT System::setStreamBufferSize(unsigned int filebuffersize, int filebuffersizetype)
{
    (void)filebuffersize;
    return filebuffersizetype >= 1 && filebuffersizetype <= 8 ? FMOD_OK : FMOD_ERR_INVALID_PARAM;
}

// Applies to sounds that bring no open callback of their own. With a null open or read callback,
// files are read through the standard library again.
FMOD_RESULT System::setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose,
                                  FMOD_FILE_READCALLBACK userread, FMOD_FILE_SEEKCALLBACK userseek, void* asyncread,
                                  void* asynccancel, int blockalign)
{
    (void)asyncread;
    (void)asynccancel;
    (void)blockalign;
    KIT_LOCK();
    m_Impl->fileOpen = useropen;
    m_Impl->fileClose = userclose;
    m_Impl->fileRead = userread;
    m_Impl->fileSeek = userseek;
    return FMOD_OK;
}

FMOD_RESULT System::setCallback(FMOD_SYSTEM_CALLBACK callback)
{
    KIT_LOCK();
    m_Impl->systemCallback = callback;
    return FMOD_OK;
}

FMOD_RESULT System::set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback)
{
    KIT_LOCK();
    m_Impl->rolloffCallback = callback;
    return FMOD_OK;
}

FMOD_RESULT System::set3DSettings(float dopplerscale, float distancefactor, float rolloffscale)
{
    KIT_LOCK();
    // Written as negated comparisons so that a NaN, which fails every comparison, is refused too.
    if (!(dopplerscale >= 0.0f) || !(distancefactor > 0.0f) || !(rolloffscale >= 0.0f))
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->dopplerScale = dopplerscale;
    m_Impl->distanceFactor = distancefactor;
    m_Impl->rolloffScale = rolloffscale;
    return FMOD_OK;
}

FMOD_RESULT System::get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale)
{
    KIT_LOCK();
    if (dopplerscale != nullptr)
        *dopplerscale = m_Impl->dopplerScale;
    if (distancefactor != nullptr)
        *distancefactor = m_Impl->distanceFactor;
    if (rolloffscale != nullptr)
        *rolloffscale = m_Impl->rolloffScale;
    return FMOD_OK;
}

// There is one listener, with index 0. Null arguments leave their old values, so position and
// direction can be set apart. The mix follows at the next update.
FMOD_RESULT System::set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel,
                                            const FMOD_VECTOR* forward, const FMOD_VECTOR* up)
{
    KIT_LOCK();
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    const FMOD_VECTOR* values[4] = {pos, vel, forward, up};
    for (int i = 0; i < 4; ++i)
        if (values[i] != nullptr)
            m_Impl->listener[i] = *values[i];
    return FMOD_OK;
}

FMOD_RESULT System::get3DListenerAttributes(int listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward,
                                            FMOD_VECTOR* up)
{
    KIT_LOCK();
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    FMOD_VECTOR* values[4] = {pos, vel, forward, up};
    for (int i = 0; i < 4; ++i)
        if (values[i] != nullptr)
            *values[i] = m_Impl->listener[i];
    return FMOD_OK;
}

// The master exists between init and close; outside that the pointer is null and the result is
// FMOD_ERR_INVALID_HANDLE.
FMOD_RESULT System::getMasterChannelGroup(ChannelGroup** group)
{
    KIT_LOCK();
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *group = m_Impl->master;
    return m_Impl->master != nullptr ? FMOD_OK : FMOD_ERR_INVALID_HANDLE;
}

FMOD_RESULT System::createChannelGroup(const char* name, ChannelGroup** group)
{
    KIT_LOCK();
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_Impl->initialized)
        return FMOD_ERR_INVALID_HANDLE;
    ChannelGroup* made = m_Impl->NewGroup(name);
    // A new group plays into the master until it is added elsewhere.
    made->impl()->parent = m_Impl->master;
    m_Impl->master->impl()->children.push_back(made);
    *group = made;
    return FMOD_OK;
}

// Copies the description, so the caller's struct may go afterwards, but the parameter table it
// points to is not copied and has to live as long as the unit. The unit is silent until it is
// played, put into a group's chain or connected.
FMOD_RESULT System::createDSP(const FMOD_DSP_DESCRIPTION* description, DSP** dsp)
{
    KIT_LOCK();
    if (description == nullptr || dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    DSP::Impl* impl = new DSP::Impl();
    impl->system = m_Impl;
    impl->description = *description;
    // The name comes from the caller and may fill the whole array, so the terminator is put in
    // here.
    impl->description.name[sizeof(impl->description.name) - 1] = 0;
    DSP* made = new DSP(impl);
    impl->handle = made;
    impl->state.instance = made;
    // The description's user data becomes the DSP's, as the engine's effects expect.
    impl->userData = description->userdata;
    if (impl->description.create != nullptr)
    {
        // The user data is already set, so the create callback can read it through the DSP. If it
        // fails, the unit is deleted without its release callback being called.
        const FMOD_RESULT result = impl->description.create(&impl->state);
        if (result != FMOD_OK)
        {
            delete made;
            delete impl;
            *dsp = nullptr;
            return result;
        }
    }
    m_Impl->dsps.push_back(made);
    *dsp = made;
    return FMOD_OK;
}

// Only the plain mixer is built in: a unit without callbacks, which passes its signal through. The
// other types give FMOD_ERR_PLUGIN and a null unit.
FMOD_RESULT System::createDSPByType(int type, DSP** dsp)
{
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *dsp = nullptr;
    if (type != FMOD_DSP_TYPE_MIXER)
        return FMOD_ERR_PLUGIN;
    FMOD_DSP_DESCRIPTION description = {};
    std::snprintf(description.name, sizeof(description.name), "%s", "FMOD Mixer");
    return createDSP(&description, dsp);
}

// Reads and decodes the file, copies the samples into memory from the host's allocator and only
// then enters the sound in the system's list. A stream that is still downloading is accepted as
// soon as its beginning decodes, and update adds the rest.
FMOD_RESULT System::createSound(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound)
{
    if (sound == nullptr || name == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *sound = nullptr;
    // File reading and decoding run without the lock: the mixer keeps going meanwhile.
    std::vector<uint8_t> bytes;
    // A stream read through the creation info's callbacks may still be arriving.
    const bool mayArrive = (mode & FMOD_CREATESTREAM) != 0 && exinfo != nullptr && exinfo->useropen != nullptr;
    ArrivingFile arriving;
    FMOD_RESULT result = m_Impl->ReadFile(name, exinfo, bytes, mayArrive ? &arriving : nullptr);
    if (result != FMOD_OK)
        return result;
    DecodedAudio audio;
    size_t claimed = 0;
    const int suggested = exinfo != nullptr ? exinfo->suggestedsoundtype : FMOD_SOUND_TYPE_UNKNOWN;
    int type = DetectSoundType(bytes.data(), bytes.size());
    // A signature decides first; the suggestion is used only for MPEG data, which may begin with
    // bytes that are no frame.
    if (type == FMOD_SOUND_TYPE_UNKNOWN && suggested == FMOD_SOUND_TYPE_MPEG)
        type = suggested;
    if (arriving.handle != nullptr && (type == FMOD_SOUND_TYPE_WAV || type == FMOD_SOUND_TYPE_MPEG))
    {
        // WAV and MPEG grow by appending: what has arrived plays while the rest comes (a
        // WAV header, or a first MPEG frame, has to be there already).
        arriving.type = type;
        if (type == FMOD_SOUND_TYPE_MPEG)
        {
            arriving.mpeg = std::make_shared<MpegStreamDecoder>();
            result = arriving.mpeg->Feed(bytes.data(), bytes.size(), audio, kMaxSoundFrames);
            arriving.fed = bytes.size();
            // Feed reports success even when no whole frame has arrived. That is no sound yet, so
            // it is turned into an error, and the caller is told to come back later.
            if (result == FMOD_OK && (arriving.mpeg->GetChannels() == 0 || audio.samples.empty()))
                result = FMOD_ERR_FORMAT;
        }
        else
            result = DecodeArrivedFrames(bytes.data(), bytes.size(), type, audio, 0, kMaxSoundFrames, &claimed);
        // The file is incomplete, so a failure to decode may only mean that too little is there.
        // It is closed and reported as not ready, and the next attempt opens it anew.
        if (result != FMOD_OK)
        {
            arriving.Close();
            return FMOD_ERR_NOTREADY;
        }
        // Everything is here already: the file is closed and the sound is an ordinary one.
        if ((claimed > 0 && audio.FrameCount() >= claimed) || bytes.size() >= arriving.limit)
            arriving.Close();
    }
    else
    {
        // Formats that cannot grow at the end are decoded from what was read. When no file was
        // left open, Close does nothing.
        arriving.Close();
        result = DecodeSound(bytes.data(), bytes.size(), audio, kMaxSoundFrames, suggested);
        if (result != FMOD_OK)
            return result;
    }
    const uint32_t memoryType = (mode & FMOD_CREATESTREAM) != 0 ? FMOD_MEMORY_STREAM_DECODE : FMOD_MEMORY_SAMPLEDATA;
    float* samples = nullptr;
    if (!audio.samples.empty())
    {
        samples = static_cast<float*>(KitAlloc(audio.samples.size() * sizeof(float), memoryType));
        if (samples == nullptr)
            return FMOD_ERR_MEMORY;
        std::memcpy(samples, audio.samples.data(), audio.samples.size() * sizeof(float));
    }
    Sound::Impl* impl = new Sound::Impl();
    impl->system = m_Impl;
    impl->samples = samples;
    impl->memoryType = memoryType;
    impl->frames = audio.FrameCount();
    impl->channels = audio.channels;
    impl->frequency = audio.frequency;
    impl->mode = mode;
    // The whole sound by default: 1000 frames give a loop end of 999.
    impl->loopEnd = impl->frames > 0 ? static_cast<unsigned int>(std::min<size_t>(impl->frames - 1, 0xffffffffu)) : 0;
    Sound* made = new Sound(impl);
    impl->handle = made;
    // With an open callback the user data in the creation info belongs to the file callbacks; only
    // without one does it become the sound's own.
    if (exinfo != nullptr && exinfo->useropen == nullptr && exinfo->userdata != nullptr)
        impl->userData = exinfo->userdata;
    // The sound takes over the open file with the bytes read so far. TakeArrived or Sound::release
    // closes and deletes it.
    if (arriving.handle != nullptr)
    {
        arriving.bytes = std::move(bytes);
        impl->arriving = new ArrivingFile(std::move(arriving));
    }
    // Locked only now, because until it is in the list nobody else can see the sound.
    KIT_LOCK();
    m_Impl->sounds.push_back(made);
    *sound = made;
    return FMOD_OK;
}

namespace
{
// Hands out the first free slot and puts it in the master group. Playing channels are not pushed
// out: when none is free the call fails. The caller holds the lock.
FMOD_RESULT TakeChannel(System::Impl& system, Channel** channel)
{
    for (Channel* candidate : system.channels)
        if (!candidate->impl()->inUse)
        {
            Channel::Impl& c = *candidate->impl();
            c.inUse = true;
            c.ended = false;
            c.group = system.master;
            c.order = ++system.playOrder;
            *channel = candidate;
            return FMOD_OK;
        }
    return FMOD_ERR_CHANNEL_ALLOC;
}
} // namespace

// Mode and frequency are copied from the sound, so changes to the channel do not touch the sound
// or its other channels. The lock is held until the slot is filled, so a sound started paused does
// not let a block slip out. The asked channel number is ignored.
FMOD_RESULT System::playSound(int channelid, Sound* sound, bool paused, Channel** channel)
{
    (void)channelid;
    KIT_LOCK();
    if (sound == nullptr || channel == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_Impl->initialized)
        return FMOD_ERR_INVALID_HANDLE;
    Channel* taken = nullptr;
    const FMOD_RESULT result = TakeChannel(*m_Impl, &taken);
    if (result != FMOD_OK)
        return result;
    Channel::Impl& c = *taken->impl();
    c.sound = sound;
    c.paused = paused;
    c.mode = sound->impl()->mode;
    c.frequency = static_cast<float>(sound->impl()->frequency);
    *channel = taken;
    return FMOD_OK;
}

// Plays a unit that makes its own signal. It has no length, so it goes on until it is stopped,
// reaches its end delay or the unit is released.
FMOD_RESULT System::playDSP(int channelid, DSP* dsp, bool paused, Channel** channel)
{
    (void)channelid;
    KIT_LOCK();
    if (dsp == nullptr || channel == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_Impl->initialized)
        return FMOD_ERR_INVALID_HANDLE;
    Channel* taken = nullptr;
    const FMOD_RESULT result = TakeChannel(*m_Impl, &taken);
    if (result != FMOD_OK)
        return result;
    Channel::Impl& c = *taken->impl();
    c.dsp = dsp;
    c.paused = paused;
    c.frequency = static_cast<float>(m_Impl->sampleRate);
    *channel = taken;
    return FMOD_OK;
}

// Both halves come from one atomic read and so belong together: a clock of 4294967298 gives hi 1
// and lo 2.
FMOD_RESULT System::getDSPClock(unsigned int* hi, unsigned int* lo)
{
    const uint64_t clock = m_Impl->dspClock.load(std::memory_order_relaxed);
    if (hi != nullptr)
        *hi = static_cast<unsigned int>(clock >> 32);
    if (lo != nullptr)
        *lo = static_cast<unsigned int>(clock & 0xffffffffu);
    return FMOD_OK;
}

// Channels that ended but wait for update are left out; paused and virtual ones are counted.
FMOD_RESULT System::getChannelsPlaying(int* channels)
{
    KIT_LOCK();
    if (channels == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    int count = 0;
    for (Channel* channel : m_Impl->channels)
        if (channel->impl()->inUse && !channel->impl()->ended)
            ++count;
    *channels = count;
    return FMOD_OK;
}

FMOD_RESULT System::setUserData(void* userdata)
{
    m_Impl->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT System::getUserData(void** userdata)
{
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *userdata = m_Impl->userData;
    return FMOD_OK;
}

// Moves the sound on by exactly one block. This is how a host that switched on manual mixing
// drives the output at its own pace.
bool System::mixBlock()
{
    if (!m_Impl->initialized)
        return false;
    m_Impl->MixOneBlock();
    return true;
}

// A copy taken under the lock, so the numbers belong to whole blocks. init starts them from zero.
OutputStatistics System::getOutputStatistics()
{
    KIT_LOCK();
    return m_Impl->stats;
}

// Only leaves a note; the system callback is called from the next update.
void System::notifyDeviceListChanged()
{
    KIT_LOCK();
    m_Impl->deviceListChanged = true;
}
#undef KIT_LOCK

// ---- Sound ----
#define SOUND_LOCK() std::lock_guard<std::recursive_mutex> kitLock(m_Impl->system->mutex)

// Ends the channels playing the sound while the lock is held, so the mixer does not read samples
// that are about to be freed. Once the sound is out of the lists nothing refers to it, and it can
// be deleted without the lock.
FMOD_RESULT Sound::release()
{
    System::Impl* system = m_Impl->system;
    {
        std::lock_guard<std::recursive_mutex> lock(system->mutex);
        for (Channel* channel : system->channels)
            if (channel->impl()->inUse && channel->impl()->sound == this)
                system->EndChannel(channel);
        system->sounds.erase(std::remove(system->sounds.begin(), system->sounds.end(), this), system->sounds.end());
        if (m_Impl->arriving != nullptr)
        {
            m_Impl->arriving->Close();
            delete m_Impl->arriving;
        }
    }
    KitFree(m_Impl->samples, m_Impl->memoryType);
    delete m_Impl;
    delete this;
    return FMOD_OK;
}

// In milliseconds, 66150 frames at 44100 Hz give 1500; the product is formed in 64 bits because
// long sounds would overflow 32. For a stream still arriving this is the length so far.
FMOD_RESULT Sound::getLength(unsigned int* length, int lengthtype)
{
    if (length == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (lengthtype == FMOD_TIMEUNIT_PCM)
        *length = static_cast<unsigned int>(std::min<size_t>(m_Impl->frames, 0xffffffffu));
    else if (lengthtype == FMOD_TIMEUNIT_MS)
        *length = m_Impl->frequency > 0
                      ? static_cast<unsigned int>(static_cast<uint64_t>(m_Impl->frames) * 1000u / m_Impl->frequency)
                      : 0;
    else
        return FMOD_ERR_INVALID_PARAM;
    return FMOD_OK;
}

FMOD_RESULT Sound::getNumSubSounds(int* numsubsounds)
{
    if (numsubsounds == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numsubsounds = 0; // every sound this kit opens is a single sound
    return FMOD_OK;
}

// Fits getNumSubSounds, which says there are none: no index is valid.
FMOD_RESULT Sound::getSubSound(int index, Sound** subsound)
{
    (void)index;
    if (subsound != nullptr)
        *subsound = nullptr;
    return FMOD_ERR_INVALID_PARAM;
}

FMOD_RESULT Sound::getOpenState(int* openstate, unsigned int* percentbuffered, bool* starving, bool* diskbusy)
{
    if (openstate != nullptr)
        *openstate = FMOD_OPENSTATE_READY;
    if (percentbuffered != nullptr)
        *percentbuffered = 100;
    // (A stream still arriving is ready: its channels wait at the end of what is there.)
    if (starving != nullptr)
        *starving = false;
    if (diskbusy != nullptr)
        *diskbusy = false;
    return FMOD_OK;
}

// Both points are frames, and the end is the last frame played. They are not compared with the
// length, since an arriving sound may still grow; MixChannel clamps them.
FMOD_RESULT Sound::setLoopPoints(unsigned int loopstart, int loopstarttype, unsigned int loopend, int loopendtype)
{
    SOUND_LOCK();
    if (loopstarttype != FMOD_TIMEUNIT_PCM || loopendtype != FMOD_TIMEUNIT_PCM || loopstart > loopend)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->loopStart = loopstart;
    m_Impl->loopEnd = loopend;
    return FMOD_OK;
}

FMOD_RESULT Sound::getLoopPoints(unsigned int* loopstart, int loopstarttype, unsigned int* loopend, int loopendtype)
{
    SOUND_LOCK();
    if (loopstarttype != FMOD_TIMEUNIT_PCM || loopendtype != FMOD_TIMEUNIT_PCM)
        return FMOD_ERR_INVALID_PARAM;
    if (loopstart != nullptr)
        *loopstart = m_Impl->loopStart;
    if (loopend != nullptr)
        *loopend = m_Impl->loopEnd;
    return FMOD_OK;
}

FMOD_RESULT Sound::getMode(FMOD_MODE* mode)
{
    if (mode == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *mode = m_Impl->mode;
    return FMOD_OK;
}

// Describes the samples as they are held after decoding, 32-bit float, and not as they were in the
// file.
FMOD_RESULT Sound::getFormat(int* type, int* format, int* channels, int* bits)
{
    if (type != nullptr)
        *type = FMOD_SOUND_TYPE_UNKNOWN;
    if (format != nullptr)
        *format = FMOD_SOUND_FORMAT_PCMFLOAT;
    if (channels != nullptr)
        *channels = m_Impl->channels;
    if (bits != nullptr)
        *bits = 32;
    return FMOD_OK;
}

// The values a channel starts with when it plays this sound; volume, pan and priority match the
// defaults of a fresh slot.
FMOD_RESULT Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority)
{
    if (frequency != nullptr)
        *frequency = static_cast<float>(m_Impl->frequency);
    if (volume != nullptr)
        *volume = 1.0f;
    if (pan != nullptr)
        *pan = 0.0f;
    if (priority != nullptr)
        *priority = 128;
    return FMOD_OK;
}

FMOD_RESULT Sound::setUserData(void* userdata)
{
    m_Impl->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT Sound::getUserData(void** userdata)
{
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *userdata = m_Impl->userData;
    return FMOD_OK;
}
#undef SOUND_LOCK

// ---- Channel ----
// Every channel call checks that the slot is still playing something: a handle kept
// after its channel ended is refused instead of steering the slot's next sound.
#define CHANNEL_CHECK()                                                                                                \
    std::lock_guard<std::recursive_mutex> kitLock(m_Impl->system->mutex);                                              \
    if (!m_Impl->inUse)                                                                                                \
    return FMOD_ERR_INVALID_HANDLE

// The end callback runs before this returns, and after that the handle is refused.
FMOD_RESULT Channel::stop()
{
    CHANNEL_CHECK();
    m_Impl->system->EndChannel(this);
    return FMOD_OK;
}

// False only in the short time between the sound running out and the next update; after that the
// slot is free and the call answers FMOD_ERR_INVALID_HANDLE.
FMOD_RESULT Channel::isPlaying(bool* playing)
{
    CHANNEL_CHECK();
    if (playing == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *playing = !m_Impl->ended;
    return FMOD_OK;
}

FMOD_RESULT Channel::isVirtual(bool* isvirtual)
{
    CHANNEL_CHECK();
    if (isvirtual == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *isvirtual = m_Impl->isVirtual;
    return FMOD_OK;
}

FMOD_RESULT Channel::setPaused(bool paused)
{
    CHANNEL_CHECK();
    m_Impl->paused = paused;
    return FMOD_OK;
}

FMOD_RESULT Channel::getPaused(bool* paused)
{
    CHANNEL_CHECK();
    if (paused == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *paused = m_Impl->paused;
    return FMOD_OK;
}

// Kept between 0 and 1, unlike a group's volume, which may go above 1.
FMOD_RESULT Channel::setVolume(float volume)
{
    CHANNEL_CHECK();
    if (!std::isfinite(volume))
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->volume = std::clamp(volume, 0.0f, 1.0f);
    return FMOD_OK;
}

FMOD_RESULT Channel::getVolume(float* volume)
{
    CHANNEL_CHECK();
    if (volume == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *volume = m_Impl->volume;
    return FMOD_OK;
}

// Negative values play backwards and 0 stands still. The bound is 4 x 384000 = 1536000 either way.
FMOD_RESULT Channel::setFrequency(float frequency)
{
    CHANNEL_CHECK();
    if (!std::isfinite(frequency) || std::fabs(frequency) > 4.0f * kMaxDecodedFrequency)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->frequency = frequency;
    return FMOD_OK;
}

FMOD_RESULT Channel::getFrequency(float* frequency)
{
    CHANNEL_CHECK();
    if (frequency == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *frequency = m_Impl->frequency;
    return FMOD_OK;
}

FMOD_RESULT Channel::setPan(float pan)
{
    CHANNEL_CHECK();
    if (!std::isfinite(pan))
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->pan = std::clamp(pan, -1.0f, 1.0f);
    return FMOD_OK;
}

FMOD_RESULT Channel::setMute(bool mute)
{
    CHANNEL_CHECK();
    m_Impl->mute = mute;
    return FMOD_OK;
}

// Lower values are more important. The order is used at the next update to decide which channels
// are heard.
FMOD_RESULT Channel::setPriority(int priority)
{
    CHANNEL_CHECK();
    if (priority < 0 || priority > 256)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->priority = priority;
    return FMOD_OK;
}

FMOD_RESULT Channel::getPriority(int* priority)
{
    CHANNEL_CHECK();
    if (priority == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *priority = m_Impl->priority;
    return FMOD_OK;
}

FMOD_RESULT Channel::setMode(FMOD_MODE mode)
{
    CHANNEL_CHECK();
    // Loop bits replace the loop bits; other bits are taken as given.
    if ((mode & (FMOD_LOOP_OFF | FMOD_LOOP_NORMAL)) != 0)
        m_Impl->mode = (m_Impl->mode & ~(FMOD_LOOP_OFF | FMOD_LOOP_NORMAL)) | mode;
    else
        m_Impl->mode |= mode;
    return FMOD_OK;
}

FMOD_RESULT Channel::getMode(FMOD_MODE* mode)
{
    CHANNEL_CHECK();
    if (mode == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *mode = m_Impl->mode;
    return FMOD_OK;
}

// Milliseconds are converted with the sound's own rate: 1500 ms at 44100 Hz is frame 66150. A
// place at or behind the end is refused, except 0, which is allowed even for a sound without
// frames.
FMOD_RESULT Channel::setPosition(unsigned int position, int postype)
{
    CHANNEL_CHECK();
    double frames = position;
    if (postype == FMOD_TIMEUNIT_MS)
        frames = m_Impl->sound != nullptr ? position * static_cast<double>(m_Impl->sound->impl()->frequency) / 1000.0
                                          : 0.0;
    else if (postype != FMOD_TIMEUNIT_PCM)
        return FMOD_ERR_INVALID_PARAM;
    if (m_Impl->sound != nullptr && frames >= static_cast<double>(m_Impl->sound->impl()->frames) && frames > 0)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->position = frames;
    return FMOD_OK;
}

// A unit played as a channel has no rate of its own, so its position can be asked for in frames
// only.
FMOD_RESULT Channel::getPosition(unsigned int* position, int postype)
{
    CHANNEL_CHECK();
    if (position == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (postype == FMOD_TIMEUNIT_PCM)
        *position = static_cast<unsigned int>(m_Impl->position);
    else if (postype == FMOD_TIMEUNIT_MS && m_Impl->sound != nullptr && m_Impl->sound->impl()->frequency > 0)
        *position = static_cast<unsigned int>(m_Impl->position * 1000.0 / m_Impl->sound->impl()->frequency);
    else
        return FMOD_ERR_INVALID_PARAM;
    return FMOD_OK;
}

// Null means the master. A channel is in exactly one group, and the change is heard from the next
// block.
FMOD_RESULT Channel::setChannelGroup(ChannelGroup* group)
{
    CHANNEL_CHECK();
    m_Impl->group = group != nullptr ? group : m_Impl->system->master;
    return FMOD_OK;
}

FMOD_RESULT Channel::getChannelGroup(ChannelGroup** group)
{
    CHANNEL_CHECK();
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *group = m_Impl->group;
    return FMOD_OK;
}

// The two halves form one 64-bit time on the DSP clock, as getDSPClock gives it; hi 1 and lo 2
// mean 4294967298. Setting 0 removes the delay.
FMOD_RESULT Channel::setDelay(int delaytype, unsigned int delayhi, unsigned int delaylo)
{
    CHANNEL_CHECK();
    if (delaytype < FMOD_DELAYTYPE_DSPCLOCK_START || delaytype > FMOD_DELAYTYPE_DSPCLOCK_PAUSE)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->delay[delaytype] = (static_cast<uint64_t>(delayhi) << 32) | delaylo;
    return FMOD_OK;
}

FMOD_RESULT Channel::getDelay(int delaytype, unsigned int* delayhi, unsigned int* delaylo)
{
    CHANNEL_CHECK();
    if (delaytype < FMOD_DELAYTYPE_DSPCLOCK_START || delaytype > FMOD_DELAYTYPE_DSPCLOCK_PAUSE)
        return FMOD_ERR_INVALID_PARAM;
    if (delayhi != nullptr)
        *delayhi = static_cast<unsigned int>(m_Impl->delay[delaytype] >> 32);
    if (delaylo != nullptr)
        *delaylo = static_cast<unsigned int>(m_Impl->delay[delaytype]);
    return FMOD_OK;
}

FMOD_RESULT Channel::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* properties)
{
    CHANNEL_CHECK();
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->reverb = *properties;
    return FMOD_OK;
}

FMOD_RESULT Channel::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* properties)
{
    CHANNEL_CHECK();
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *properties = m_Impl->reverb;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    CHANNEL_CHECK();
    if (pos != nullptr)
        m_Impl->position3D = *pos;
    if (vel != nullptr)
        m_Impl->velocity3D = *vel;
    return FMOD_OK;
}

FMOD_RESULT Channel::get3DAttributes(FMOD_VECTOR* pos, FMOD_VECTOR* vel)
{
    CHANNEL_CHECK();
    if (pos != nullptr)
        *pos = m_Impl->position3D;
    if (vel != nullptr)
        *vel = m_Impl->velocity3D;
    return FMOD_OK;
}

// The range test is negated so that a NaN is refused; the distance, pan level and spread setters
// below do the same.
FMOD_RESULT Channel::set3DDopplerLevel(float level)
{
    CHANNEL_CHECK();
    if (!(level >= 0.0f && level <= 5.0f))
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->dopplerLevel = level;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DMinMaxDistance(float mindistance, float maxdistance)
{
    CHANNEL_CHECK();
    if (!(mindistance >= 0.0f) || !(maxdistance >= mindistance))
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->minDistance = mindistance;
    m_Impl->maxDistance = maxdistance;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DPanLevel(float level)
{
    CHANNEL_CHECK();
    if (!(level >= 0.0f && level <= 1.0f))
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->panLevel = level;
    return FMOD_OK;
}

FMOD_RESULT Channel::get3DPanLevel(float* level)
{
    CHANNEL_CHECK();
    if (level == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *level = m_Impl->panLevel;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DSpread(float angle)
{
    CHANNEL_CHECK();
    if (!(angle >= 0.0f && angle <= 360.0f))
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->spread = angle;
    return FMOD_OK;
}

// The callback runs with the system's lock held, so it should be brief: the mixer waits meanwhile.
// Null removes it.
FMOD_RESULT Channel::setCallback(FMOD_CHANNEL_CALLBACK callback)
{
    CHANNEL_CHECK();
    m_Impl->callback = callback;
    return FMOD_OK;
}

FMOD_RESULT Channel::setUserData(void* userdata)
{
    CHANNEL_CHECK();
    m_Impl->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT Channel::getUserData(void** userdata)
{
    CHANNEL_CHECK();
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *userdata = m_Impl->userData;
    return FMOD_OK;
}

FMOD_RESULT Channel::getCurrentSound(Sound** sound)
{
    CHANNEL_CHECK();
    if (sound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *sound = m_Impl->sound;
    return FMOD_OK;
}
#undef CHANNEL_CHECK

// ---- ChannelGroup ----
#define GROUP_LOCK() std::lock_guard<std::recursive_mutex> kitLock(m_Impl->system->mutex)

// Child groups and channels move to the master and go on playing; the effect units stay alive
// outside any chain.
FMOD_RESULT ChannelGroup::release()
{
    System::Impl* system = m_Impl->system;
    std::lock_guard<std::recursive_mutex> lock(system->mutex);
    if (this == system->master)
        return FMOD_ERR_INVALID_PARAM; // the master goes with the system
    system->DestroyGroup(this);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::addGroup(ChannelGroup* group)
{
    GROUP_LOCK();
    if (group == nullptr || group == this || group == m_Impl->system->master)
        return FMOD_ERR_INVALID_PARAM;
    // A group may not become its own ancestor.
    for (ChannelGroup* up = this; up != nullptr; up = up->impl()->parent)
        if (up == group)
            return FMOD_ERR_INVALID_PARAM;
    // Taken from its old parent first, since a group in two lists would be mixed twice in each
    // block.
    m_Impl->system->DetachGroup(group);
    group->impl()->parent = this;
    m_Impl->children.push_back(group);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getParentGroup(ChannelGroup** group)
{
    GROUP_LOCK();
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *group = m_Impl->parent;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getNumGroups(int* numgroups)
{
    GROUP_LOCK();
    if (numgroups == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numgroups = static_cast<int>(m_Impl->children.size());
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getGroup(int index, ChannelGroup** group)
{
    GROUP_LOCK();
    if (group == nullptr || index < 0 || index >= static_cast<int>(m_Impl->children.size()))
        return FMOD_ERR_INVALID_PARAM;
    *group = m_Impl->children[static_cast<size_t>(index)];
    return FMOD_OK;
}

// Puts a unit into the group's chain. Index 0 is next to the head and runs last; a new unit at 0
// therefore works on what the others made.
FMOD_RESULT ChannelGroup::addDSP(DSP* dsp, int index)
{
    if (FMOD_RESULT failure = FMOD_OK; TakeFailure("ChannelGroup::addDSP", failure))
        return failure;
    GROUP_LOCK();
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // A unit is in one chain at most, so it leaves its old one first. The index then counts in the
    // chain without it.
    m_Impl->system->RemoveDSPFromGraph(dsp);
    // Out of range is not an error: -1 becomes 0, and 10 in a chain of three becomes 3, the end.
    const size_t at = std::min(static_cast<size_t>(std::max(index, 0)), m_Impl->dsps.size());
    m_Impl->dsps.insert(m_Impl->dsps.begin() + static_cast<std::ptrdiff_t>(at), dsp);
    dsp->impl()->group = this;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getNumDSPs(int* numdsps)
{
    GROUP_LOCK();
    if (numdsps == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numdsps = static_cast<int>(m_Impl->dsps.size());
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getDSP(int index, DSP** dsp)
{
    GROUP_LOCK();
    if (dsp == nullptr || index < 0 || index >= static_cast<int>(m_Impl->dsps.size()))
        return FMOD_ERR_INVALID_PARAM;
    *dsp = m_Impl->dsps[static_cast<size_t>(index)];
    return FMOD_OK;
}

// Has no upper bound, so a group can amplify; the output is clamped at the end of the mix.
FMOD_RESULT ChannelGroup::setVolume(float volume)
{
    GROUP_LOCK();
    if (!std::isfinite(volume))
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->volume = std::max(0.0f, volume);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getVolume(float* volume)
{
    GROUP_LOCK();
    if (volume == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *volume = m_Impl->volume;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setMute(bool mute)
{
    GROUP_LOCK();
    m_Impl->mute = mute;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setPaused(bool paused)
{
    GROUP_LOCK();
    m_Impl->paused = paused;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getName(char* name, int namelen)
{
    GROUP_LOCK();
    if (name == nullptr || namelen <= 0)
        return FMOD_ERR_INVALID_PARAM;
    std::snprintf(name, static_cast<size_t>(namelen), "%s", m_Impl->name.c_str());
    return FMOD_OK;
}

// Counts only channels directly in this group, not those in its children.
FMOD_RESULT ChannelGroup::getNumChannels(int* numchannels)
{
    GROUP_LOCK();
    if (numchannels == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    int count = 0;
    for (Channel* channel : m_Impl->system->channels)
        if (channel->impl()->inUse && channel->impl()->group == this)
            ++count;
    *numchannels = count;
    return FMOD_OK;
}
#undef GROUP_LOCK

// Scales the speed of all channels below. At 0 they stand still, without ending.
FMOD_RESULT ChannelGroup::setPitch(float pitch)
{
    std::lock_guard<std::recursive_mutex> kitLock(m_Impl->system->mutex);
    if (!(pitch >= 0.0f) || !std::isfinite(pitch))
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->pitch = pitch;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getPitch(float* pitch)
{
    std::lock_guard<std::recursive_mutex> kitLock(m_Impl->system->mutex);
    if (pitch == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *pitch = m_Impl->pitch;
    return FMOD_OK;
}

// The way into a group's graph: from the head a caller can walk the inputs, add connections or
// silence the whole group with setActive(false).
FMOD_RESULT ChannelGroup::getDSPHead(DSP** dsp)
{
    std::lock_guard<std::recursive_mutex> kitLock(m_Impl->system->mutex);
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *dsp = m_Impl->head;
    return *dsp != nullptr ? FMOD_OK : FMOD_ERR_INVALID_HANDLE;
}

// ---- DSP ----
#define DSP_LOCK() std::lock_guard<std::recursive_mutex> kitLock(m_Impl->system->mutex)

// The unit leaves the graph and its channels end before its release callback runs, all under the
// lock, so its read callback is not running and will not be called again.
FMOD_RESULT DSP::release()
{
    System::Impl* system = m_Impl->system;
    {
        std::lock_guard<std::recursive_mutex> lock(system->mutex);
        system->RemoveDSPFromGraph(this);
        system->Disconnect(this, true, true);
        for (Channel* channel : system->channels)
            if (channel->impl()->inUse && channel->impl()->dsp == this)
                system->EndChannel(channel);
        system->dsps.erase(std::remove(system->dsps.begin(), system->dsps.end(), this), system->dsps.end());
        if (m_Impl->description.release != nullptr)
            m_Impl->description.release(&m_Impl->state);
    }
    delete m_Impl;
    delete this;
    return FMOD_OK;
}

// Takes the unit out of its chain but keeps it alive, together with the connections made with
// addInput; it can be added again.
FMOD_RESULT DSP::remove()
{
    if (FMOD_RESULT failure = FMOD_OK; TakeFailure("DSP::remove", failure))
        return failure;
    DSP_LOCK();
    m_Impl->system->RemoveDSPFromGraph(this);
    return FMOD_OK;
}

FMOD_RESULT DSP::setBypass(bool bypass)
{
    DSP_LOCK();
    m_Impl->bypass = bypass;
    return FMOD_OK;
}

FMOD_RESULT DSP::getBypass(bool* bypass)
{
    DSP_LOCK();
    if (bypass == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *bypass = m_Impl->bypass;
    return FMOD_OK;
}

// On a unit in a chain this works like bypass. On a group's head, false keeps the group silent,
// and channels below it do not move on.
FMOD_RESULT DSP::setActive(bool active)
{
    DSP_LOCK();
    m_Impl->active = active;
    return FMOD_OK;
}

FMOD_RESULT DSP::getActive(bool* active)
{
    DSP_LOCK();
    if (active == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *active = m_Impl->active;
    return FMOD_OK;
}

// The index is checked against the description before the callback sees it. A unit without the
// callback accepts the value and does nothing.
FMOD_RESULT DSP::setParameter(int index, float value)
{
    DSP_LOCK();
    const FMOD_DSP_DESCRIPTION& d = m_Impl->description;
    if (index < 0 || index >= d.numparameters)
        return FMOD_ERR_INVALID_PARAM;
    return d.setparameter != nullptr ? d.setparameter(&m_Impl->state, index, value) : FMOD_OK;
}

FMOD_RESULT DSP::getParameter(int index, float* value, char* valuestr, int valuestrlen)
{
    DSP_LOCK();
    const FMOD_DSP_DESCRIPTION& d = m_Impl->description;
    if (index < 0 || index >= d.numparameters)
        return FMOD_ERR_INVALID_PARAM;
    // The callback writes its text into this buffer and not into the caller's, whose length it
    // does not know. The copy below reads at most 31 characters, even if no terminator was
    // written.
    char text[32] = {};
    float v = 0.0f;
    const FMOD_RESULT result = d.getparameter != nullptr ? d.getparameter(&m_Impl->state, index, &v, text) : FMOD_OK;
    if (value != nullptr)
        *value = v;
    if (valuestr != nullptr && valuestrlen > 0)
        std::snprintf(valuestr, static_cast<size_t>(valuestrlen), "%.*s", static_cast<int>(sizeof(text) - 1), text);
    return result;
}

FMOD_RESULT DSP::getNumParameters(int* numparams)
{
    if (numparams == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numparams = m_Impl->description.numparameters;
    return FMOD_OK;
}

// name and label have to point to at least 16 bytes: up to 15 characters and the terminator. Only
// the description comes with a length.
FMOD_RESULT DSP::getParameterInfo(int index, char* name, char* label, char* description, int descriptionlen,
                                  float* min, float* max)
{
    const FMOD_DSP_DESCRIPTION& d = m_Impl->description;
    if (index < 0 || index >= d.numparameters || d.paramdesc == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    const FMOD_DSP_PARAMETERDESC& p = d.paramdesc[index];
    if (name != nullptr)
        std::snprintf(name, 16, "%.*s", 15, p.name);
    if (label != nullptr)
        std::snprintf(label, 16, "%.*s", 15, p.label);
    if (description != nullptr && descriptionlen > 0)
        std::snprintf(description, static_cast<size_t>(descriptionlen), "%s",
                      p.description != nullptr ? p.description : "");
    if (min != nullptr)
        *min = p.min;
    if (max != nullptr)
        *max = p.max;
    return FMOD_OK;
}

// name has to have room for the whole name array of the description, since all of it is copied
// whatever the length of the text.
FMOD_RESULT DSP::getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight)
{
    if (name != nullptr)
        std::memcpy(name, m_Impl->description.name, sizeof(m_Impl->description.name));
    if (version != nullptr)
        *version = m_Impl->description.version;
    if (channels != nullptr)
        *channels = m_Impl->description.channels;
    if (configwidth != nullptr)
        *configwidth = 0;
    if (configheight != nullptr)
        *configheight = 0;
    return FMOD_OK;
}

FMOD_RESULT DSP::reset()
{
    DSP_LOCK();
    return m_Impl->description.reset != nullptr ? m_Impl->description.reset(&m_Impl->state) : FMOD_OK;
}

FMOD_RESULT DSP::setUserData(void* userdata)
{
    DSP_LOCK();
    m_Impl->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT DSP::getUserData(void** userdata)
{
    DSP_LOCK();
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *userdata = m_Impl->userData;
    return FMOD_OK;
}
#undef DSP_LOCK
} // namespace FMOD

namespace
{
// The links of a group's chain, made from the chain itself: head <- chain[0] <- ... <-
// chain[n-1] <- mix. Null when the unit has no such link.
FMOD::DSP* ChainInput(FMOD::DSP::Impl& d)
{
    using namespace FMOD;
    // In a chain of A and B the input of the head is A, the input of A is B and the input of B is
    // the mix point. The mix point has no such link: channels and child groups feed it directly.
    ChannelGroup* group = d.headOf != nullptr ? d.headOf : d.group;
    if (group == nullptr || d.mixOf != nullptr)
        return nullptr;
    const std::vector<DSP*>& chain = group->impl()->dsps;
    if (d.headOf != nullptr)
        return chain.empty() ? group->impl()->mix : chain.front();
    // Searched anew at each call instead of being stored, so the answer is right after units were
    // added or removed.
    auto at = std::find(chain.begin(), chain.end(), d.handle);
    if (at == chain.end())
        return nullptr;
    return at + 1 != chain.end() ? *(at + 1) : group->impl()->mix;
}

// The same chain the other way: mix point, B, A, head, and from the head to the mix point of the
// parent group. The master's head has no such link; its connection to the output unit is an
// explicit one.
FMOD::DSP* ChainOutput(FMOD::DSP::Impl& d)
{
    using namespace FMOD;
    if (d.mixOf != nullptr)
    {
        const std::vector<DSP*>& chain = d.mixOf->impl()->dsps;
        return chain.empty() ? d.mixOf->impl()->head : chain.back();
    }
    if (d.headOf != nullptr)
    {
        ChannelGroup* parent = d.headOf->impl()->parent;
        return parent != nullptr ? parent->impl()->mix : nullptr;
    }
    if (d.group == nullptr)
        return nullptr;
    const std::vector<DSP*>& chain = d.group->impl()->dsps;
    auto at = std::find(chain.begin(), chain.end(), d.handle);
    if (at == chain.end())
        return nullptr;
    return at == chain.begin() ? d.group->impl()->head : *(at - 1);
}

} // namespace

namespace FMOD
{
// Counts the link of the chain and the explicit connections together, numbered as getInput numbers
// them.
FMOD_RESULT DSP::getNumInputs(int* numinputs)
{
    std::lock_guard<std::recursive_mutex> kitLock(m_Impl->system->mutex);
    if (numinputs == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numinputs = (ChainInput(*m_Impl) != nullptr ? 1 : 0) + static_cast<int>(m_Impl->inputs.size());
    return FMOD_OK;
}

// Index 0 is the unit before this one in the chain, if there is one, and the explicit connections
// follow. Asking for the connection makes the link object if it does not exist yet.
FMOD_RESULT DSP::getInput(int index, DSP** input, DSPConnection** connection)
{
    std::lock_guard<std::recursive_mutex> kitLock(m_Impl->system->mutex);
    if (input == nullptr || index < 0)
        return FMOD_ERR_INVALID_PARAM;
    DSP* chained = ChainInput(*m_Impl);
    if (chained != nullptr && index == 0)
    {
        *input = chained;
        if (connection != nullptr)
            *connection = System::Impl::LinkOf(chained, m_Impl->handle);
        return FMOD_OK;
    }
    // With a chain link in front, index 2 is entry 1 of the list; without one the numbers agree.
    const size_t explicitIndex = static_cast<size_t>(index - (chained != nullptr ? 1 : 0));
    if (explicitIndex >= m_Impl->inputs.size())
        return FMOD_ERR_INVALID_PARAM;
    *input = m_Impl->inputs[explicitIndex]->impl()->input;
    if (connection != nullptr)
        *connection = m_Impl->inputs[explicitIndex];
    return FMOD_OK;
}

FMOD_RESULT DSP::getNumOutputs(int* numoutputs)
{
    std::lock_guard<std::recursive_mutex> kitLock(m_Impl->system->mutex);
    if (numoutputs == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numoutputs = (ChainOutput(*m_Impl) != nullptr ? 1 : 0) + static_cast<int>(m_Impl->outputs.size());
    return FMOD_OK;
}

// Numbered like the inputs: the chain's next unit first, then the explicit connections. The link
// belongs to this unit here, while in getInput it belongs to the unit before.
FMOD_RESULT DSP::getOutput(int index, DSP** output, DSPConnection** connection)
{
    std::lock_guard<std::recursive_mutex> kitLock(m_Impl->system->mutex);
    if (output == nullptr || index < 0)
        return FMOD_ERR_INVALID_PARAM;
    DSP* chained = ChainOutput(*m_Impl);
    if (chained != nullptr && index == 0)
    {
        *output = chained;
        if (connection != nullptr)
            *connection = System::Impl::LinkOf(m_Impl->handle, chained);
        return FMOD_OK;
    }
    const size_t explicitIndex = static_cast<size_t>(index - (chained != nullptr ? 1 : 0));
    if (explicitIndex >= m_Impl->outputs.size())
        return FMOD_ERR_INVALID_PARAM;
    *output = m_Impl->outputs[explicitIndex]->impl()->output;
    if (connection != nullptr)
        *connection = m_Impl->outputs[explicitIndex];
    return FMOD_OK;
}

// Adds another unit's signal to this one's input at a mix of 1.0 until setMix changes it. The same
// pair can be connected more than once, and each connection then adds the signal again.
FMOD_RESULT DSP::addInput(DSP* input, DSPConnection** connection)
{
    std::lock_guard<std::recursive_mutex> kitLock(m_Impl->system->mutex);
    if (input == nullptr || input == this)
        return FMOD_ERR_INVALID_PARAM;
    // No cycle: this unit may not already feed the new input.
    std::vector<DSP*> pending{this};
    // Goes through all units this one reaches by explicit connections, widening the list while
    // walking it. Finding the new input there means that the connection would close a circle. The
    // count is bounded so the walk ends in any case.
    for (size_t i = 0; i < pending.size() && i < 4096; ++i)
    {
        if (pending[i] == input)
            return FMOD_ERR_INVALID_PARAM;
        for (DSPConnection* out : pending[i]->impl()->outputs)
            pending.push_back(out->impl()->output);
    }
    DSPConnection* made = m_Impl->system->Connect(input, this);
    if (connection != nullptr)
        *connection = made;
    return FMOD_OK;
}

// Cuts the explicit connections only; the unit keeps its place in its group's chain.
FMOD_RESULT DSP::disconnectAll(bool inputs, bool outputs)
{
    std::lock_guard<std::recursive_mutex> kitLock(m_Impl->system->mutex);
    m_Impl->system->Disconnect(this, inputs, outputs);
    return FMOD_OK;
}

// Locks through the input unit, as a connection has no system of its own. Values below 0 or above
// 1 are allowed, so a signal can be inverted or raised.
FMOD_RESULT DSPConnection::setMix(float volume)
{
    if (!std::isfinite(volume))
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_Impl->input->impl()->system->mutex);
    m_Impl->mix = volume;
    return FMOD_OK;
}

FMOD_RESULT DSPConnection::getMix(float* volume)
{
    if (volume == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_Impl->input->impl()->system->mutex);
    *volume = m_Impl->mix;
    return FMOD_OK;
}

FMOD_RESULT DSPConnection::getInput(DSP** input)
{
    if (input == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *input = m_Impl->input;
    return FMOD_OK;
}

// For a link of a chain this is the neighbour at the time the link was last asked for through
// getInput or getOutput.
FMOD_RESULT DSPConnection::getOutput(DSP** output)
{
    if (output == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *output = m_Impl->output;
    return FMOD_OK;
}
} // namespace FMOD
