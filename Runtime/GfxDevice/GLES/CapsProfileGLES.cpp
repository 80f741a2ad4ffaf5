/*
 * Holds a fixed device profile, made of an extension list and a table of upper limits, and answers
 * queries against it. A lookup by name yields either this profile or null, with a flag that tells
 * a deliberate null from an unrecognised name. With a profile in hand, a caller can filter
 * extension names and cap the numbers a driver reports. A profile only ever narrows: it adds no
 * extension and raises no limit. The data is constant and lives as long as the program, so the
 * returned pointers and references are never freed.
 */
#include "Runtime/GfxDevice/GLES/CapsProfileGLES.h"

#include <cstring>

#include "Runtime/GfxDevice/GLES/GLESHeaders.h"

namespace
{
// What such a device reports in its ES 3 context, and in its ES 2 context for the
// extensions that ES 3.0 made core.
const char* const kIOSES3Extensions[] = {
    "GL_APPLE_clip_distance",
    "GL_APPLE_color_buffer_packed_float",
    "GL_APPLE_copy_texture_levels",
    "GL_APPLE_framebuffer_multisample",
    "GL_APPLE_rgb_422",
    "GL_APPLE_sync",
    "GL_APPLE_texture_format_BGRA8888",
    "GL_APPLE_texture_max_level",
    "GL_EXT_blend_minmax",
    "GL_EXT_color_buffer_half_float",
    "GL_EXT_debug_label",
    "GL_EXT_debug_marker",
    "GL_EXT_discard_framebuffer",
    "GL_EXT_draw_instanced",
    "GL_EXT_instanced_arrays",
    "GL_EXT_map_buffer_range",
    "GL_EXT_occlusion_query_boolean",
    "GL_EXT_pvrtc_sRGB",
    "GL_EXT_read_format_bgra",
    "GL_EXT_separate_shader_objects",
    "GL_EXT_shader_framebuffer_fetch",
    "GL_EXT_shader_texture_lod",
    "GL_EXT_shadow_samplers",
    "GL_EXT_sRGB",
    "GL_EXT_texture_filter_anisotropic",
    "GL_EXT_texture_rg",
    "GL_EXT_texture_storage",
    "GL_IMG_read_format",
    "GL_IMG_texture_compression_pvrtc",
    "GL_OES_depth24",
    "GL_OES_depth_texture",
    "GL_OES_element_index_uint",
    "GL_OES_fbo_render_mipmap",
    "GL_OES_mapbuffer",
    "GL_OES_packed_depth_stencil",
    "GL_OES_rgb8_rgba8",
    "GL_OES_standard_derivatives",
    "GL_OES_texture_float",
    "GL_OES_texture_half_float",
    "GL_OES_texture_half_float_linear",
    "GL_OES_vertex_array_object",
};

// Each row is a ceiling, not a replacement value. Lookup is by exact pname, so the two
// sample-count enums need a row each. Uniform components and vectors describe the same space, 512
// x 4 = 2048, and should change together.
const CapsLimitGLES kIOSES3Limits[] = {
    {GL_MAJOR_VERSION, 3},
    {GL_MINOR_VERSION, 0},
    {GL_MAX_TEXTURE_SIZE, 4096},
    {GL_MAX_CUBE_MAP_TEXTURE_SIZE, 4096},
    {GL_MAX_RENDERBUFFER_SIZE, 4096},
    {GL_MAX_SAMPLES, 4},
    {GL_MAX_SAMPLES_IMG, 4},
    {GL_MAX_VERTEX_ATTRIBS, 16},
    {GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, 32},
    {GL_MAX_TEXTURE_IMAGE_UNITS, 16},
    {GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, 16},
    {GL_MAX_COLOR_ATTACHMENTS, 4},
    {GL_MAX_DRAW_BUFFERS, 4},
    {GL_MAX_UNIFORM_BUFFER_BINDINGS, 24},
    {GL_MAX_UNIFORM_BLOCK_SIZE, 16384},
    {GL_MAX_VERTEX_UNIFORM_COMPONENTS, 2048},
    {GL_MAX_VERTEX_UNIFORM_VECTORS, 512},
    {GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_ATTRIBS, 4},
    {GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, 16},
};

const CapsProfileGLES kIOSES3Profile = {
    "ios-es3",
    kIOSES3Extensions,
    sizeof(kIOSES3Extensions) / sizeof(kIOSES3Extensions[0]),
    kIOSES3Limits,
    sizeof(kIOSES3Limits) / sizeof(kIOSES3Limits[0]),
};
} // namespace

// Compares whole names, case included, so a prefix or a differently cased name is refused, as is
// null.
bool CapsProfileGLES::AllowsExtension(const char* extension) const
{
    if (extension == nullptr)
        return false;
    for (size_t i = 0; i < extensionCount; ++i)
    {
        if (std::strcmp(extensions[i], extension) == 0)
            return true;
    }
    return false;
}

// With a maximum of 4096, a driver value of 8192 becomes 4096 while 2048 stays 2048. The first
// matching row decides.
int32_t CapsProfileGLES::ClampLimit(uint32_t pname, int32_t driverValue) const
{
    for (size_t i = 0; i < limitCount; ++i)
    {
        if (limits[i].pname == pname)
            return driverValue < limits[i].maximum ? driverValue : limits[i].maximum;
    }
    // A pname without a row is not restricted.
    return driverValue;
}

const CapsProfileGLES& GetIOSES3CapsProfile()
{
    return kIOSES3Profile;
}

// Null means that no profile applies, so callers must read known to tell the cases apart: null,
// empty and "driver" set it to true, an unmatched name to false.
const CapsProfileGLES* FindCapsProfileGLES(const char* name, bool& known)
{
    known = true;
    if (name == nullptr || name[0] == '\0' || std::strcmp(name, "driver") == 0)
        return nullptr;
    if (std::strcmp(name, kIOSES3Profile.name) == 0)
        return &kIOSES3Profile;
    known = false;
    return nullptr;
}
