# Helpers shared by every area.

# Warnings for our own code. Dependencies come in through imported targets or
# /usr/include, which the compiler treats as system headers, so -Werror never
# trips on their code.
function(talvo_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
    if(TALVO_UNITY)
        # A jumbo batch includes the .cpp files, and g++ then takes a test fixture in
        # an anonymous namespace for one declared in a header.
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # Once it optimises, g++ 12 takes the inlined copies of std::string's operator+ of a
        # literal and a temporary string ("a" + std::to_string(n)) for overlapping ones, in
        # the library's code, wherever our code concatenates so; it says nothing of ours.
        target_compile_options(${target} PRIVATE -Wno-restrict)
    endif()
    if(TALVO_STACK_USAGE_LIMIT)
        # No function of ours keeps more than this on its stack: the smallest engine thread
        # stack is several times larger (docs/DEVELOPING.md, "Thread stacks").
        target_compile_options(${target} PRIVATE -Wstack-usage=${TALVO_STACK_USAGE_LIMIT})
    endif()
    if(TALVO_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# talvo_library(NAME <target> SOURCES ... [DEPS ...] [PUBLIC_DEPS ...] [OBJECT])
# A static library of our own code with the project root on its include path, so
# headers are included as "Runtime/Core/Threads/Mutex.h".
function(talvo_library)
    cmake_parse_arguments(ARG "OBJECT" "NAME" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
    if(ARG_OBJECT)
        add_library(${ARG_NAME} OBJECT ${ARG_SOURCES})
    else()
        add_library(${ARG_NAME} STATIC ${ARG_SOURCES})
    endif()
    target_include_directories(${ARG_NAME} PUBLIC "${PROJECT_SOURCE_DIR}")
    if(ARG_PUBLIC_DEPS)
        target_link_libraries(${ARG_NAME} PUBLIC ${ARG_PUBLIC_DEPS})
    endif()
    if(ARG_DEPS)
        target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS})
    endif()
    talvo_warnings(${ARG_NAME})
endfunction()

# talvo_unity_skip(<file> ...)
# Sources that cannot share a jumbo batch, each with its reason beside the call (test
# files that declare stand-ins named like engine classes, for instance).
function(talvo_unity_skip)
    set_source_files_properties(${ARGN} DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# talvo_tests(NAME <target> LABEL <label> SOURCES ... [DEPS ...] [UNITY_SKIP ...]
#             [SHARDS <count>] [COST <seconds>] [ALONE <Suite.Case> ... REASON <why>])
# One GoogleTest executable per area; every test carries the area's label so that
# `ctest -L Core` runs one area. UNITY_SKIP names sources compiled on their own.
#
# CTest runs the program once (or once per shard: SHARDS splits its cases into that many
# processes through GoogleTest's sharding), not once per case: starting a sanitized
# program costs more than most cases. The output names each failing case (--gtest_brief
# prints the failures and the list of failed cases). Cases share the process, so a case
# leaves nothing behind that the next one sees (handlers, hooks, current folder, files).
# ALONE names cases that need a process of their own (a death test whose child needs a
# process no earlier case touched, for instance), with the REASON; each gets its own CTest
# entry, <target>.<Suite.Case>, and the program's entry skips them. COST is about how long
# the whole program runs: CTest starts the costliest entries first, which keeps a long
# program from being the last one running on a fresh clone (it has no timings of its own).
function(talvo_tests)
    cmake_parse_arguments(ARG "" "NAME;LABEL;SHARDS;COST;REASON" "SOURCES;DEPS;UNITY_SKIP;ALONE" ${ARGN})
    if(NOT TALVO_BUILD_TESTS)
        return()
    endif()
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    if(ARG_UNITY_SKIP)
        talvo_unity_skip(${ARG_UNITY_SKIP})
    endif()
    target_include_directories(${ARG_NAME} PRIVATE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
    talvo_warnings(${ARG_NAME})
    if(TALVO_TEST_CODE_FLAGS)
        separate_arguments(test_code_flags UNIX_COMMAND "${TALVO_TEST_CODE_FLAGS}")
        target_compile_options(${ARG_NAME} PRIVATE ${test_code_flags})
    endif()
    if(ARG_ALONE AND NOT ARG_REASON)
        message(FATAL_ERROR "talvo_tests(${ARG_NAME}): ALONE needs the REASON")
    endif()
    # Every program runs in CI's ThreadSanitizer step unless scripts/tsan-left-out.txt names
    # it with its reason: a new program is in the step without being listed anywhere.
    talvo_tsan_left_out_reason(${ARG_NAME} left_out)
    set(labels "${ARG_LABEL}")
    if(NOT left_out)
        list(APPEND labels ThreadSanitizer)
        set_property(GLOBAL APPEND PROPERTY TALVO_TSAN_PROGRAMS ${ARG_NAME})
    endif()
    talvo_add_test_program(${ARG_NAME} "${labels}" "${ARG_SHARDS}" "${ARG_ALONE}" "${ARG_COST}")
    set_property(GLOBAL APPEND PROPERTY TALVO_TEST_PROGRAMS_${ARG_LABEL} ${ARG_NAME})
    set_property(GLOBAL APPEND PROPERTY TALVO_TEST_PROGRAMS ${ARG_NAME})
endfunction()

# The programs CI's ThreadSanitizer step leaves out: scripts/tsan-left-out.txt, one
# "<program>: <reason>" a line (a fuzz replay entry is named as CTest names it) ('#' starts a comment). Read once; a line without its reason
# stops the configure, and so does a name that no talvo_tests declares
# (talvo_tsan_check_left_out, once every area is added), so the list cannot go stale.
function(talvo_tsan_load_left_out)
    get_property(loaded GLOBAL PROPERTY TALVO_TSAN_LEFT_OUT_LOADED)
    if(loaded)
        return()
    endif()
    set_property(GLOBAL PROPERTY TALVO_TSAN_LEFT_OUT_LOADED ON)
    set(file "${PROJECT_SOURCE_DIR}/scripts/tsan-left-out.txt")
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
    file(STRINGS "${file}" lines)
    foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        if(line STREQUAL "" OR line MATCHES "^#")
            continue()
        endif()
        if(NOT line MATCHES "^([A-Za-z0-9_]+):[ \t]*(.*[^ \t])$")
            message(FATAL_ERROR "scripts/tsan-left-out.txt: \"${line}\" is not \"<program>: <reason>\"")
        endif()
        set_property(GLOBAL APPEND PROPERTY TALVO_TSAN_LEFT_OUT_NAMES "${CMAKE_MATCH_1}")
        set_property(GLOBAL PROPERTY TALVO_TSAN_LEFT_OUT_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    endforeach()
endfunction()

# A program left out as starting no thread ("<program>: starts no thread") runs in the
# sanitizer builds with Tools/ThreadStacks' guard loaded, which stops it at its first new
# thread (behind the gcc ASan runtime, which must come first and hands thread creation on).
function(talvo_thread_start_guard program entries)
    if(NOT TALVO_SANITIZE)
        return()
    endif()
    talvo_tsan_left_out_reason(${program} reason)
    if(NOT reason STREQUAL "starts no thread")
        return()
    endif()
    set(preload "$<TARGET_FILE:talvo-thread-start-guard>")
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
            OUTPUT_VARIABLE runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
        set(preload "${runtime} ${preload}")
    endif()
    set_property(TEST ${entries} APPEND PROPERTY ENVIRONMENT_MODIFICATION
        "LD_PRELOAD=set:${preload}" "TALVO_THREAD_START_GUARD=set:${program}")
    if(TARGET ${program})
        add_dependencies(${program} talvo-thread-start-guard)
    endif()
endfunction()

function(talvo_tsan_left_out_reason program out)
    talvo_tsan_load_left_out()
    get_property(reason GLOBAL PROPERTY TALVO_TSAN_LEFT_OUT_${program})
    set(${out} "${reason}" PARENT_SCOPE)
endfunction()

# What the ThreadSanitizer step of scripts/test.sh builds: the player, the data builder and
# every test program the list above does not name; it runs their entries (label
# ThreadSanitizer).
function(talvo_tsan_check_left_out)
    if(NOT TALVO_BUILD_TESTS)
        return()
    endif()
    talvo_tsan_load_left_out()
    get_property(names GLOBAL PROPERTY TALVO_TSAN_LEFT_OUT_NAMES)
    get_property(programs GLOBAL PROPERTY TALVO_TEST_PROGRAMS)
    # A few programs exist only in the gcc builds (ArchiveFuzzTests); every build that runs
    # the step is a gcc one, so that is where a stale name stops the configure.
    foreach(name IN LISTS names)
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT name IN_LIST programs)
            message(FATAL_ERROR "scripts/tsan-left-out.txt names ${name}, which is no test program or fuzz replay")
        endif()
    endforeach()
    get_property(checked GLOBAL PROPERTY TALVO_TSAN_PROGRAMS)
    get_property(replays GLOBAL PROPERTY TALVO_TSAN_FUZZ_REPLAY)
    if(replays)
        list(APPEND checked TalvoFuzzReplay)
    endif()
    add_custom_target(talvo-tsan-step)
    add_dependencies(talvo-tsan-step talvo-player talvo-databuilder ${checked})
endfunction()

# The CTest entries of a GoogleTest program (see talvo_tests).
function(talvo_add_test_program program label shards alone cost)
    set(options --gtest_brief=1)
    set(entries "")
    foreach(case IN LISTS alone)
        add_test(NAME ${program}.${case} COMMAND ${program} ${options} "--gtest_filter=${case}")
        list(APPEND entries ${program}.${case})
    endforeach()
    set(filter "")
    if(alone)
        list(JOIN alone ":" excluded)
        set(filter "--gtest_filter=-${excluded}")
    endif()
    if(shards AND shards GREATER 1)
        math(EXPR last "${shards} - 1")
        foreach(index RANGE ${last})
            add_test(NAME ${program}.shard${index} COMMAND ${program} ${options} ${filter})
            set_tests_properties(${program}.shard${index} PROPERTIES
                ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
            list(APPEND entries ${program}.shard${index})
        endforeach()
    else()
        add_test(NAME ${program} COMMAND ${program} ${options} ${filter})
        list(APPEND entries ${program})
    endif()
    set_tests_properties(${entries} PROPERTIES LABELS "${label}" TIMEOUT 1500)
    # The user's folder settings never reach a test: what a player started in it keeps
    # (preferences, saved work, caches) goes under the HOME the test gives it.
    # The leak checker of the sanitizer builds (in the test and in every player it starts)
    # leaves out only the libraries' own leaks, each named with its reason in that file, and
    # says nothing of them: a player's standard error stays what the player wrote. It finds a
    # library's thread-local blocks through the heap, not by watching __tls_get_addr: this
    # toolchain's watcher guesses a block's bounds from a header glibc no longer writes, and
    # when a block lands 16 bytes into a page (how the heap lies depends on the number of job
    # workers, so on the cores) it reads the allocator's own header as bounds and the checker
    # crashes at exit ("Tracer caught signal 11").
    set_tests_properties(${entries} PROPERTIES ENVIRONMENT_MODIFICATION
        "XDG_CONFIG_HOME=unset:;XDG_DATA_HOME=unset:;XDG_CACHE_HOME=unset:;LSAN_OPTIONS=set:suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan-suppressions.txt:print_suppressions=0:intercept_tls_get_addr=0")
    talvo_thread_start_guard(${program} "${entries}")
    if(cost)
        list(LENGTH entries count)
        math(EXPR each "${cost} / ${count} + 1")
        set_tests_properties(${entries} PROPERTIES COST ${each})
    endif()
endfunction()

# talvo_bench(NAME <target> SOURCES ... [DEPS ...])
# A benchmark program over the shared entry that starts the engine (Bench/BenchMain.h).
function(talvo_bench)
    cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    target_include_directories(${ARG_NAME} PRIVATE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} TalvoBenchMain benchmark::benchmark)
    talvo_warnings(${ARG_NAME})
endfunction()
