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
    talvo_add_test_program(${ARG_NAME} "${ARG_LABEL}" "${ARG_SHARDS}" "${ARG_ALONE}" "${ARG_COST}")
    set_property(GLOBAL APPEND PROPERTY TALVO_TEST_PROGRAMS_${ARG_LABEL} ${ARG_NAME})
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
    # leaves out only the libraries' own leaks, each named with its reason in that file.
    set_tests_properties(${entries} PROPERTIES ENVIRONMENT_MODIFICATION
        "XDG_CONFIG_HOME=unset:;XDG_DATA_HOME=unset:;XDG_CACHE_HOME=unset:;LSAN_OPTIONS=set:suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan-suppressions.txt")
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
