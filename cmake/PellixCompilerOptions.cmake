# Options every Pellix target compiles with, and the helpers that declare components and tests.

find_program(PELLIX_CCACHE ccache)
if(PELLIX_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER "${PELLIX_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${PELLIX_CCACHE}")
endif()

add_library(pellix_options INTERFACE)
target_compile_options(pellix_options INTERFACE
    -Wall -Wextra -Wpedantic
    # Preview and export must compute the same motion: no fused multiply-add contraction.
    -ffp-contract=off
    $<$<BOOL:${PELLIX_WERROR}>:-Werror>)
if(PELLIX_SANITIZE)
    target_compile_options(pellix_options INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
        # Instrumented template-heavy code compiles several times faster at -O1 and is checked as well.
        -O1
        # The sanitizers' instrumentation makes g++ 12 report std::variant moves as uninitialised
        # reads; the normal build keeps the warning.
        -Wno-maybe-uninitialized)
    target_link_options(pellix_options INTERFACE -fsanitize=address,undefined)
endif()

# pellix_component(<target> SOURCES ... [DEPENDS ...] [PRIVATE_DEPENDS ...])
# A component library: public headers in include/, sources in src/.
function(pellix_component target)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target}
        PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
        PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC pellix_options ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
endfunction()

# pellix_test(<target> SOURCES ... DEPENDS ...)
# A GoogleTest suite registered with CTest, one CTest test per test case.
function(pellix_test target)
    if(NOT PELLIX_BUILD_TESTS)
        return()
    endif()
    # LOCKS names the shared test servers a suite changes or records from (see scripts/lib/test_services.sh).
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;LOCKS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    # Test helpers shared by several suites live at the top of tests/.
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(${target} PRIVATE pellix_options ${ARG_DEPENDS} GTest::gtest GTest::gmock GTest::gtest_main)
    set(properties)
    if(ARG_LOCKS)
        set(properties PROPERTIES RESOURCE_LOCK "${ARG_LOCKS}")
    endif()
    gtest_discover_tests(${target}
        TEST_PREFIX "${target}."
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
        DISCOVERY_TIMEOUT 60
        ${properties})
endfunction()
