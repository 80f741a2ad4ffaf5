#pragma once

#include <cstdint>

// A shader property referred to by a 32-bit id, obtained once from its name through the
// process-wide property-name table and then compared as an integer.
//
//   -1                       not initialised
//   top bits 00, 0..3FFFFFFF a user property: index into the table's user names, dense,
//                            in order of first registration
//   top bits 01 + number     built-in vector parameter (BuiltinShaderParamNames.h)
//   top bits 10 + number     built-in matrix parameter
//   top bits 11 + number     built-in texture parameter
//
// Built-in ids index the graphics device's built-in value block directly. To ask whether
// an id is a built-in, test -1 first, then (uint32)index > kPropertyNameIndexMask.
enum : uint32_t
{
    kPropertyNameKindMask = 0xC0000000u,
    kPropertyNameIndexMask = 0x3FFFFFFFu,
    kPropertyNameKindUser = 0x00000000u,
    kPropertyNameKindBuiltinVector = 0x40000000u,
    kPropertyNameKindBuiltinMatrix = 0x80000000u,
    kPropertyNameKindBuiltinTexture = 0xC0000000u,
};

// Registrations that arrive before the table exists (static initialisers run before the
// start-up registry) wait in a fixed queue; see FastPropertyName::Init.
constexpr int kMaxPendingPropertyNames = 500;

struct FastPropertyName
{
    int32_t index;

    // Constant-initialised to -1, so a static id is valid before any static initialiser
    // (of any source file) calls Init on it.
    constexpr FastPropertyName() : index(-1) {}
    constexpr explicit FastPropertyName(int32_t value) : index(value) {}

    bool IsValid() const { return index != -1; }
    bool IsBuiltin() const { return index != -1 && static_cast<uint32_t>(index) > kPropertyNameIndexMask; }
    uint32_t GetKind() const { return static_cast<uint32_t>(index) & kPropertyNameKindMask; }
    int32_t GetNumber() const { return static_cast<int32_t>(static_cast<uint32_t>(index) & kPropertyNameIndexMask); }

    friend bool operator==(FastPropertyName a, FastPropertyName b) { return a.index == b.index; }
    friend bool operator<(FastPropertyName a, FastPropertyName b) { return a.index < b.index; }

    // Sets id for name (callers set id to -1 first). Before the table exists the pair
    // {&id, name} is queued and id is written when InitPropertyNameTable runs, so both
    // must stay valid until then: pass a static id and a string literal. When the queue
    // is full the registration is refused (id stays -1) and the table's initialiser logs
    // an error naming the number refused. A null name leaves id at -1.
    static void Init(FastPropertyName& id, const char* name);
    // The name of id; "<noninit>" for -1 and for any id the table does not know. The text
    // lives until CleanupPropertyNameTable.
    static const char* GetName(FastPropertyName id);
};

// The id of name, interning it when new. Unlike Init this never queues: before the table
// exists (or for a null name) it returns an id of -1.
FastPropertyName GetPropertyNameID(const char* name);

// CRC-32 (as zlib computes it) of the bytes of name up to its terminating zero, low 28
// bits only: the material animation binding packs its own bits into the top four.
uint32_t GetPropertyNameHash(const char* name);

// Sets id to the interned name whose hash is hash, or -1 when none is. Walks every name
// in byte order; when several match, the last one in that order wins.
void FindPropertyNameByHash(FastPropertyName& id, uint32_t hash);

// The table's start-up pair, registered with the start-up registry at order 0. Init builds
// the built-in name lists, creates the table and replays the queued registrations in
// order; running it while the table exists does nothing. Cleanup frees every name and the
// built-in lists; ids handed out before become meaningless.
void InitPropertyNameTable(void* userData = nullptr);
void CleanupPropertyNameTable(void* userData = nullptr);
bool IsPropertyNameTableInitialized();

// Every operation above takes the table's own lock, so names may be interned and looked
// up from any thread.

// Property names several engine modules share, interned at start-up.
extern FastPropertyName kPropertyMainTex; // "_MainTex"
