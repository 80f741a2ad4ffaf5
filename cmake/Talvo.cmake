# Helpers shared by every area.

# Warnings for our own code. Dependencies come in through imported targets or
# /usr/include, which the compiler treats as system headers, so -Werror never
# trips on their code.
function(talvo_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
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

# talvo_tests(NAME <target> LABEL <label> SOURCES ... [DEPS ...])
# One GoogleTest executable per area; every test carries the area's label so that
# `ctest -L Core` runs one area.
function(talvo_tests)
    cmake_parse_arguments(ARG "" "NAME;LABEL" "SOURCES;DEPS" ${ARGN})
    if(NOT TALVO_BUILD_TESTS)
        return()
    endif()
    add_executable(${ARG_NAME} ${ARG_SOURCES})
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
