#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The font-descriptor calls the text module makes to find an installed font file by family
// and traits, answered on Linux through fontconfig. Objects handed out are owned by the
// caller and freed with CFRelease (null is ignored).
//
// Matching keeps the family mandatory: a family fontconfig knows neither by name nor by a
// configured alias (a metric-compatible substitute) gives no descriptor, rather than the
// system's default font, so that callers fall through to their next name.

struct CTObject;
typedef CTObject* CFTypeRef;
typedef CTObject* CTFontDescriptorRef;

enum CTFontAttributeKey : uint32_t
{
    kCTFontURLAttribute = 1u << 0,
    kCTFontFamilyNameAttribute = 1u << 1,
    kCTFontNameAttribute = 1u << 2,
    kCTFontStyleNameAttribute = 1u << 3,
    kCTFontTraitsAttribute = 1u << 4,
};

// Symbolic trait bits.
constexpr uint32_t kCTFontItalicTrait = 1u << 0;
constexpr uint32_t kCTFontBoldTrait = 1u << 1;

// The attribute dictionary of a request: the family name and, when hasTraits, the traits
// dictionary holding kCTFontSymbolicTrait.
struct CTFontAttributes
{
    std::string familyName;
    bool hasTraits = false;
    uint32_t symbolicTrait = 0;
};

// Null for a request without a family name.
CTFontDescriptorRef CTFontDescriptorCreateWithAttributes(const CTFontAttributes& attributes);
// The best installed match whose family satisfies the mandatory attributes (a set of
// CTFontAttributeKey bits; only the family can be mandatory), or null.
CTFontDescriptorRef CTFontDescriptorCreateMatchingFontDescriptor(CTFontDescriptorRef descriptor,
                                                                 uint32_t mandatoryAttributes);
// A copy of one attribute (a string, a URL or the traits), or null when the descriptor
// does not hold it.
CFTypeRef CTFontDescriptorCopyAttribute(CTFontDescriptorRef descriptor, CTFontAttributeKey key);
// A string attribute as zero-terminated UTF-8; false when it is no string or does not fit.
bool CFStringGetCString(CFTypeRef string, char* buffer, size_t bufferSize);
// The file path of a URL attribute; false when it is no file URL or does not fit.
bool CFURLGetFileSystemRepresentation(CFTypeRef url, bool resolveAgainstBase, uint8_t* buffer, size_t bufferSize);
// kCTFontSymbolicTrait of a traits attribute; false when it is no traits dictionary.
bool CTFontTraitsGetSymbolicTrait(CFTypeRef traits, uint32_t& symbolicTrait);
void CFRelease(CFTypeRef object);

// A scripted font list that replaces fontconfig (tests). A request matches the first
// entry of its family (ASCII case ignored) whose traits equal the requested ones, else
// the first entry of that family. Null restores fontconfig. The table must outlive its use.
struct CTFontTableEntry
{
    const char* requestedFamily;
    const char* familyName;
    const char* fontName;
    const char* styleName;
    const char* path; // null: the descriptor has no URL
    uint32_t symbolicTrait;
};
void SetCTFontTableForTesting(const CTFontTableEntry* entries, size_t count);
// How many matching requests were made since the process started.
uint64_t GetCTFontMatchRequestCount();

