# Coverage-guided fuzzing of the readers of outside data (see docs/DEVELOPING.md).
#
# Every reader has one fuzz entry in its area's Tests/Fuzz folder: <Name>FuzzInitialize()
# makes what the reader needs once per process, <Name>FuzzOneInput(data, size) feeds it
# one input. talvo_fuzz_target turns the entry into
#   - with TALVO_FUZZ (the fuzz preset, clang + libFuzzer): the fuzzer <Name>Fuzzer;
#   - otherwise: <Name>FuzzReplay, a CTest test that runs the checked-in seed corpus
#     (Tests/Fuzz/Corpus/<Name>) and reproducers (Tests/Fuzz/Reproducers/<Name>) through
#     the same entry under an allocation ceiling, so a forged size fails instead of
#     passing on lazily committed memory.

option(TALVO_FUZZ "Build the libFuzzer programs of the fuzz entries (clang only)" OFF)

# The largest single allocation an input may cause, in MiB; scripts/fuzz.sh gives the
# fuzzers the same limit.
set(TALVO_FUZZ_MAX_ALLOCATION_MB 512)

if(TALVO_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "TALVO_FUZZ needs clang with libFuzzer (cmake --preset fuzz)")
    endif()
    if(TALVO_SANITIZE OR TALVO_TSAN)
        message(FATAL_ERROR "TALVO_FUZZ brings its own sanitizers")
    endif()
    # Every library gets the coverage the fuzzer steers by; only the fuzzers link its main.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# The replay programs' main, compiled once: it was a tenth of every replay program's compile
# (std::filesystem under the sanitizers), and there are dozens of them.
if(NOT TALVO_FUZZ AND TALVO_BUILD_TESTS)
    add_library(TalvoFuzzReplayMain STATIC "${PROJECT_SOURCE_DIR}/Tests/Fuzz/ReplayMain.cpp")
    target_include_directories(TalvoFuzzReplayMain PRIVATE "${PROJECT_SOURCE_DIR}")
    talvo_warnings(TalvoFuzzReplayMain)
endif()

# talvo_fuzz_target(NAME <name> HEADER <entry header> SOURCES ... DEPS ... [LABEL <label>]
#                   [FUZZ_DIR <folder of Corpus/ and Reproducers/, default Tests/Fuzz>])
function(talvo_fuzz_target)
    cmake_parse_arguments(ARG "" "NAME;HEADER;LABEL;FUZZ_DIR" "SOURCES;DEPS" ${ARGN})
    if(NOT ARG_FUZZ_DIR)
        set(ARG_FUZZ_DIR Tests/Fuzz)
    endif()
    set(glue "${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}FuzzGlue.cpp")
    file(CONFIGURE OUTPUT "${glue}" CONTENT [[
#include "@ARG_HEADER@"
#include "Tests/Fuzz/FuzzEntry.h"

void TalvoFuzzInitialize()
{
    @ARG_NAME@FuzzInitialize();
}

int TalvoFuzzOneInput(const uint8_t* data, size_t size)
{
    return @ARG_NAME@FuzzOneInput(data, size);
}
]] @ONLY)
    set(corpus "${CMAKE_CURRENT_SOURCE_DIR}/${ARG_FUZZ_DIR}/Corpus/${ARG_NAME}")
    set(reproducers "${CMAKE_CURRENT_SOURCE_DIR}/${ARG_FUZZ_DIR}/Reproducers/${ARG_NAME}")
    if(TALVO_FUZZ)
        set(program ${ARG_NAME}Fuzzer)
        add_executable(${program} ${ARG_SOURCES} "${glue}" "${PROJECT_SOURCE_DIR}/Tests/Fuzz/LibFuzzerMain.cpp")
        target_link_options(${program} PRIVATE -fsanitize=fuzzer)
    elseif(TALVO_BUILD_TESTS)
        set(program ${ARG_NAME}FuzzReplay)
        add_executable(${program} ${ARG_SOURCES} "${glue}")
        target_link_libraries(${program} PRIVATE TalvoFuzzReplayMain)
        add_test(NAME ${program} COMMAND ${program} "${corpus}" "${reproducers}")
        if(NOT ARG_LABEL)
            set(ARG_LABEL FuzzReplay)
        endif()
        # The test script's sanitizer options, and the allocation ceiling.
        set(asan_options "detect_leaks=1:abort_on_error=1:strict_string_checks=1")
        string(APPEND asan_options ":allocator_may_return_null=0:max_allocation_size_mb=${TALVO_FUZZ_MAX_ALLOCATION_MB}")
        set_tests_properties(${program} PROPERTIES
            LABELS "${ARG_LABEL};FuzzReplay"
            TIMEOUT 300
            ENVIRONMENT "ASAN_OPTIONS=${asan_options}")
    else()
        return()
    endif()
    target_include_directories(${program} PRIVATE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${program} PRIVATE ${ARG_DEPS})
    talvo_warnings(${program})
endfunction()
