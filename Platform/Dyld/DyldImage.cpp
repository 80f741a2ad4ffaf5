/*
 * Finds the build identifier of the running program by walking the note segments that the loader
 * has mapped, and keeps its first 16 bytes. GetExecutableUUID hands the caller's buffer through
 * SearchState to the visitor, which runs the bounds-checked note scan on one segment after another
 * until a match.
 */
#include "Platform/Dyld/DyldImage.h"

#include <cstring>
#include <elf.h>
#include <link.h>

namespace dyld
{
bool FindBuildIdInNotes(const uint8_t* notes, uint64_t size, uint8_t uuid[16])
{
    uint64_t offset = 0;
    const uint64_t headerSize = sizeof(ElfW(Nhdr));
    // offset never exceeds size, since each advance is checked first, so this subtraction cannot
    // wrap.
    while (size - offset >= headerSize)
    {
        ElfW(Nhdr) header;
        std::memcpy(&header, notes + offset, headerSize);
        offset += headerSize;
        // Name and descriptor are padded to 4 bytes: 5 becomes 8. Widening to 64 bits first keeps
        // a size near the 32-bit maximum from wrapping to 0.
        const uint64_t nameSize = (uint64_t(header.n_namesz) + 3) & ~uint64_t(3);
        const uint64_t descSize = (uint64_t(header.n_descsz) + 3) & ~uint64_t(3);
        if (nameSize > size - offset)
            return false;
        const uint8_t* name = notes + offset;
        offset += nameSize;
        if (descSize > size - offset)
            return false;
        const uint8_t* desc = notes + offset;
        offset += descSize;
        // The name's length of 4 counts its terminating null, which memcmp compares as well.
        if (header.n_type == NT_GNU_BUILD_ID && header.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0)
        {
            if (header.n_descsz < 16)
                return false;
            std::memcpy(uuid, desc, 16);
            return true;
        }
    }
    return false;
}

namespace
{
struct SearchState
{
    uint8_t* uuid;
    bool found;
};

int VisitMainProgram(struct dl_phdr_info* info, size_t, void* context)
{
    SearchState* state = static_cast<SearchState*>(context);
    // The first object reported is the main program.
    for (ElfW(Half) i = 0; i < info->dlpi_phnum && !state->found; ++i)
    {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_NOTE)
            continue;
        const uint8_t* notes = reinterpret_cast<const uint8_t*>(info->dlpi_addr + segment.p_vaddr);
        state->found = FindBuildIdInNotes(notes, segment.p_memsz, state->uuid);
    }
    // A non-zero result stops dl_iterate_phdr, so shared libraries are not searched.
    return 1;
}
} // namespace

bool GetExecutableUUID(uint8_t uuid[16])
{
    SearchState state = {uuid, false};
    dl_iterate_phdr(&VisitMainProgram, &state);
    return state.found;
}
} // namespace dyld
