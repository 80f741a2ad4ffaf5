#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The mixer constant: a mixer's flat, precomputed description in one block of bytes,
// whose relative pointers (64-bit offsets) count from each field's own address.
//
// Header: 0 group count G (group 0 is the master), 8 -> G group records, 16 -> G group
// identifiers (four uint32 each), 24 effect count E, 32 -> E effect records, 48 side-chain
// buffer count, 56 snapshot count S, 64 -> S snapshot records, 88 -> G NUL-terminated group
// names, 120 -> the effect names, 128 exposed parameter count X, 144 -> X parameter indices.
// Group record (16 bytes): parent, volume parameter, pitch parameter (int32), mute, solo,
// bypass effects (uint8), padding. Effect record (40 bytes): type, group, send target,
// wet-level parameter, dry-level effect (int32), bypass (uint8 at 20), parameter count
// (uint32 at 24), -> parameter indices (at 32). Snapshot record (40 bytes): value count
// (uint32 at 4), -> float values (8), transition type (int32 at 16), override count (uint32
// at 20), -> override types (24), -> override parameter indices (32).
//
// The block is asset data: DecodeAudioMixerConstant checks every pointer, count and index
// against the block before it follows it, and copies what it read.

struct AudioMixerGroupIdentifier
{
    uint32_t data[4];
    bool operator==(const AudioMixerGroupIdentifier& other) const
    {
        return data[0] == other.data[0] && data[1] == other.data[1] && data[2] == other.data[2] &&
               data[3] == other.data[3];
    }
};

enum : int32_t
{
    kAudioMixerEffectDuckVolume = -5,
    kAudioMixerEffectReceive = -4,
    kAudioMixerEffectSend = -3,
    kAudioMixerEffectEmbeddedFader = -2,
    kAudioMixerEffectFirstPlugin = 1000,
};

// Transition types of a snapshot and of its overrides.
enum : int32_t
{
    kAudioMixerTransitionLinear = 0,
    kAudioMixerTransitionSmooth = 1,
    kAudioMixerTransitionSquared = 2,
    kAudioMixerTransitionSquareRoot = 3,
    kAudioMixerTransitionJumpAtStart = 4,
    kAudioMixerTransitionJumpAtEnd = 5,
};

struct AudioMixerConstantGroup
{
    int32_t parent;
    int32_t volumeParameter;
    int32_t pitchParameter;
    bool mute;
    bool solo;
    bool bypassEffects;
    AudioMixerGroupIdentifier identifier;
    std::string name;
};

struct AudioMixerConstantEffect
{
    int32_t type;
    int32_t group;
    int32_t sendTarget;       // -1: none
    int32_t wetParameter;     // -1: none
    int32_t dryLevelEffect;   // -1: none
    bool bypass;
    std::vector<int32_t> parameters; // parameter index of each of the DSP's parameters; -1 unbound
    std::string pluginName;          // plugin effects only
};

struct AudioMixerConstantSnapshot
{
    std::vector<float> values;
    int32_t transitionType;
    std::vector<int32_t> overrideTypes;
    std::vector<int32_t> overrideParameters;
};

struct AudioMixerConstantData
{
    std::vector<AudioMixerConstantGroup> groups;
    std::vector<AudioMixerConstantEffect> effects;
    std::vector<AudioMixerConstantSnapshot> snapshots;
    std::vector<int32_t> exposedParameters;
    uint32_t sideChainBufferCount = 0;
    uint32_t parameterCount = 0;
};

// False, with nothing kept, when the block is damaged: a pointer or an array outside the
// block, a name without its end, a count the block cannot hold, an index out of range, a
// group tree that does not lead to the master, no group or no snapshot.
bool DecodeAudioMixerConstant(const void* block, size_t size, AudioMixerConstantData& out);

// Writes a constant from decoded data (for code that makes mixers, and for tests).
std::vector<uint8_t> EncodeAudioMixerConstant(const AudioMixerConstantData& data);
