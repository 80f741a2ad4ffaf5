#pragma once

// What turns an entry of the device's list of calls (GfxDeviceCalls.inc) into code: its
// parameters (type, name pairs) as a declaration, as the names alone and as the types alone,
// and the choices its columns make. A user defines TALVO_GFX_CALL and
// TALVO_GFX_THREADABLE_CALL, includes the list, and undefines both.

// ---- Parameters: up to eleven type, name pairs --------------------------------------------

#define TALVO_GFX_CAT(a, b) TALVO_GFX_CAT_(a, b)
#define TALVO_GFX_CAT_(a, b) a##b
#define TALVO_GFX_COUNT(...)                                                                                       \
    TALVO_GFX_COUNT_(__VA_ARGS__ __VA_OPT__(, ) 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, \
                     4, 3, 2, 1, 0)
#define TALVO_GFX_COUNT_(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, \
                         a21, a22, n, ...)                                                                          \
    n

// `type name, type name, ...`
#define TALVO_GFX_DECLS(...) TALVO_GFX_CAT(TALVO_GFX_DECLS_, TALVO_GFX_COUNT(__VA_ARGS__))(__VA_ARGS__)
#define TALVO_GFX_DECLS_0()
#define TALVO_GFX_DECLS_2(t, n) t n
#define TALVO_GFX_DECLS_4(t, n, ...) t n, TALVO_GFX_DECLS_2(__VA_ARGS__)
#define TALVO_GFX_DECLS_6(t, n, ...) t n, TALVO_GFX_DECLS_4(__VA_ARGS__)
#define TALVO_GFX_DECLS_8(t, n, ...) t n, TALVO_GFX_DECLS_6(__VA_ARGS__)
#define TALVO_GFX_DECLS_10(t, n, ...) t n, TALVO_GFX_DECLS_8(__VA_ARGS__)
#define TALVO_GFX_DECLS_12(t, n, ...) t n, TALVO_GFX_DECLS_10(__VA_ARGS__)
#define TALVO_GFX_DECLS_14(t, n, ...) t n, TALVO_GFX_DECLS_12(__VA_ARGS__)
#define TALVO_GFX_DECLS_16(t, n, ...) t n, TALVO_GFX_DECLS_14(__VA_ARGS__)
#define TALVO_GFX_DECLS_18(t, n, ...) t n, TALVO_GFX_DECLS_16(__VA_ARGS__)
#define TALVO_GFX_DECLS_20(t, n, ...) t n, TALVO_GFX_DECLS_18(__VA_ARGS__)
#define TALVO_GFX_DECLS_22(t, n, ...) t n, TALVO_GFX_DECLS_20(__VA_ARGS__)

// `name, name, ...`
#define TALVO_GFX_NAMES(...) TALVO_GFX_CAT(TALVO_GFX_NAMES_, TALVO_GFX_COUNT(__VA_ARGS__))(__VA_ARGS__)
#define TALVO_GFX_NAMES_0()
#define TALVO_GFX_NAMES_2(t, n) n
#define TALVO_GFX_NAMES_4(t, n, ...) n, TALVO_GFX_NAMES_2(__VA_ARGS__)
#define TALVO_GFX_NAMES_6(t, n, ...) n, TALVO_GFX_NAMES_4(__VA_ARGS__)
#define TALVO_GFX_NAMES_8(t, n, ...) n, TALVO_GFX_NAMES_6(__VA_ARGS__)
#define TALVO_GFX_NAMES_10(t, n, ...) n, TALVO_GFX_NAMES_8(__VA_ARGS__)
#define TALVO_GFX_NAMES_12(t, n, ...) n, TALVO_GFX_NAMES_10(__VA_ARGS__)
#define TALVO_GFX_NAMES_14(t, n, ...) n, TALVO_GFX_NAMES_12(__VA_ARGS__)
#define TALVO_GFX_NAMES_16(t, n, ...) n, TALVO_GFX_NAMES_14(__VA_ARGS__)
#define TALVO_GFX_NAMES_18(t, n, ...) n, TALVO_GFX_NAMES_16(__VA_ARGS__)
#define TALVO_GFX_NAMES_20(t, n, ...) n, TALVO_GFX_NAMES_18(__VA_ARGS__)
#define TALVO_GFX_NAMES_22(t, n, ...) n, TALVO_GFX_NAMES_20(__VA_ARGS__)

// `type, type, ...`
#define TALVO_GFX_TYPES(...) TALVO_GFX_CAT(TALVO_GFX_TYPES_, TALVO_GFX_COUNT(__VA_ARGS__))(__VA_ARGS__)
#define TALVO_GFX_TYPES_0()
#define TALVO_GFX_TYPES_2(t, n) t
#define TALVO_GFX_TYPES_4(t, n, ...) t, TALVO_GFX_TYPES_2(__VA_ARGS__)
#define TALVO_GFX_TYPES_6(t, n, ...) t, TALVO_GFX_TYPES_4(__VA_ARGS__)
#define TALVO_GFX_TYPES_8(t, n, ...) t, TALVO_GFX_TYPES_6(__VA_ARGS__)
#define TALVO_GFX_TYPES_10(t, n, ...) t, TALVO_GFX_TYPES_8(__VA_ARGS__)
#define TALVO_GFX_TYPES_12(t, n, ...) t, TALVO_GFX_TYPES_10(__VA_ARGS__)
#define TALVO_GFX_TYPES_14(t, n, ...) t, TALVO_GFX_TYPES_12(__VA_ARGS__)
#define TALVO_GFX_TYPES_16(t, n, ...) t, TALVO_GFX_TYPES_14(__VA_ARGS__)
#define TALVO_GFX_TYPES_18(t, n, ...) t, TALVO_GFX_TYPES_16(__VA_ARGS__)
#define TALVO_GFX_TYPES_20(t, n, ...) t, TALVO_GFX_TYPES_18(__VA_ARGS__)
#define TALVO_GFX_TYPES_22(t, n, ...) t, TALVO_GFX_TYPES_20(__VA_ARGS__)

// The same with a leading comma, nothing for no parameters.
#define TALVO_GFX_COMMA_NAMES(...) __VA_OPT__(, TALVO_GFX_NAMES(__VA_ARGS__))
#define TALVO_GFX_COMMA_TYPES(...) __VA_OPT__(, TALVO_GFX_TYPES(__VA_ARGS__))

// ---- Columns ----------------------------------------------------------------------------------

// implementation: `= 0` for Abstract.
#define TALVO_GFX_PURE_Abstract = 0
#define TALVO_GFX_PURE_Base

// A device's override of a call: TALVO_GFX_OVERRIDE_<device>(devices, declaration) keeps the
// declaration when the devices column names the device (G, M or R).
#define TALVO_GFX_OVERRIDE(result, name, qualifier, parameters)                                                    \
    result name(TALVO_GFX_DECLS parameters) qualifier override;
// A device header declares its overrides with
//   #define TALVO_GFX_CALL TALVO_GFX_CALL_OVERRIDE_G   (and TALVO_GFX_THREADABLE_CALL likewise)
//   #include "Runtime/Graphics/GfxDeviceCalls.inc"
#define TALVO_GFX_CALL_OVERRIDE_G(result, name, qualifier, implementation, devices, client, command, parameters)    \
    TALVO_GFX_OVERRIDE_G(devices, TALVO_GFX_OVERRIDE(result, name, qualifier, parameters))
#define TALVO_GFX_CALL_OVERRIDE_M(result, name, qualifier, implementation, devices, client, command, parameters)    \
    TALVO_GFX_OVERRIDE_M(devices, TALVO_GFX_OVERRIDE(result, name, qualifier, parameters))
#define TALVO_GFX_CALL_OVERRIDE_R(result, name, qualifier, implementation, devices, client, command, parameters)    \
    TALVO_GFX_OVERRIDE_R(devices, TALVO_GFX_OVERRIDE(result, name, qualifier, parameters))
#define TALVO_GFX_THREADABLE_OVERRIDE_G(result, name, qualifier, implementation, devices, parameters)               \
    TALVO_GFX_OVERRIDE_G(devices, TALVO_GFX_OVERRIDE(result, name, qualifier, parameters))
#define TALVO_GFX_THREADABLE_OVERRIDE_M(result, name, qualifier, implementation, devices, parameters)               \
    TALVO_GFX_OVERRIDE_M(devices, TALVO_GFX_OVERRIDE(result, name, qualifier, parameters))
#define TALVO_GFX_THREADABLE_OVERRIDE_R(result, name, qualifier, implementation, devices, parameters)               \
    TALVO_GFX_OVERRIDE_R(devices, TALVO_GFX_OVERRIDE(result, name, qualifier, parameters))
#define TALVO_GFX_OVERRIDE_G(devices, declaration) TALVO_GFX_G_##devices(declaration)
#define TALVO_GFX_OVERRIDE_M(devices, declaration) TALVO_GFX_M_##devices(declaration)
#define TALVO_GFX_OVERRIDE_R(devices, declaration) TALVO_GFX_R_##devices(declaration)
#define TALVO_GFX_G_GMR(x) x
#define TALVO_GFX_G_GMx(x) x
#define TALVO_GFX_G_GxR(x) x
#define TALVO_GFX_G_Gxx(x) x
#define TALVO_GFX_G_xMR(x)
#define TALVO_GFX_G_xMx(x)
#define TALVO_GFX_G_xxR(x)
#define TALVO_GFX_G_xxx(x)
#define TALVO_GFX_M_GMR(x) x
#define TALVO_GFX_M_GMx(x) x
#define TALVO_GFX_M_GxR(x)
#define TALVO_GFX_M_Gxx(x)
#define TALVO_GFX_M_xMR(x) x
#define TALVO_GFX_M_xMx(x) x
#define TALVO_GFX_M_xxR(x)
#define TALVO_GFX_M_xxx(x)
#define TALVO_GFX_R_GMR(x) x
#define TALVO_GFX_R_GMx(x)
#define TALVO_GFX_R_GxR(x) x
#define TALVO_GFX_R_Gxx(x)
#define TALVO_GFX_R_xMR(x) x
#define TALVO_GFX_R_xMx(x)
#define TALVO_GFX_R_xxR(x) x
#define TALVO_GFX_R_xxx(x)

// client: whether the device client overrides the call, and whether it writes the body.
#define TALVO_GFX_CLIENT_OVERRIDES_Own(x) x
#define TALVO_GFX_CLIENT_OVERRIDES_Send(x) x
#define TALVO_GFX_CLIENT_OVERRIDES_SendAfterBase(x) x
#define TALVO_GFX_CLIENT_OVERRIDES_Inherit(x)

// command: TALVO_GFX_WHEN_COMMAND(X, command, name, parameters) is X(name, id, publishes,
// waits, form, parameters) for a Cmd, nothing for NoCmd.
#define TALVO_GFX_WHEN_COMMAND(X, command, name, parameters)                                                       \
    TALVO_GFX_APPLY(TALVO_GFX_COMMAND_ENTRY, X, TALVO_GFX_COMMAND_ARGS_##command, name, parameters)
#define TALVO_GFX_APPLY(macro, ...) macro(__VA_ARGS__)
#define TALVO_GFX_COMMAND_ARGS_Cmd(id, publishes, waits, form) 1, id, publishes, waits, form
#define TALVO_GFX_COMMAND_ARGS_NoCmd 0, 0, 0, 0, Items
#define TALVO_GFX_COMMAND_ENTRY(X, has, id, publishes, waits, form, name, parameters)                             \
    TALVO_GFX_COMMAND_IF_##has(X(name, id, publishes, waits, form, parameters))
#define TALVO_GFX_COMMAND_IF_1(x) x
#define TALVO_GFX_COMMAND_IF_0(x)
