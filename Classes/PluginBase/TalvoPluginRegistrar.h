#pragma once

/* What a native plug-in library given to talvo-player with --plugin sees of the player.
 * The library exports
 *
 *     uint32_t TalvoPluginLoad(const TalvoPluginRegistrar* registrar);
 *
 * which the player calls once, before the application starts. Through the registrar the
 * plug-in may add a plugin record (device, render and audio-effect functions), take the
 * plug-in interface registry, and offer a render delegate. It answers the registrar version
 * it was built for: with another one, nothing it registered is kept. Plain C, so that a
 * plug-in can be written in any language with a C interface. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TALVO_PLUGIN_REGISTRAR_VERSION 1u

typedef void (*TalvoPluginDeviceEventFunction)(int32_t rendererKind, int32_t eventType);
typedef void (*TalvoPluginRenderEventFunction)(int32_t eventId);
/* Points *definitions at the plug-in's effect definitions and answers their count. */
typedef int32_t (*TalvoPluginAudioEffectFunction)(void*** definitions);

/* The settings the main display's surface is about to be rebuilt with; a delegate may
 * change them (a lower renderWidth renders below the display's size). */
typedef struct TalvoPluginSurfaceParams
{
    int32_t sampleCount;
    int32_t renderWidth;
    int32_t renderHeight;
    int32_t srgb;
    int32_t disableDepthAndStencil;
    int32_t useTextureCache;
} TalvoPluginSurfaceParams;

/* The main display when graphics are ready: the shell's surface record (opaque) and the
 * display's size in pixels. */
typedef struct TalvoPluginDisplay
{
    const void* surface;
    uint32_t systemWidth;
    uint32_t systemHeight;
} TalvoPluginDisplay;

/* A render delegate: callbacks the application controller makes, each optional but the
 * first. userData comes back unchanged in every call. */
typedef struct TalvoPluginRenderDelegate
{
    uint32_t size; /* sizeof(TalvoPluginRenderDelegate) */
    void* userData;
    /* Graphics are ready. */
    void (*mainDisplayInited)(void* userData, const TalvoPluginDisplay* mainDisplay);
    void (*onBeforeMainDisplaySurfaceRecreate)(void* userData, TalvoPluginSurfaceParams* params);
    void (*onAfterMainDisplaySurfaceRecreate)(void* userData);
    /* The frame is resolved and may be read, before it is scaled to the screen and presented. */
    void (*onFrameResolved)(void* userData);
    void (*didBecomeActive)(void* userData);
    void (*willResignActive)(void* userData);
    void (*didEnterBackground)(void* userData);
    void (*willEnterForeground)(void* userData);
    void (*willTerminate)(void* userData);
} TalvoPluginRenderDelegate;

typedef struct TalvoPluginRegistrar
{
    uint32_t version; /* TALVO_PLUGIN_REGISTRAR_VERSION */
    uint32_t size;    /* sizeof(TalvoPluginRegistrar) */
    /* Adds a plugin record; any function may be null. */
    void (*addPlugin)(TalvoPluginDeviceEventFunction deviceEvent, TalvoPluginRenderEventFunction renderEvent,
                      TalvoPluginAudioEffectFunction audioEffects);
    /* The plug-in interface registry's table (its find and add functions). */
    void* (*pluginInterfaces)(void);
    /* Offers a render delegate (copied; its size field tells how much of it there is). */
    void (*offerRenderDelegate)(const TalvoPluginRenderDelegate* delegate);
    /* The main screen's size in pixels as it is now (0 x 0 before there is one); may be
     * called at any time, a surface rebuild's settings give 0 for "the screen's width". */
    void (*mainScreenPixels)(uint32_t* width, uint32_t* height);
} TalvoPluginRegistrar;

typedef uint32_t (*TalvoPluginLoadFunction)(const TalvoPluginRegistrar* registrar);

#ifdef __cplusplus
}
#endif
