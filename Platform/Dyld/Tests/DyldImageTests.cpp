/*
 * Tests the note scan on hand-built records, whole, truncated and with a false length, and the
 * full lookup on the test program itself. That last test needs the binary to be linked with a
 * build identifier.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <elf.h>
#include <link.h>
#include <vector>

#include "Platform/Dyld/DyldImage.h"

namespace
{
void AppendNote(std::vector<uint8_t>& out, uint32_t type, const char* name, uint32_t nameSize,
                const std::vector<uint8_t>& desc)
{
    ElfW(Nhdr) header = {nameSize, static_cast<uint32_t>(desc.size()), type};
    const uint8_t* h = reinterpret_cast<const uint8_t*>(&header);
    out.insert(out.end(), h, h + sizeof(header));
    out.insert(out.end(), name, name + nameSize);
    // Pads with zeros to the 4-byte boundary at which the scanner expects the next field.
    out.resize((out.size() + 3) & ~size_t(3), 0);
    out.insert(out.end(), desc.begin(), desc.end());
    out.resize((out.size() + 3) & ~size_t(3), 0);
}
} // namespace

TEST(DyldImage, RunningTestProgramHasAnIdentity)
{
    uint8_t uuid[16] = {};
    ASSERT_TRUE(dyld::GetExecutableUUID(uuid));
    uint8_t zero[16] = {};
    EXPECT_NE(std::memcmp(uuid, zero, 16), 0);
}

TEST(DyldImage, BuildIdIsFoundAfterOtherNotesAndBoundsAreChecked)
{
    std::vector<uint8_t> id(20);
    for (size_t i = 0; i < id.size(); ++i)
        id[i] = static_cast<uint8_t>(0xA0 + i);
    std::vector<uint8_t> notes;
    // Same name and a 16-byte descriptor, so only the type tells this note from the wanted one.
    AppendNote(notes, 1, "GNU", 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}); // ABI tag
    AppendNote(notes, NT_GNU_BUILD_ID, "GNU", 4, id);

    uint8_t uuid[16] = {};
    ASSERT_TRUE(dyld::FindBuildIdInNotes(notes.data(), notes.size(), uuid));
    // The identifier has 20 bytes; the last four are dropped.
    EXPECT_EQ(std::memcmp(uuid, id.data(), 16), 0);

    // Every cut of the notes ends the search without reading past the end.
    for (size_t cut = 0; cut < notes.size() - 1; ++cut)
    {
        // A copy of exactly the cut size lets a memory checker catch a read past its end. The
        // notes take 32 + 36 = 68 bytes, so even a cut at 64, which still holds 16 identifier
        // bytes, must fail.
        std::vector<uint8_t> copy(notes.begin(), notes.begin() + cut);
        EXPECT_FALSE(dyld::FindBuildIdInNotes(copy.data(), copy.size(), uuid)) << cut;
    }

    // A short identifier is no identity.
    std::vector<uint8_t> shortNotes;
    AppendNote(shortNotes, NT_GNU_BUILD_ID, "GNU", 4, std::vector<uint8_t>(8, 7));
    EXPECT_FALSE(dyld::FindBuildIdInNotes(shortNotes.data(), shortNotes.size(), uuid));

    // A huge declared size is refused.
    std::vector<uint8_t> bad = notes;
    ElfW(Nhdr) header;
    std::memcpy(&header, bad.data(), sizeof(header));
    // Already a multiple of 4, so rounding leaves it unchanged, far above the 52 bytes that
    // remain. The scan gives up there and does not go on to the intact identifier behind it.
    header.n_descsz = 0xFFFFFFF0u;
    std::memcpy(bad.data(), &header, sizeof(header));
    EXPECT_FALSE(dyld::FindBuildIdInNotes(bad.data(), bad.size(), uuid));
}
