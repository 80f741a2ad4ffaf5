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

# talvo_tests(NAME <target> LABEL <label> SOURCES ... [DEPS ...] [UNITY_SKIP ...])
# One GoogleTest executable per area; every test carries the area's label so that
# `ctest -L Core` runs one area. UNITY_SKIP names sources compiled on their own.
function(talvo_tests)
    cmake_parse_arguments(ARG "" "NAME;LABEL" "SOURCES;DEPS;UNITY_SKIP" ${ARGN})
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
    gtest_discover_tests(${ARG_NAME}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT 300)
endfunction()

# talvo_bench(NAME <target> SOURCES ... [DEPS ...])
function(talvo_bench)
    cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    target_include_directories(${ARG_NAME} PRIVATE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} benchmark::benchmark)
    talvo_warnings(${ARG_NAME})
endfunction()
