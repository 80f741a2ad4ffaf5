/*
 * Fills the capability record that the GL layer consults, from the context's version, driver
 * strings, extensions and limits. DetectCapsGLES first settles the level, then derives flags in a
 * fixed order, because later ones read earlier ones, and ends with the sampled and random-write
 * format tables. DetectRenderTextureFormatsGLES comes afterwards, as it reads the finished record
 * and probes formats by building small framebuffers. Level 1 is OpenGL ES 2.0, 2 to 4 are ES 3
 * levels and 6 to 13 are desktop levels. A clamped run mostly relies on what the level itself
 * guarantees.
 */
#include "Runtime/GfxDevice/GLES/CapsDetectionGLES.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/CommandLine.h"
#include "Runtime/GfxDevice/GLES/EnumTablesGLES.h"
#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"

namespace
{
// Desktop levels follow the GL version: 6 covers 3.0 to 3.2, 7 is 3.3, and 8 to 13 are 4.0 to 4.5.
// Level 5 is neither desktop nor ES 3.
bool IsDesktopLevel(int32_t level)
{
    return level >= 6 && level <= 13;
}

bool IsES3Level(int32_t level)
{
    return level >= 2 && level <= 4;
}

bool InLevels(int32_t level, int32_t first, int32_t last)
{
    return level >= first && level <= last;
}

// The extension tests of one detection run.
class ExtensionRules
{
public:
    ExtensionRules(FunctionTableGLES& functions, bool clamped) : m_Functions(functions), m_Clamped(clamped) {}

    // Asks the driver even in a clamped run; a test that must respect clamping goes through
    // UnlessClamped or checks the flag itself.
    bool Has(const char* name) const { return m_Functions.QueryExtension(name); }
    bool HasAny(std::initializer_list<const char*> names) const
    {
        for (const char* name : names)
        {
            if (Has(name))
                return true;
        }
        return false;
    }
    // A clamped context uses only what its level guarantees.
    bool UnlessClamped(std::initializer_list<const char*> names) const { return !m_Clamped && HasAny(names); }

private:
    FunctionTableGLES& m_Functions;
    bool m_Clamped;
};

// "OpenGL ES 3.2 Mesa 22.3.6": at most four words, the fourth taking the rest.
struct VersionWords
{
    std::string words[4];
    int count = 0;
};

VersionWords SplitVersion(const std::string& version)
{
    VersionWords result;
    size_t position = 0;
    while (result.count < 4)
    {
        while (position < version.size() && version[position] == ' ')
            ++position;
        if (position >= version.size())
            break;
        // The fourth word runs to the end of the string, spaces included, so a driver description
        // of several words stays whole. An empty or blank string gives a count of 0.
        size_t end = result.count == 3 ? version.size() : version.find(' ', position);
        if (end == std::string::npos)
            end = version.size();
        result.words[result.count++] = version.substr(position, end - position);
        position = end;
    }
    return result;
}

// The leading integer of a version word ("3.2" gives 3); 0 without one, clamped to int.
int32_t ParseVersionNumber(const std::string& word)
{
    // strtol stops at the first character that is not a digit and saturates on overflow. The clamp
    // matters where long is wider than 32 bits.
    const long value = std::strtol(word.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

std::string DriverText(FunctionTableGLES& functions, int32_t which)
{
    const char* text = functions.GetDriverString(which);
    // A std::string must not be built from a null pointer, so a missing driver string becomes an
    // empty one.
    return text != nullptr ? text : "";
}

int32_t ClampedLimit(FunctionTableGLES& functions, uint32_t pname, int32_t maximum)
{
    // The smaller value wins: a driver reporting 96 texture units with a maximum of 32 gives 32,
    // one reporting 16 keeps 16.
    return std::min(functions.GetLimit(pname), maximum);
}

// Reads isAMD and bgraSupport, so it has to run after both are settled. Entries it does not
// assign, such as 13, keep the value they came with.
void DetectTextureFormats(GraphicsCaps& caps, const ExtensionRules& ext, FunctionTableGLES& functions, int32_t level,
                          bool clamped)
{
    const bool desktop = IsDesktopLevel(level);
    const bool es3 = IsES3Level(level);
    const bool rg = HasRGTextures(functions, level, clamped);
    const bool floatTextures = desktop || es3 || ext.UnlessClamped({"GL_OES_texture_float", "GL_ARB_texture_float"});
    const bool halfTextures = desktop || es3 || ext.UnlessClamped({"GL_OES_texture_half_float", "GL_ARB_texture_float"});
    // Levels 1 to 4 need the extension for 16-bit normalised textures; on the others they are
    // taken as given.
    const bool norm16 = InLevels(level, 1, 4) ? ext.Has("GL_EXT_texture_norm16") : true;
    // The isAMD test overrides the level, so such a renderer gets no ETC2 here even where the
    // level would include it.
    const bool etc2 = !caps.gles.isAMD && (InLevels(level, 11, 13) || es3 ||
                                           ext.UnlessClamped({"GL_ARB_ES3_compatibility", "WEBGL_compressed_texture_es3"}));
    const bool pvrtc = ext.UnlessClamped({"GL_IMG_texture_compression_pvrtc", "WEBGL_compressed_texture_pvrtc"});
    const bool atc = ext.UnlessClamped(
        {"GL_AMD_compressed_ATC_texture", "GL_ATI_texture_compression_atitc", "WEBGL_compressed_texture_atc"});
    // Level 4 may use the extension in a clamped run too, but still has to report it; the level
    // alone is not enough.
    const bool astc = (!clamped || level == 4) &&
                      ext.HasAny({"GL_KHR_texture_compression_astc_ldr", "WEBGL_compressed_texture_astc_ldr"});

    uint8_t* supported = caps.supportsTextureFormat;
    supported[2] = supported[5] = supported[6] = 0;
    supported[7] = 1;
    supported[8] = desktop;
    supported[9] = caps.gles.bgraSupport == 2 && norm16;
    supported[10] = ext.UnlessClamped({"GL_EXT_texture_compression_dxt1", "GL_ANGLE_texture_compression_dxt1"});
    supported[11] = ext.UnlessClamped({"GL_CHROMIUM_texture_compression_dxt3", "GL_ANGLE_texture_compression_dxt3"});
    supported[12] = ext.UnlessClamped({"GL_CHROMIUM_texture_compression_dxt5", "GL_ANGLE_texture_compression_dxt5"});
    supported[14] = caps.gles.bgraSupport != 0;
    supported[15] = supported[16] = rg && halfTextures;
    supported[17] = halfTextures;
    supported[18] = supported[19] = rg && floatTextures;
    supported[20] = floatTextures;
    for (int format = 30; format <= 33; ++format)
        supported[format] = pvrtc;
    // ETC2 decoders also read ETC1 data, so ETC2 support is enough for this entry.
    supported[34] =
        ext.UnlessClamped({"GL_OES_compressed_ETC1_RGB8_texture", "WEBGL_compressed_texture_etc1"}) || etc2;
    supported[35] = supported[36] = atc;
    for (int format = 41; format <= 47; ++format)
        supported[format] = etc2;
    for (int format = 48; format <= 59; ++format)
        supported[format] = astc;
}

void DetectRandomWriteFormats(GraphicsCaps& caps, bool desktop)
{
    // Cleared first, so without compute shaders the whole table reads as unsupported.
    std::memset(caps.supportsRandomWriteFormat, 0, sizeof(caps.supportsRandomWriteFormat));
    if (!caps.hasComputeShaders)
        return;
    for (int format : {0, 2, 11, 14, 17, 19})
        caps.supportsRandomWriteFormat[format] = 1;
    if (desktop)
    {
        for (int format : {8, 12, 13, 15, 16, 18})
            caps.supportsRandomWriteFormat[format] = 1;
    }
}
} // namespace

bool HasTextureStorage(FunctionTableGLES& functions, const GraphicsCaps& caps, int32_t level, bool clamped)
{
    if (InLevels(level, 10, 13) || IsES3Level(level))
        return true;
    if (clamped)
        return false;
    if (functions.QueryExtension("GL_ARB_texture_storage"))
        return true;
    if (!functions.QueryExtension("GL_EXT_texture_storage"))
        return false;
    // On OpenGL ES 2.0 the EXT extension alone is not enough: without the max-level extension the
    // version string must name a major version above 2. "OpenGL ES 3.2" passes and "OpenGL ES 2.0"
    // does not, so glesMajorFromString has to be parsed before this call.
    if (level == 1 && !functions.QueryExtension("GL_APPLE_texture_max_level"))
        return caps.gles.glesMajorFromString > 2;
    return true;
}

bool HasDrawBuffers(FunctionTableGLES& functions, int32_t level)
{
    if (InLevels(level, 2, 13) && level != 5)
        return true;
    if (level != 1)
        return false;
    // On level 1 the two NV extensions count only as a pair, one for selecting the draw buffers
    // and one for attaching several colours.
    return functions.QueryExtension("WEBGL_draw_buffers") ||
           (functions.QueryExtension("GL_NV_draw_buffers") && functions.QueryExtension("GL_NV_fbo_color_attachments"));
}

bool HasRGTextures(FunctionTableGLES& functions, int32_t level, bool clamped)
{
    if (IsDesktopLevel(level) || IsES3Level(level))
        return true;
    if (clamped)
        return false;
    return functions.QueryExtension("GL_EXT_texture_rg") || functions.QueryExtension("GL_ARB_texture_rg");
}

bool HasS3TC(FunctionTableGLES& functions, bool clamped)
{
    return ExtensionRules(functions, clamped)
        .UnlessClamped({"GL_EXT_texture_compression_s3tc", "WEBGL_compressed_texture_s3tc",
                        "WEBKIT_WEBGL_compressed_texture_s3tc"});
}

bool HasMultisampleAutoResolve(FunctionTableGLES& functions, bool clamped)
{
    return ExtensionRules(functions, clamped)
        .UnlessClamped({"GL_EXT_multisampled_render_to_texture", "GL_IMG_multisampled_render_to_texture"});
}

// level is both input and output: it comes in as the requested level and may leave lowered. The
// steps below depend on their order, so a flag must not move above the ones it reads.
void DetectCapsGLES(FunctionTableGLES& functions, GraphicsCaps& caps, int32_t& level)
{
    GraphicsCapsGLES& gles = caps.gles;
    const bool clamped = HasCommandLineArgument("force-clamped");
    const ExtensionRules ext(functions, clamped);

    // 1. Version and level. A requested desktop level is only ever lowered.
    int32_t major = 2, minor = 0;
    // OpenGL ES 2.0 has no query for the version numbers, so level 1 keeps the 2.0 set above.
    if (level != 1)
    {
        major = functions.GetLimit(GL_MAJOR_VERSION);
        minor = functions.GetLimit(GL_MINOR_VERSION);
        if (IsDesktopLevel(level))
        {
            // For 4.x the level is 8 plus the minor version: a request for 13 on a 4.3 driver
            // becomes 11, and one for 9 stays 9. On 3.x the ceiling is 7 for 3.3 and 6 below that.
            // Other major versions impose no ceiling.
            const int32_t allowed = major == 4 ? 8 + minor : major == 3 ? (minor > 2 ? 7 : 6) : 13;
            level = std::min(level, allowed);
        }
    }
    gles.glMajorVersion = major;
    gles.glMinorVersion = minor;
    gles.level = level;
    const bool desktop = IsDesktopLevel(level);
    const bool es3 = IsES3Level(level);

    // 2. Shader model.
    if (InLevels(level, 11, 13))
        caps.shaderCaps = 50;
    else if (InLevels(level, 9, 10))
        caps.shaderCaps = 41;
    else if (InLevels(level, 6, 8))
        caps.shaderCaps = 40;
    else if (InLevels(level, 3, 4))
        caps.shaderCaps = 50;
    else if (level == 2)
        caps.shaderCaps = 40;
    else
        caps.shaderCaps = 30;
    caps.requiredVertexChannels = 0x86;
    caps.vendorID = 0;
    caps.rendererID = 0;

    // 3. Driver strings.
    caps.vendorString = DriverText(functions, 0);
    caps.rendererString = DriverText(functions, 1);
    caps.versionString = DriverText(functions, 2);
    gles.isClamped = clamped;
    caps.driverString = "n/a";
    const VersionWords words = SplitVersion(caps.versionString);
    gles.glesMajorFromString = 0;
    // The ES version is taken only from strings of the form "OpenGL ES <number>"; others leave it
    // at 0 and the driver string at "n/a". "OpenGL ES 3.0 build 12" gives 3 and "build 12".
    if (words.count >= 3 && words.words[0] == "OpenGL" && words.words[1] == "ES")
    {
        gles.glesMajorFromString = ParseVersionNumber(words.words[2]);
        if (words.count == 4)
            caps.driverString = words.words[3];
    }
    // Avoids a doubled prefix: "4.1 Core" becomes "OpenGL 4.1 Core", while a string that already
    // starts with that word stays as it is.
    caps.fullVersionString =
        words.count > 0 && words.words[0] == "OpenGL" ? caps.versionString : "OpenGL " + caps.versionString;

    // 4. Vendors. This platform's GPUs are PowerVR, whatever the strings say.
    const std::string& renderer = caps.rendererString;
    auto rendererHas = [&renderer](const char* text) { return renderer.find(text) != std::string::npos; };
    gles.isPowerVR = rendererHas("PowerVR");
    gles.isMali = rendererHas("Mali");
    gles.isAdreno = rendererHas("Adreno");
    gles.isTegra = rendererHas("Tegra");
    gles.isIntel = rendererHas("Intel");
    gles.isAMD = rendererHas("AMD") || rendererHas("ATI");
    gles.isVivante = caps.vendorString.find("Vivante") != std::string::npos;
    gles.isNVIDIA = caps.vendorString.find("NVIDIA") != std::string::npos;
    gles.isPowerVR = 1;
    gles.adrenoFlag = gles.isAdreno;
    // Follows from the fixed isPowerVR above, so it is always 1 here, whatever isMali says.
    gles.isPowerVROrMali = gles.isPowerVR || gles.isMali;

    // 5. Fixed values of OpenGL ES.
    caps.renderTexturesNeedNoFlip = 1;
    caps.reservedInt0 = 1;
    caps.clearHonoursViewport = 0;
    caps.reservedByte3 = 0;
    caps.reservedByte5 = 1;
    caps.reservedByte6 = 1;
    caps.cameraLightingFlags[0] = caps.cameraLightingFlags[1] = 1;
    caps.deferredLightingFlag = 1;
    caps.clipDepthMinusOneToOne = 1;
    gles.finalFlag = 1;
    const int32_t physicalMemoryMB = QueryPhysicalMemoryMB();
    // Rounds the memory up to a power of two and takes a quarter: 3800 MB becomes 4096 and gives
    // 1024. If the query returns 0 or less, the previous value stays.
    if (physicalMemoryMB > 0)
        caps.videoMemoryMB = static_cast<float>(std::bit_ceil(static_cast<uint32_t>(physicalMemoryMB))) / 4.0f;

    // 6. A 16-bit back buffer makes RGB565 the default render-texture format.
    gles.defaultRTFormat = 0;
    // All three channel sizes must match 5-6-5. Desktop levels skip the queries and keep format 0.
    if (!desktop && functions.GetLimit(GL_RED_BITS) == 5 && functions.GetLimit(GL_GREEN_BITS) == 6 &&
        functions.GetLimit(GL_BLUE_BITS) == 5)
        gles.defaultRTFormat = 4;

    // 7. Feature flags, in order.
    caps.hasStereo = desktop && functions.GetLimit(GL_STEREO) == 1;
    gles.hasDebugLabel = ext.Has("GL_EXT_debug_label");
    gles.hasDepthNonlinear = ext.UnlessClamped({"GL_NV_depth_nonlinear"});
    gles.hasCoverageSample = ext.UnlessClamped({"GL_NV_coverage_sample"});
    // Levels without built-in compute need all three extensions together, since compute shaders
    // are of use here only with image and storage-buffer access.
    caps.hasComputeShaders = InLevels(level, 11, 13) || InLevels(level, 3, 4) ||
                             (!clamped && ext.Has("GL_ARB_compute_shader") &&
                              ext.Has("GL_ARB_shader_image_load_store") &&
                              ext.Has("GL_ARB_shader_storage_buffer_object"));
    // Without compute shaders the two limits are not queried and keep their earlier values.
    if (caps.hasComputeShaders)
    {
        gles.maxShaderStorageBufferBindings = ClampedLimit(functions, GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS, 24);
        gles.maxAtomicCounterBufferBindings = ClampedLimit(functions, GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS, 8);
    }
    gles.hasDrawIndirect =
        InLevels(level, 8, 13) || InLevels(level, 3, 4) || ext.UnlessClamped({"GL_ARB_draw_indirect"});
    gles.hasDrawBaseVertex =
        desktop || ext.UnlessClamped({"GL_EXT_draw_elements_base_vertex", "GL_OES_draw_elements_base_vertex",
                                      "GL_ARB_draw_elements_base_vertex"});
    gles.hasMultiDrawIndirect =
        InLevels(level, 11, 13) || ext.UnlessClamped({"GL_EXT_multi_draw_indirect", "GL_ARB_multi_draw_indirect"});
    caps.hasInstancing =
        desktop || es3 ||
        ext.UnlessClamped({"GL_NV_draw_instanced", "GL_EXT_draw_instanced", "GL_ARB_draw_instanced"});
    gles.hasDirectStateAccess = level == 13 || ext.UnlessClamped({"GL_ARB_direct_state_access"});
    // Tests the version the driver reported, not the lowered level: 4.5 gives 45 and passes, 4.4
    // gives 44 and does not.
    gles.amdGL45Flag = major * 10 + minor >= 45 && gles.isAMD;
    gles.bufferCopySupport = desktop || es3 || ext.UnlessClamped({"GL_ARB_copy_buffer"}) ? 2 : 1;
    caps.hasMultisampleAutoResolve = HasMultisampleAutoResolve(functions, clamped);

    // 8. Multisampling.
    if (InLevels(level, 2, 4) || desktop)
        caps.hasMultisampledRenderTextures = 1;
    else if (clamped || caps.hasMultisampleAutoResolve)
        caps.hasMultisampledRenderTextures = caps.hasMultisampleAutoResolve;
    else
        caps.hasMultisampledRenderTextures =
            ext.HasAny({"GL_ARB_framebuffer_object", "GL_APPLE_framebuffer_multisample"}) ||
            (ext.Has("GL_NV_framebuffer_multisample") && ext.Has("GL_NV_framebuffer_blit"));
    if (!caps.hasMultisampledRenderTextures && !caps.hasMultisampleAutoResolve)
    {
        gles.maxAASamples = 1;
    }
    else
    {
        // The IMG extension has its own enum for the sample limit, so the query must match the
        // extension in use.
        const int32_t samples = ext.Has("GL_IMG_multisampled_render_to_texture") ? functions.GetLimit(GL_MAX_SAMPLES_IMG)
                                                                                 : functions.GetLimit(GL_MAX_SAMPLES);
        // A limit of 0 means the driver cannot multisample after all. Both flags are withdrawn so
        // that they agree with maxAASamples.
        if (samples == 0)
        {
            caps.hasMultisampledRenderTextures = 0;
            caps.hasMultisampleAutoResolve = 0;
            gles.maxAASamples = 1;
        }
        else
        {
            gles.maxAASamples = samples;
        }
    }

    gles.hasSRGB = desktop || es3 || ext.UnlessClamped({"GL_EXT_sRGB", "GL_EXT_texture_sRGB"});
    gles.hasSRGBDecode = ext.UnlessClamped({"GL_EXT_texture_sRGB_decode"});
    gles.hasSRGBFormatsNV = desktop ? HasS3TC(functions, clamped) : ext.Has("GL_NV_sRGB_formats");
    gles.hasPVRTCSRGB = InLevels(level, 1, 4) && ext.Has("GL_EXT_pvrtc_sRGB");
    caps.hasMipLodBias = desktop;
    caps.hasMipMaxLevel = level == 1 ? ext.Has("GL_APPLE_texture_max_level") : true;
    gles.isNotES2 = level != 1;
    if (desktop || es3)
        caps.npotSupport = 2;
    else if (level == 1)
        caps.npotSupport = ext.UnlessClamped({"GL_OES_texture_npot", "GL_ARB_texture_non_power_of_two"}) ? 2 : 1;
    else
        caps.npotSupport = 1;
    // The version string was parsed in step 3, and the level 1 test inside relies on it.
    gles.hasTextureStorage = HasTextureStorage(functions, caps, level, clamped);
    gles.hasTextureMultisample =
        desktop || InLevels(level, 3, 4) || ext.UnlessClamped({"GL_ARB_texture_multisample"});
    caps.hasSparseTextures = ext.UnlessClamped({"GL_ARB_sparse_texture", "GL_EXT_sparse_texture"});
    gles.hasTextureStorageES2 = level == 1 && HasTextureStorage(functions, caps, 1, clamped);
    // Precedes the level tests, so these renderers get 0 even on levels that would otherwise give
    // 1 or 2. Among the rest, a swizzle extension ranks above a BGRA format extension because it
    // is tested first.
    if (rendererHas("Radeon HD 2") || rendererHas("Radeon HD 3") || rendererHas("Radeon HD 4"))
        gles.bgraSupport = 0;
    else if (es3 || InLevels(level, 7, 13))
        gles.bgraSupport = 2;
    else if (level == 6)
        gles.bgraSupport = 1;
    else if (clamped)
        gles.bgraSupport = 0;
    else if (ext.HasAny({"GL_ARB_texture_swizzle", "GL_EXT_texture_swizzle"}))
        gles.bgraSupport = 2;
    else if (ext.HasAny({"GL_APPLE_texture_format_BGRA8888", "GL_EXT_texture_format_BGRA8888",
                         "GL_IMG_texture_format_BGRA8888"}))
        gles.bgraSupport = 1;
    else
        gles.bgraSupport = 0;
    gles.isNotDesktop = !desktop;
    caps.has3DTextures = level == 1 ? ext.Has("GL_OES_texture_3D") : true;
    gles.hasHalfFloatLinear =
        level == 1 ? ext.HasAny({"GL_OES_texture_half_float_linear", "GL_ARB_texture_float"}) : true;
    gles.hasFloatLinear = desktop || ext.HasAny({"GL_OES_texture_float_linear", "GL_ARB_texture_float"});
    gles.depthTexturesFilterable = !InLevels(level, 1, 4);
    gles.forceDesktopContext = desktop || HasCommandLineArgument("force-desktop-glcontext");
    gles.hasStencilTexturing =
        InLevels(level, 11, 13) || InLevels(level, 3, 4) || ext.UnlessClamped({"GL_ARB_stencil_texturing"});
    gles.hasSamplerObjects = InLevels(level, 7, 13) || es3 || ext.UnlessClamped({"GL_ARB_sampler_objects"});
    gles.hasInternalformatQuery2 = InLevels(level, 11, 13) || ext.UnlessClamped({"GL_ARB_internalformat_query2"});
    // The limit is at most 32, and the line below uses the same number for texture coordinates and
    // image units.
    caps.maxTextureUnits = ClampedLimit(functions, GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, 32);
    caps.maxTexCoords = caps.maxTextureImageUnits = caps.maxTextureUnits;
    gles.hasVertexTextures = functions.GetLimit(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) > 0;
    caps.maxTextureSize = functions.GetLimit(GL_MAX_TEXTURE_SIZE);
    caps.maxCubeMapSize = functions.GetLimit(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    // Without the extension the limit is not queried, as its enum would be unknown to GL. The
    // value 1 then makes hasAnisoFilter false on the next line.
    caps.maxAnisotropy =
        ext.UnlessClamped({"GL_EXT_texture_filter_anisotropic", "WEBKIT_EXT_texture_filter_anisotropic"})
            ? functions.GetLimit(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT)
            : 1;
    caps.hasAnisoFilter = caps.maxAnisotropy > 1;
    caps.hasRenderTextures = caps.hasCubeRenderTextures = caps.hasMipMapRenderTextures = 1;
    caps.has3DRenderTextures = caps.has3DTextures && caps.hasComputeShaders;
    // On level 1 an Adreno renderer must also report the cube-map depth extension; other renderers
    // pass without a test.
    if (level == 1)
        caps.hasStencilWithDepthTextures = gles.isAdreno ? ext.Has("GL_OES_depth_texture_cube_map") : true;
    else
        caps.hasStencilWithDepthTextures = level != 5;
    caps.hasDepthTextures = level == 1 ? ext.HasAny({"GL_OES_depth_texture", "GL_GOOGLE_depth_texture",
                                                     "WEBGL_depth_texture", "GL_WEBGL_depth_texture",
                                                     "GL_ARB_depth_texture"})
                                       : true;
    if (level == 1)
        gles.hasPackedDepthStencil = ext.HasAny({"GL_OES_packed_depth_stencil", "GL_EXT_packed_depth_stencil"});
    else
        gles.hasPackedDepthStencil = level != 5;
    // Needs all three parts, each settled just above, so it cannot move before them.
    caps.hasDepthStencilTextures =
        caps.hasDepthTextures && caps.hasStencilWithDepthTextures && gles.hasPackedDepthStencil;
    gles.hasInvalidateFramebuffer = InLevels(level, 11, 13) || es3 ||
                                    ext.UnlessClamped({"GL_ARB_invalidate_subdata", "GL_EXT_discard_framebuffer"});
    if (desktop)
    {
        gles.hasFramebufferBlit = gles.hasMultisampleResolveBlit = 1;
    }
    else if (es3 || clamped)
    {
        gles.hasFramebufferBlit = es3;
        gles.hasMultisampleResolveBlit = es3 || ext.Has("GL_APPLE_framebuffer_multisample");
    }
    else if (ext.Has("GL_NV_framebuffer_blit") && ext.Has("GL_NV_read_buffer"))
    {
        gles.hasFramebufferBlit = gles.hasMultisampleResolveBlit = 1;
    }
    else
    {
        gles.hasFramebufferBlit = ext.Has("GL_ARB_framebuffer_blit");
        // A general blit can resolve too, so it implies the resolve flag. The reverse does not
        // hold: the multisample extension alone gives a resolve but no general blit.
        gles.hasMultisampleResolveBlit = gles.hasFramebufferBlit || ext.Has("GL_APPLE_framebuffer_multisample");
    }
    gles.hasBlitScaled = ext.UnlessClamped({"GL_EXT_framebuffer_multisample_blit_scaled"});
    gles.desktopWithoutES2Compatibility =
        desktop && (!ext.Has("GL_ARB_ES2_compatibility") || gles.isIntel || gles.isAMD);
    gles.hasDrawBuffers = HasDrawBuffers(functions, level);
    gles.hasDepth24 = level == 1 ? ext.Has("GL_OES_depth24") : true;
    caps.isNotES2 = level != 1;
    // Kept between 1 and 8: a driver reporting 16 attachments gives 8, and one reporting 0 still
    // gives 1. Without draw buffers the limit is not asked for.
    caps.maxMRTs =
        gles.hasDrawBuffers ? std::clamp(functions.GetLimit(GL_MAX_COLOR_ATTACHMENTS), int32_t(1), int32_t(8)) : 1;
    caps.npotRenderTextureSupport = caps.npotSupport;
    caps.isES2 = level == 1;
    caps.isDesktopGLAgain = desktop;
    gles.allowsPrecisionWorkaround =
        InLevels(level, 1, 4) ||
        ((InLevels(level, 9, 13) || ext.UnlessClamped({"GL_ARB_ES2_compatibility"})) && !gles.isIntel);
    gles.hasSRGBWriteControl =
        desktop || ext.UnlessClamped({"GL_EXT_sRGB_write_control", "GL_ARB_framebuffer_sRGB"});
    gles.drawFramebufferTarget =
        gles.hasMultisampleResolveBlit && gles.isVivante ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    gles.hasES2Compatibility =
        InLevels(level, 9, 13) || InLevels(level, 1, 4) || ext.UnlessClamped({"GL_ARB_ES2_compatibility"});
    caps.maxRenderTextureSize = functions.GetLimit(GL_MAX_RENDERBUFFER_SIZE);
    caps.hasShadowMaps = caps.hasShadowSamplers = level == 1 ? ext.Has("GL_EXT_shadow_samplers") : true;
    gles.hasMapBuffer = desktop || ext.UnlessClamped({"GL_OES_mapbuffer", "GL_ARB_vertex_buffer_object"});
    gles.hasMapBufferRange =
        desktop || es3 || ext.UnlessClamped({"GL_EXT_map_buffer_range", "GL_ARB_map_buffer_range"});
    gles.hasCopyBuffer = desktop || es3 || ext.UnlessClamped({"GL_ARB_copy_buffer"});
    caps.hasHalfVertexFormat = desktop || es3 || ext.UnlessClamped({"GL_OES_vertex_half_float"});
    gles.isDesktopOrES31 = desktop || InLevels(level, 3, 4);
    gles.hasIndirectParameters = ext.UnlessClamped({"GL_ARB_indirect_parameters"});
    gles.hasQueryBufferObject =
        InLevels(level, 12, 13) || ext.UnlessClamped({"GL_ARB_query_buffer_object", "GL_AMD_query_buffer_object"});
    gles.hasClearBufferObject = InLevels(level, 12, 13) || ext.UnlessClamped({"GL_ARB_clear_buffer_object"});
    gles.acceptsES2Programs = 0;
    gles.acceptsES3Programs = desktop && ext.Has("GL_ARB_ES3_compatibility");
    gles.acceptsES31Programs = desktop && ext.Has("GL_ARB_ES3_1_compatibility");
    gles.hasHighpFragment = 1;
    // High precision in fragment shaders is optional in OpenGL ES 2.0, so level 1 has to ask.
    if (level == 1)
    {
        GLint range[2] = {0, 0};
        GLint precision = 0;
        if (functions.glGetShaderPrecisionFormat != nullptr)
            functions.glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, range, &precision);
        // GL reports zeros for range and precision when the format is not supported. The same
        // zeros remain if the entry point is null, which also counts as no support.
        gles.hasHighpFragment = range[0] != 0 || range[1] != 0 || precision != 0;
    }
    caps.isOpenGLES = InLevels(level, 1, 4);
    gles.hasShaderTextureLod = level == 1 ? ext.Has("GL_EXT_shader_texture_lod") : true;
    gles.isDesktopOrES3 = desktop || es3;
    gles.vivanteFlag = gles.isVivante;
    gles.hasTextureMaxLevel = level == 1 ? ext.Has("GL_APPLE_texture_max_level") : true;
    // At most one name is added, and level 5 gets none, so readers must go by the count.
    gles.shaderApiNameCount = 0;
    if (desktop)
        gles.shaderApiNames[gles.shaderApiNameCount++] = "glcore ";
    else if (level == 1)
        gles.shaderApiNames[gles.shaderApiNameCount++] = "gles ";
    else if (es3)
        gles.shaderApiNames[gles.shaderApiNameCount++] = "gles3 ";
    gles.useProgramCache = 0;
    // Desktop levels have geometry shaders built in. Elsewhere an extension is required, and a
    // clamped run accepts it on level 4 only.
    gles.hasGeometryShaders =
        desktop || ((!clamped || level == 4) &&
                    ext.HasAny({"GL_ARB_geometry_shader4", "GL_OES_geometry_shader", "GL_EXT_geometry_shader"}));
    gles.isDesktopOrES3Again = desktop || es3;
    gles.hasTessellation =
        InLevels(level, 8, 13) ||
        ((!clamped || level == 4) &&
         ext.HasAny({"GL_ARB_tessellation_shader", "GL_OES_tessellation_shader", "GL_EXT_tessellation_shader"}));
    if (level == 1)
        gles.maxTransformFeedbackBuffers = 0;
    else if (InLevels(level, 8, 13) || (InLevels(level, 6, 7) && !clamped && ext.Has("GL_ARB_transform_feedback3")))
        gles.maxTransformFeedbackBuffers = ClampedLimit(functions, GL_MAX_TRANSFORM_FEEDBACK_BUFFERS, 4);
    else
        gles.maxTransformFeedbackBuffers = desktop || es3 ? 1 : 0;
    caps.hasTransformFeedback = gles.maxTransformFeedbackBuffers > 0;
    // OpenGL ES 2.0 states this limit in vectors of four components: 128 vectors become 512, the
    // unit used on the other levels.
    gles.maxVertexUniformComponents = level == 1 ? 4 * functions.GetLimit(GL_MAX_VERTEX_UNIFORM_VECTORS)
                                                 : functions.GetLimit(GL_MAX_VERTEX_UNIFORM_COMPONENTS);
    gles.hasBufferStorage =
        InLevels(level, 12, 13) || ext.UnlessClamped({"GL_ARB_buffer_storage", "GL_EXT_buffer_storage"});
    gles.hasUniformBuffers = desktop || es3 || ext.UnlessClamped({"GL_ARB_uniform_buffer_object"});
    // These limits exist in GL only together with uniform buffers, so without them neither is
    // queried and both keep their earlier values.
    if (gles.hasUniformBuffers)
    {
        gles.maxUniformBufferBindings = ClampedLimit(functions, GL_MAX_UNIFORM_BUFFER_BINDINGS, 64);
        gles.maxUniformBlockSize = functions.GetLimit(GL_MAX_UNIFORM_BLOCK_SIZE);
    }
    // Support and use are kept apart: on Adreno the capability and its limits are still recorded,
    // but uniform buffers are not used.
    gles.useUniformBuffers = gles.hasUniformBuffers && !gles.isAdreno;
    // Capped at the function table's own constant, so a driver with more attributes cannot push
    // the count past it.
    gles.maxVertexAttribs = ClampedLimit(functions, GL_MAX_VERTEX_ATTRIBS, FunctionTableGLES::kMaxVertexAttribs);
    gles.maliFlag = gles.isMali;
    caps.hasBlendColorFactors = caps.hasSeparateAlphaBlend = caps.hasBlendSubtract = 1;
    caps.hasBlendMinMax = level == 1 ? ext.Has("GL_EXT_blend_minmax") : true;
    caps.hasAdvancedBlend = (!clamped || level == 4) &&
                            ext.HasAny({"GL_KHR_blend_equation_advanced", "GL_NV_blend_equation_advanced"});
    caps.hasAdvancedBlendCoherent = ext.UnlessClamped(
        {"GL_KHR_blend_equation_advanced_coherent", "GL_NV_blend_equation_advanced_coherent"});
    gles.hasPolygonMode = desktop;
    caps.hasTimerQuery = InLevels(level, 7, 13) ||
                         ext.UnlessClamped({"GL_ARB_timer_query", "GL_NV_timer_query", "GL_EXT_disjoint_timer_query",
                                            "GL_INTEL_timer_query"});
    gles.hasDisjointTimerQuery = ext.UnlessClamped({"GL_EXT_disjoint_timer_query"});
    caps.hasS3TC = HasS3TC(functions, clamped);

    // What the rest of the GL layer reads beside the record above.
    gles.hasClearDepthf = !desktop || gles.hasES2Compatibility;
    gles.hasSeamlessCubeMapSwitch = desktop;
    gles.hasVertexArrayObject = desktop || es3 || ext.UnlessClamped({"GL_OES_vertex_array_object"});

    // 9. The log.
    PrintConsole("Renderer: %s\n", caps.rendererString.c_str());
    PrintConsole("Vendor:   %s\n", caps.vendorString.c_str());
    PrintConsole("Version:  %s\n", caps.versionString.c_str());
    PrintConsole("GLES:     %d\n", gles.glesMajorFromString);
    const std::string extensions = functions.GetExtensionString();
    if (extensions.empty())
        PrintConsole("glGetString(GL_EXTENSIONS) - failure\n");
    else
        PrintConsole("%s\n", extensions.c_str());

    // 10. and 11. Formats.
    DetectTextureFormats(caps, ext, functions, level, clamped);
    DetectRandomWriteFormats(caps, desktop);
}

// Asks the driver directly: it attaches a 16x16 texture of the format to a framebuffer and checks
// whether GL calls it complete. It needs a current context, and the texture and framebuffer
// bindings it replaces are not put back.
bool TestRenderTextureFormat(FunctionTableGLES& functions, int32_t renderTextureFormat)
{
    const GLFormatDesc& desc = functions.GetEnumTables().GetRenderFormatDesc(renderTextureFormat, false);
    // An internal format of 0 marks a format without a GL counterpart, so nothing is created for
    // it.
    if (desc.internalFormat == 0)
        return false;
    // OpenGL ES 2.0 takes the pixel format as the internal format.
    const GLint internalFormat = static_cast<GLint>(functions.GetLevel() == 1 ? desc.format : desc.internalFormat);
    GLuint texture = 0, framebuffer = 0;
    functions.glGenTextures(1, &texture);
    functions.glBindTexture(GL_TEXTURE_2D, texture);
    functions.glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, 16, 16, 0, desc.format, desc.type, nullptr);
    functions.glGenFramebuffers(1, &framebuffer);
    functions.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    functions.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // The status has to be read before the deletes, which drop both objects from their bindings.
    const bool complete = functions.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    functions.glDeleteFramebuffers(1, &framebuffer);
    functions.glDeleteTextures(1, &texture);
    return complete;
}

// Run it after DetectCapsGLES: the level, the clamped flag and the depth and shadow entries all
// come from the record filled there.
void DetectRenderTextureFormatsGLES(FunctionTableGLES& functions, GraphicsCaps& caps)
{
    const int32_t level = caps.gles.level;
    const bool desktop = IsDesktopLevel(level);
    const bool clamped = caps.gles.isClamped != 0;
    const ExtensionRules ext(functions, clamped);
    // Uses HasAny, so a clamped run accepts these extensions as well. They only permit the probe;
    // the driver's answer decides the entry.
    const bool floatRT =
        desktop || ext.HasAny({"GL_EXT_color_buffer_float", "GL_ARB_texture_float", "WEBGL_color_buffer_float"});
    const bool halfRT = desktop || ext.HasAny({"GL_EXT_color_buffer_half_float", "GL_ARB_texture_float"});
    const bool packed10 = level == 1 ? ext.Has("GL_EXT_texture_type_2_10_10_10_REV") : true;
    const bool rg = HasRGTextures(functions, level, clamped);
    auto test = [&functions](int32_t format) -> uint8_t { return TestRenderTextureFormat(functions, format); };

    uint8_t* supported = caps.supportsRenderTextureFormat;
    supported[0] = 1;
    supported[1] = caps.hasDepthTextures;
    supported[3] = caps.hasShadowMaps;
    supported[4] = test(4);
    supported[5] = test(5);
    supported[6] = test(6);
    supported[16] = rg;
    supported[10] = 0;
    // Probes run only where the needed extensions are present. Two-channel and one-channel formats
    // need rg as well as the float or half-float permission; four-channel ones such as 11 and 2 do
    // not.
    supported[14] = rg && floatRT ? test(14) : 0;
    supported[12] = rg && floatRT ? test(12) : 0;
    supported[11] = floatRT ? test(11) : 0;
    supported[15] = rg && halfRT ? test(15) : 0;
    supported[13] = rg && halfRT ? test(13) : 0;
    supported[2] = halfRT ? test(2) : 0;
    supported[8] = packed10 ? test(8) : 0;
    // Level 1 never probes these three; on the other levels the framebuffer test alone decides.
    for (int32_t format : {17, 18, 19})
        supported[format] = level == 1 ? 0 : test(format);
}
