/*
 * Keeps a sheet's named values in one byte buffer and reaches them through index arrays split into
 * sections by kind. A setter here goes through FindOrAdd, which raises flags on an existing entry
 * or has AddNewProperty insert one, and then writes the value at the entry's offset. Gamma-flagged
 * values are converted to linear on the way in and back on the way out by index, while reads by
 * offset give the stored bytes. These setters leave the hash alone, so ComputeHash has to run
 * after the last change for GetHash to match the contents. WriteFlat packs everything into one
 * block, and ReadFlat checks such a block and then borrows its memory instead of copying.
 */
#include "Runtime/Graphics/ShaderPropertySheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "Runtime/Core/Containers/MurmurHash.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"

namespace
{
constexpr uint32_t kSheetHashSeed = 0x9747b28c;
// Indexed by ShaderPropertyKind, so the order must follow the enum. Every size is a multiple of 4,
// which keeps appended offsets 4-aligned.
constexpr int32_t kValueSizes[kShaderPropKindCount] = {4, 16, 64, int32_t(sizeof(TexEnv)), 4};
constexpr size_t kFlatBoundsSize = sizeof(int32_t) * (kShaderPropKindCount + 1);

size_t AlignTo4(size_t n)
{
    return (n + 3) & ~size_t(3);
}

// Asked at every conversion, not remembered per value: a value set under one colour space and read
// by index under another does not come back as given.
bool IsLinear()
{
    return GetActiveColorSpace() == 1;
}
} // namespace

int32_t GetShaderPropertyValueSize(ShaderPropertyKind kind)
{
    return kind >= 0 && kind < kShaderPropKindCount ? kValueSizes[kind] : 0;
}

float GammaToLinearSpace(float value)
{
    // The straight segment near black, which negative input also takes. At 0.04045 it gives about
    // 0.0031308, the threshold where LinearToGammaSpace changes branch.
    if (value <= 0.04045f)
        return value / 12.92f;
    // For example 0.5 becomes (0.555 / 1.055) ^ 2.4, about 0.214.
    if (value < 1.0f)
        return powf((value + 0.055f) / 1.055f, 2.4f);
    if (value == 1.0f)
        return 1.0f;
    return powf(value, 2.2f);
}

float LinearToGammaSpace(float value)
{
    // Zero and below answer 0, so a negative value does not survive a round trip through both
    // curves.
    if (value <= 0.0f)
        return 0.0f;
    if (value <= 0.0031308f)
        return 12.92f * value;
    if (value < 1.0f)
        return 1.055f * powf(value, 0.4166667f) - 0.055f;
    if (value == 1.0f)
        return 1.0f;
    return powf(value, 0.45454547f);
}

ShaderPropertySheet::ShaderPropertySheet(MemoryLabel label)
    : m_Bounds{}, m_Names(label), m_Offsets(label), m_Flags(label), m_Values(label), m_Hash(0)
{
}

ShaderPropertySheet::ShaderPropertySheet(MemoryLabel label, const ShaderPropertySheet& other)
    : m_Bounds{}, m_Names(other.m_Names, label), m_Offsets(other.m_Offsets, label), m_Flags(other.m_Flags, label),
      m_Values(other.m_Values, label), m_Hash(other.m_Hash)
{
    std::memcpy(m_Bounds, other.m_Bounds, sizeof(m_Bounds));
}

ShaderPropertySheet::~ShaderPropertySheet() = default;

// The hash is copied along with the contents, so it is as current here as it was in the other
// sheet.
void ShaderPropertySheet::CopyFrom(const ShaderPropertySheet& other)
{
    if (this == &other)
        return;
    std::memcpy(m_Bounds, other.m_Bounds, sizeof(m_Bounds));
    // assign keeps each array's label.
    m_Names.assign(other.m_Names.begin(), other.m_Names.end());
    m_Offsets.assign(other.m_Offsets.begin(), other.m_Offsets.end());
    m_Flags.assign(other.m_Flags.begin(), other.m_Flags.end());
    m_Values.assign(other.m_Values.begin(), other.m_Values.end());
    m_Hash = other.m_Hash;
}

void ShaderPropertySheet::Clear(bool keepMemory)
{
    std::memset(m_Bounds, 0, sizeof(m_Bounds));
    m_Hash = 0;
    // The storage is kept only when all four arrays own theirs; a single borrowed one sends all
    // four down the releasing path.
    if (keepMemory && m_Names.owns_data() && m_Offsets.owns_data() && m_Flags.owns_data() && m_Values.owns_data())
    {
        m_Names.clear();
        m_Offsets.clear();
        m_Flags.clear();
        m_Values.clear();
        return;
    }
    // A flat view's storage belongs to the stream: let go of it either way.
    m_Names.clear_dealloc();
    m_Offsets.clear_dealloc();
    m_Flags.clear_dealloc();
    m_Values.clear_dealloc();
}

void ShaderPropertySheet::ReserveProperties(size_t count)
{
    m_Names.reserve(count);
    m_Offsets.reserve(count);
    m_Flags.reserve(count);
}

// Shifts every later section up by one index but moves no value. With bounds {0, 2, 3, 3, 3, 3}, a
// new float goes in at index 2 and the bounds become {0, 3, 4, 4, 4, 4}; the vector moves from
// index 2 to 3 and keeps its offset. Indices held from before the call may therefore be wrong,
// while offsets still hold.
int32_t ShaderPropertySheet::AddNewProperty(FastPropertyName name, ShaderPropertyKind kind, int32_t byteSize,
                                            uint8_t flags)
{
    const int32_t index = m_Bounds[kind + 1];
    for (int k = kind + 1; k <= kShaderPropKindCount; ++k)
        ++m_Bounds[k];

    // Taken before the buffer grows: the old end is where the new value starts.
    const int32_t offset = static_cast<int32_t>(m_Values.size());
    m_Names.insert(m_Names.begin() + index, name);
    m_Offsets.insert(m_Offsets.begin() + index, offset);
    m_Flags.insert(m_Flags.begin() + index, flags);

    // The value buffer grows to exactly what it needs; new bytes are zero.
    const size_t needed = m_Values.size() + static_cast<size_t>(byteSize);
    m_Values.reserve(needed);
    m_Values.resize(needed);
    return offset;
}

// Each hash seeds the next, so the result depends on layout as well as content: the same two
// floats added in the opposite order normally give another hash.
void ShaderPropertySheet::ComputeHash()
{
    const size_t n = static_cast<size_t>(GetPropertyCount());
    if (n == 0)
    {
        m_Hash = 0;
        return;
    }
    uint32_t h = MurmurHash2A(m_Names.data(), n * sizeof(FastPropertyName), kSheetHashSeed);
    h = MurmurHash2A(m_Offsets.data(), n * sizeof(int32_t), h);
    h = MurmurHash2A(m_Flags.data(), n, h);
    h = MurmurHash2A(m_Values.data(), m_Values.size(), h);
    m_Hash = h;
}

// Scans all sections, so a name counts whatever its kind, unlike FindIndex, which looks in one.
bool ShaderPropertySheet::HasProperty(FastPropertyName name) const
{
    const int32_t count = GetPropertyCount();
    for (int32_t i = 0; i < count; ++i)
    {
        if (m_Names[i].index == name.index)
            return true;
    }
    return false;
}

// The offset is not checked: a -1 from FindFloat must be caught by the caller.
float ShaderPropertySheet::GetFloatAtOffset(int32_t offset) const
{
    float value;
    std::memcpy(&value, m_Values.data() + offset, sizeof(value));
    return value;
}

Vector4f ShaderPropertySheet::GetVectorAtOffset(int32_t offset) const
{
    if (offset < 0)
        return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    Vector4f value;
    std::memcpy(&value, m_Values.data() + offset, sizeof(value));
    return value;
}

// Has no fallback for a negative offset, unlike the vector read.
Matrix4x4f ShaderPropertySheet::GetMatrixAtOffset(int32_t offset) const
{
    Matrix4x4f value;
    std::memcpy(value.GetPtr(), m_Values.data() + offset, 64);
    return value;
}

uint32_t ShaderPropertySheet::GetBufferAtOffset(int32_t offset) const
{
    uint32_t value;
    std::memcpy(&value, m_Values.data() + offset, sizeof(value));
    return value;
}

TexEnv& ShaderPropertySheet::GetTexEnvAtOffset(int32_t offset)
{
    return *reinterpret_cast<TexEnv*>(m_Values.data() + offset);
}

const TexEnv& ShaderPropertySheet::GetTexEnvAtOffset(int32_t offset) const
{
    return *reinterpret_cast<const TexEnv*>(m_Values.data() + offset);
}

float ShaderPropertySheet::GetFloatAt(int32_t index) const
{
    const float value = GetFloatAtOffset(m_Offsets[index]);
    if ((m_Flags[index] & kShaderPropFlagGamma) != 0 && IsLinear())
        return LinearToGammaSpace(value);
    return value;
}

Vector4f ShaderPropertySheet::GetVectorAt(int32_t index) const
{
    Vector4f value = GetVectorAtOffset(m_Offsets[index]);
    if ((m_Flags[index] & kShaderPropFlagGamma) != 0 && IsLinear())
    {
        // Only x, y and z are colour; w is returned as stored, matching ToLinearColor.
        value.x = LinearToGammaSpace(value.x);
        value.y = LinearToGammaSpace(value.y);
        value.z = LinearToGammaSpace(value.z);
    }
    return value;
}

void ShaderPropertySheet::SetVectorValue(int32_t offset, const Vector4f& value)
{
    std::memcpy(m_Values.data() + offset, &value, sizeof(value));
}

int32_t ShaderPropertySheet::FindOrAdd(ShaderPropertyKind kind, FastPropertyName name, uint8_t flags)
{
    const int32_t index = FindIndex(kind, name);
    if (index >= 0)
    {
        // Flags are only ever added here, so a later call without the gamma flag does not unmark a
        // colour.
        m_Flags[index] |= flags;
        return index;
    }
    AddNewProperty(name, kind, kValueSizes[kind], flags);
    // AddNewProperty has already moved the section's end, so the new entry is the last one before
    // it.
    return m_Bounds[kind + 1] - 1;
}

namespace
{
uint8_t GammaFlag(bool gamma)
{
    return gamma ? kShaderPropFlagGamma : kShaderPropFlagNone;
}

Vector4f ToLinearColor(const Vector4f& value)
{
    return Vector4f(GammaToLinearSpace(value.x), GammaToLinearSpace(value.y), GammaToLinearSpace(value.z), value.w);
}
} // namespace

void ShaderPropertySheet::SetFloat(FastPropertyName name, float value, bool gamma)
{
    const int32_t index = FindOrAdd(kShaderPropFloat, name, GammaFlag(gamma));
    // Tests the stored flag, not the argument: a property marked as gamma earlier is converted
    // even when this call passes false.
    if ((m_Flags[index] & kShaderPropFlagGamma) != 0 && IsLinear())
        value = GammaToLinearSpace(value);
    // The address is worked out after FindOrAdd, because adding a property may move the value
    // buffer.
    std::memcpy(m_Values.data() + m_Offsets[index], &value, sizeof(value));
}

void ShaderPropertySheet::SetVector(FastPropertyName name, const Vector4f& value, bool gamma)
{
    const int32_t index = FindOrAdd(kShaderPropVector, name, GammaFlag(gamma));
    const bool convert = (m_Flags[index] & kShaderPropFlagGamma) != 0 && IsLinear();
    SetVectorValue(m_Offsets[index], convert ? ToLinearColor(value) : value);
}

void ShaderPropertySheet::SetVectorComponent(FastPropertyName name, int component, const Vector4f& defaultValue,
                                             bool gamma, float value)
{
    if (component < 0 || component > 3)
        return;
    // Must be asked before FindOrAdd, after which the vector exists in either case.
    const bool existed = FindIndex(kShaderPropVector, name) >= 0;
    const int32_t index = FindOrAdd(kShaderPropVector, name, GammaFlag(gamma));
    const bool convert = (m_Flags[index] & kShaderPropFlagGamma) != 0 && IsLinear();
    // Reads the stored form, not GetVectorAt, so the components that stay are not converted back
    // and forth. A new vector starts from the default, converted like any other colour.
    Vector4f current = existed ? GetVectorAtOffset(m_Offsets[index]) : (convert ? ToLinearColor(defaultValue) : defaultValue);
    current[component] = convert ? GammaToLinearSpace(value) : value;
    SetVectorValue(m_Offsets[index], current);
}

int32_t ShaderPropertySheet::SetMatrix(FastPropertyName name, const Matrix4x4f& value)
{
    const int32_t index = FindOrAdd(kShaderPropMatrix, name, kShaderPropFlagNone);
    const int32_t offset = m_Offsets[index];
    std::memcpy(m_Values.data() + offset, value.GetPtr(), 64);
    return offset;
}

// Flat form -------------------------------------------------------------------------------

size_t ShaderPropertySheet::GetFlatSize() const
{
    const size_t n = static_cast<size_t>(GetPropertyCount());
    return kFlatBoundsSize + 8 * n + AlignTo4(n) + m_Values.size() + sizeof(uint32_t);
}

// The destination must hold GetFlatSize() bytes. The hash is written as it stands, so it should be
// computed beforehand.
void ShaderPropertySheet::WriteFlat(void* destination) const
{
    const size_t n = static_cast<size_t>(GetPropertyCount());
    uint8_t* out = static_cast<uint8_t*>(destination);
    std::memcpy(out, m_Bounds, kFlatBoundsSize);
    out += kFlatBoundsSize;
    if (n != 0)
    {
        std::memcpy(out, m_Names.data(), 4 * n);
        std::memcpy(out + 4 * n, m_Offsets.data(), 4 * n);
        std::memcpy(out + 8 * n, m_Flags.data(), n);
    }
    // The padding carries no meaning; zero keeps equal sheets' forms equal.
    std::memset(out + 8 * n + n, 0, AlignTo4(n) - n);
    out += 8 * n + AlignTo4(n);
    if (!m_Values.empty())
        std::memcpy(out, m_Values.data(), m_Values.size());
    out += m_Values.size();
    std::memcpy(out, &m_Hash, sizeof(m_Hash));
}

namespace
{
// Whether a form's index part and values hold together, so that no access through the
// sheet reaches outside the value it names: every value is 4-aligned inside the values, no
// two values overlap (a float written over a TexEnv would redirect its vectors), and each
// texture's vectors are vector properties of the form.
bool IsFlatFormConsistent(const int32_t* bounds, const int32_t* offsets, const uint8_t* values, size_t valueSize)
{
    const size_t n = static_cast<size_t>(bounds[kShaderPropKindCount]);
    dynamic_array<std::pair<size_t, size_t>> ranges(kMemTempAlloc);
    ranges.reserve(n);
    for (int kind = 0; kind < kShaderPropKindCount; ++kind)
    {
        const size_t size = static_cast<size_t>(kValueSizes[kind]);
        for (int32_t i = bounds[kind]; i < bounds[kind + 1]; ++i)
        {
            const int32_t offset = offsets[i];
            // The offset is compared with the size first, so the subtraction cannot wrap. A vector
            // at offset 8 in 20 bytes of values has 12 left, fewer than its 16, and fails.
            if (offset < 0 || (offset & 3) != 0 || static_cast<size_t>(offset) > valueSize ||
                valueSize - static_cast<size_t>(offset) < size)
                return false;
            ranges.push_back({static_cast<size_t>(offset), static_cast<size_t>(offset) + size});
        }
    }
    // Once sorted by start, comparing each range with the one before it is enough to prove that
    // none overlap.
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i)
    {
        if (ranges[i].first < ranges[i - 1].second)
            return false;
    }

    dynamic_array<int32_t> vectors(offsets + bounds[kShaderPropVector], offsets + bounds[kShaderPropVector + 1],
                                   kMemTempAlloc);
    std::sort(vectors.begin(), vectors.end());
    for (int32_t i = bounds[kShaderPropTexture]; i < bounds[kShaderPropTexture + 1]; ++i)
    {
        TexEnv env;
        std::memcpy(&env, values + offsets[i], sizeof(env));
        // An offset of -1 means the texture has no such vector; any other must be exactly the
        // start of a vector property.
        for (int32_t vector : {env.scaleOffsetOffset, env.texelSizeOffset, env.hdrOffset})
        {
            if (vector != -1 && !std::binary_search(vectors.begin(), vectors.end(), vector))
                return false;
        }
    }
    return true;
}
} // namespace

bool ShaderPropertySheet::ReadFlat(void* data, size_t size)
{
    // Emptying first means every early return below leaves an empty sheet.
    Clear(false);
    uint8_t* bytes = static_cast<uint8_t*>(data);
    // The smallest form is 28 bytes, bounds and hash alone, so the subtraction for afterBounds
    // cannot wrap.
    if (bytes == nullptr || (reinterpret_cast<uintptr_t>(bytes) & 3) != 0 || size < kFlatBoundsSize + 4)
        return false;

    // Checked in a local copy; the members change only after the whole form has passed.
    int32_t bounds[kShaderPropKindCount + 1];
    std::memcpy(bounds, bytes, kFlatBoundsSize);
    if (bounds[0] != 0)
        return false;
    // Starting at 0 and never falling, the bounds cannot be negative, so the count converts to
    // size_t unchanged.
    for (int k = 0; k < kShaderPropKindCount; ++k)
    {
        if (bounds[k + 1] < bounds[k])
            return false;
    }
    const size_t n = static_cast<size_t>(bounds[kShaderPropKindCount]);
    // Compare by what the bytes can hold, never multiply a claimed count first.
    const size_t afterBounds = size - kFlatBoundsSize - 4;
    // Each property takes at least 9 bytes of index: name, offset and flag. The flag padding is
    // left to the next test: one property with 9 bytes available passes here but needs 12 and
    // fails there.
    if (n > afterBounds / 9)
        return false;
    const size_t indexSize = 8 * n + AlignTo4(n);
    if (indexSize > afterBounds)
        return false;
    // The form stores no value size; whatever the index and hash leave over is the values. The
    // 68-byte form above leaves 40 after bounds and hash, then 20 after the index.
    const size_t valueSize = afterBounds - indexSize;

    int32_t* names = reinterpret_cast<int32_t*>(bytes + kFlatBoundsSize);
    int32_t* offsets = names + n;
    uint8_t* flags = reinterpret_cast<uint8_t*>(offsets + n);
    uint8_t* values = bytes + kFlatBoundsSize + indexSize;
    if (!IsFlatFormConsistent(bounds, offsets, values, valueSize))
        return false;

    std::memcpy(m_Bounds, bounds, sizeof(m_Bounds));
    // From here on the arrays point into the caller's buffer, so writing a value through the sheet
    // would change that buffer.
    m_Names.assign_external(reinterpret_cast<FastPropertyName*>(names), reinterpret_cast<FastPropertyName*>(names) + n);
    m_Offsets.assign_external(offsets, offsets + n);
    m_Flags.assign_external(flags, flags + n);
    m_Values.assign_external(values, values + valueSize);
    // Taken from the last four bytes as written, not recomputed from the contents.
    std::memcpy(&m_Hash, bytes + size - 4, sizeof(m_Hash));
    return true;
}
