/*
 * Builds small GI data files in memory and writes them under hashed names. Bytes is an append-only
 * buffer in the machine's own byte order, and each function ending in File returns the complete
 * contents of one file. The sample count from TestSystem::Samples ties the input workspace,
 * visibility and material files together, so they must all be built from the same TestSystem.
 */
#pragma once

// Writes a GI folder as the precompute would: for one system its input workspace,
// visibility, system core, RGBX directionality, ecm image and material data files, and
// for one probe set its core and positions. Used by the GI tests and the player's.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Enlighten/Enlighten.h"
#include "Runtime/Core/Containers/Hash128.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"

namespace gi_data_builder
{
struct Bytes
{
    std::vector<uint8_t> data;

    // Writes the value's memory as it is, so T must be trivially copyable and its size decides the
    // layout. Callers name the type where the width matters.
    template <class T>
    Bytes& Put(T value)
    {
        return Raw(&value, sizeof(T));
    }
    // The source must not lie inside this same buffer, because the resize may move the storage
    // before the copy.
    Bytes& Raw(const void* bytes, size_t size)
    {
        // An empty source may have a null data pointer, which memcpy must not be given.
        if (size == 0)
            return *this;
        const size_t at = data.size();
        data.resize(at + size);
        std::memcpy(data.data() + at, bytes, size);
        return *this;
    }
    Bytes& Append(const Bytes& other) { return Raw(other.data.data(), other.data.size()); }
    // A framed section: tag, solver type 5, length, bytes.
    Bytes& Section(int16_t tag, const Bytes& body)
    {
        // The length counts the body alone, not these 8 bytes of framing, so an empty section
        // still takes 8 bytes.
        Put<int16_t>(tag).Put<int16_t>(5).Put<int32_t>(static_cast<int32_t>(body.data.size()));
        return Append(body);
    }
};

struct TestSystem
{
    // Used for the file names, while inputHash is written inside the input workspace, system core
    // and material files.
    Hash128 radiosityHash;
    Hash128 inputHash;
    int32_t outputSize = 4;
    int32_t outputCount = 1;
    // Every texel of the output gets a sample facing up.
    std::vector<Enlighten::InputSample> Samples() const
    {
        // Goes row by row; the default size of 4 gives 16 samples, with x and y serving both as
        // position and as texel coordinates.
        std::vector<Enlighten::InputSample> samples;
        for (int32_t y = 0; y < outputSize; ++y)
            for (int32_t x = 0; x < outputSize; ++x)
                samples.push_back({{static_cast<float>(x), 0.0f, static_cast<float>(y)}, {0.0f, 1.0f, 0.0f}, x, y});
        return samples;
    }
};

inline Bytes InputWorkspaceFile(const TestSystem& system)
{
    const std::vector<Enlighten::InputSample> samples = system.Samples();
    Bytes body;
    body.Put<uint32_t>(static_cast<uint32_t>(samples.size())).Raw(samples.data(), samples.size() * sizeof(samples[0]));
    Bytes file;
    file.Put<int32_t>(kGIDataBlockMagic).Put<int32_t>(16).Put(system.inputHash.u64[0]).Put(system.inputHash.u64[1]);
    file.Section(1, body);
    // Sections without content are still framed, so tags 1 to 5 all appear in order.
    for (int16_t tag = 2; tag <= 5; ++tag)
        file.Section(tag, Bytes());
    return file;
}

inline Bytes VisibilityFile(const TestSystem& system)
{
    const size_t count = system.Samples().size();
    Bytes body;
    body.Put<uint32_t>(static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i)
        body.Put<uint8_t>(255);
    Bytes file;
    // The leading length covers the count and the values: 16 samples make a body of 20 bytes and a
    // file of 24.
    file.Put<int32_t>(static_cast<int32_t>(body.data.size())).Append(body);
    return file;
}

inline Bytes SystemCoreFile(const TestSystem& system)
{
    Bytes header;
    header.Put(system.inputHash.u64[0]).Put(system.inputHash.u64[1]);
    header.Put<int32_t>(system.outputSize).Put<int32_t>(system.outputSize).Put<int32_t>(system.outputCount);
    // The hash and three integers take 28 bytes, so 20 zero bytes fill the header up to its fixed
    // 48.
    while (header.data.size() < 48)
        header.Put<uint8_t>(0);
    Bytes file;
    file.Put<int32_t>(kGIDataBlockMagic).Put<int32_t>(36).Append(header);
    Bytes payload;
    payload.Put<uint32_t>(0xC0FFEE);
    for (int16_t tag = 1; tag <= 4; ++tag)
        file.Section(tag, payload);
    return file;
}

// Two dimensions and then 4 bytes per texel, which is 72 bytes for the default 4 by 4 output.
inline Bytes RgbxFile(const TestSystem& system)
{
    Bytes file;
    file.Put<uint32_t>(static_cast<uint32_t>(system.outputSize)).Put<uint32_t>(static_cast<uint32_t>(system.outputSize));
    for (int32_t i = 0; i < system.outputSize * system.outputSize; ++i)
        file.Put<uint32_t>(0xFF8080FFu);
    return file;
}

inline Bytes ImageFile(int32_t width, int32_t height)
{
    Bytes file;
    file.Put<int32_t>(width).Put<int32_t>(height);
    for (int32_t i = 0; i < width * height; ++i)
        file.Put<uint32_t>(0xFFFFFFFFu);
    return file;
}

// Describes a single material, and every sample refers to it through index 0. The index count
// equals the sample count, so 16 samples give an index section of 4 + 64 bytes.
inline Bytes MaterialFile(const TestSystem& system, const Hash128& material)
{
    Bytes materials;
    materials.Put<uint32_t>(1).Put<uint32_t>(0).Put<uint32_t>(0).Put<uint32_t>(0);
    materials.Put(material.u64[0]).Put(material.u64[1]);
    const size_t count = system.Samples().size();
    Bytes indices;
    indices.Put<uint32_t>(static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i)
        indices.Put<uint32_t>(0);
    Bytes file;
    file.Put<int32_t>(kGIDataBlockMagic).Put<int32_t>(11).Put(system.inputHash.u64[0]).Put(system.inputHash.u64[1]);
    file.Section(1, Bytes()).Section(2, materials).Section(3, indices);
    return file;
}

inline Bytes ProbeSetCoreFile(const Hash128& probeSet, uint32_t probeCount)
{
    Bytes header;
    header.Put(probeSet.u64[0]).Put(probeSet.u64[1]).Put<uint32_t>(probeCount);
    // The hash and probe count fill 20 bytes; 108 zero bytes bring the header to 128.
    while (header.data.size() < 128)
        header.Put<uint8_t>(0);
    Bytes file;
    file.Put<int32_t>(kGIDataBlockMagic).Put<int32_t>(29).Append(header);
    for (int16_t tag = 1; tag <= 6; ++tag)
        file.Section(tag, Bytes().Put<uint32_t>(1));
    return file;
}

inline Bytes PositionsFile(uint32_t count)
{
    Bytes file;
    file.Put<uint32_t>(count);
    // Each position is four floats, so 3 probes give 4 + 48 bytes. The f suffixes matter: Put
    // deduces its type, and a double would write 8 bytes.
    for (uint32_t i = 0; i < count; ++i)
        file.Put(static_cast<float>(i)).Put(1.0f).Put(0.0f).Put(1.0f);
    return file;
}

inline void WriteFile(const std::string& folder, const Hash128& key, const char* extension, const Bytes& bytes)
{
    const std::string name = GetGIDataFileName(key, extension).c_str();
    const std::filesystem::path path = std::filesystem::path(folder) / name;
    // The generated name may contain a subfolder, which has to exist before the stream can create
    // the file.
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps newline bytes from being translated on Windows, and an existing file is
    // overwritten.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data.data()), static_cast<std::streamsize>(bytes.data.size()));
}

// Every file of the system; the material's GUID is a renderer's instance hash.
inline void WriteSystem(const std::string& folder, const TestSystem& system, const Hash128& material)
{
    // All six files share the radiosity hash and differ only in extension. Probe set files are not
    // written here; tests build them with ProbeSetCoreFile and PositionsFile.
    WriteFile(folder, system.radiosityHash, "iws.neo", InputWorkspaceFile(system));
    WriteFile(folder, system.radiosityHash, "vis", VisibilityFile(system));
    WriteFile(folder, system.radiosityHash, "rsc.neo", SystemCoreFile(system));
    WriteFile(folder, system.radiosityHash, "rgb", RgbxFile(system));
    WriteFile(folder, system.radiosityHash, "ecm", ImageFile(system.outputSize, system.outputSize));
    WriteFile(folder, system.radiosityHash, "caw", MaterialFile(system, material));
}
} // namespace gi_data_builder
