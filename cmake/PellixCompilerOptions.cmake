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
    # Line tables are all the log's backtraces and the profilers need; full debug information of
    # the JSON codecs' templates cost about 40 % more compile time. A Debug build keeps it all.
    $<$<CONFIG:RelWithDebInfo>:-g1>
    $<$<BOOL:${PELLIX_WERROR}>:-Werror>)
# lld links the large test programs about four times faster than the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld PELLIX_HAVE_LLD)
if(PELLIX_HAVE_LLD)
    target_link_options(pellix_options INTERFACE -fuse-ld=lld)
endif()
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

# pellix_test_locks(<target> <lock>...)
# The tests of <target> change or record from the test servers the locks name (the X pointer, the
# audio server; see scripts/lib/test_services.sh), so each runs on a test seat of its own: CTest
# hands one out per test (RESOURCE_GROUPS, when given the seats' resource file) and the seat
# launcher, set as the target's CROSSCOMPILING_EMULATOR by pellix_test, points the test at it.
# Discovery flattens a list given as a test property, so the property is set by a script of our
# own that CTest reads after the discovered tests, over their names.
function(pellix_test_locks target)
    get_property(includes DIRECTORY PROPERTY TEST_INCLUDE_FILES)
    list(GET includes -1 discovered_include)
    string(REPLACE "_include.cmake" "_tests.cmake" discovered_tests "${discovered_include}")
    set(locks_script "${CMAKE_CURRENT_BINARY_DIR}/${target}_locks.cmake")
    file(WRITE "${locks_script}" "\
if(EXISTS [==[${discovered_tests}]==])
    file(STRINGS [==[${discovered_tests}]==] added REGEX [==[^add_test\\(]==])
    foreach(line IN LISTS added)
        if(line MATCHES [==[^add_test\\(\\[=\\[([^]]+)\\]=\\]]==])
            set_tests_properties(\"\${CMAKE_MATCH_1}\" PROPERTIES RESOURCE_GROUPS test_seats:1)
        endif()
    endforeach()
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${locks_script}")
endfunction()

# pellix_seat_test(<test> ...): a test added by add_test that needs a seat (see above); its
# command must start with PELLIX_TEST_SEAT_LAUNCHER.
set(PELLIX_TEST_SEAT_LAUNCHER "${CMAKE_CURRENT_LIST_DIR}/../testing/run-on-test-seat.sh")
function(pellix_seat_test)
    set_tests_properties(${ARGN} PROPERTIES RESOURCE_GROUPS test_seats:1)
endfunction()

# pellix_test(<target> SOURCES ... DEPENDS ... [LOCKS ...] [TIMEOUT <seconds>])
# A GoogleTest suite registered with CTest, one CTest test per test case.
function(pellix_test target)
    if(NOT PELLIX_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPENDS;LOCKS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    # Test helpers shared by several suites live at the top of tests/.
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(${target} PRIVATE pellix_options ${ARG_DEPENDS} GTest::gtest GTest::gmock GTest::gtest_main)
    # The test cases' own code does little work of its own (the code under test is a library built
    # with the build's optimisation) and is most of what the build compiles: -Og compiles it about
    # 30 % faster, which a two-core machine's build needs.
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-Og>)
    set(properties)
    if(ARG_TIMEOUT)
        set(properties PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    endif()
    if(ARG_LOCKS)
        set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR "${PELLIX_TEST_SEAT_LAUNCHER}")
    endif()
    gtest_discover_tests(${target}
        TEST_PREFIX "${target}."
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
        DISCOVERY_TIMEOUT 60
        ${properties})
    if(ARG_LOCKS)
        pellix_test_locks(${target} ${ARG_LOCKS})
    endif()
endfunction()

# pellix_decimal_comma_test(<target> <gtest filter>)
# Runs the tests of <target> that match the filter once more under a decimal-comma locale (see
# testing/include/pellix_testing/decimal_comma_locale.hpp; the suite registers the environment).
function(pellix_decimal_comma_test target filter)
    if(NOT PELLIX_BUILD_TESTS)
        return()
    endif()
    add_test(NAME ${target}.decimal_comma_locale COMMAND ${target} --gtest_filter=${filter})
    set_tests_properties(${target}.decimal_comma_locale PROPERTIES
        ENVIRONMENT PELLIX_TEST_DECIMAL_COMMA=1
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()
