# Helpers that give every folder of the project the same kind of target.

# Our own code builds with every warning as an error.
set(KX_WARNINGS -Wall -Wextra -Werror)

# kx_library(NAME SOURCES... [DEPS target...])
# A static library of our own code; its headers are included by folder ("Runtime/kxStr.h").
function(kx_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${KX_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# kx_folder_library(NAME DIR [DEPS target...])
# One library from every .cpp file of a folder: a subsystem folder is one target.
function(kx_folder_library name dir)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(NOT sources)
        # A folder whose first unit has not come yet.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
        return()
    endif()
    kx_library(${name} SOURCES ${sources} DEPS ${ARG_DEPS})
endfunction()

# kx_test(NAME DIR [GUI] [DEPS target...] [FIXTURE fixture] [ENVIRONMENT VAR=value...])
# One GoogleTest executable from every .cpp file of a test folder. Each test runs with
# HOME, the XDG folders and the platform's KX_ folders pointed into the build tree, so
# that no test touches the machine's real files. FIXTURE names a CTest fixture (such as the
# database servers) that every test of the executable requires. GUI tests run on the GUI
# harness (kx_gui_testing, which brings the main) in its environment (KX_GUI_TEST_ENV).
# CTest names a test "<executable>.<suite>.<test>" and labels it with the executable, so
# that `ctest -R test_controls\.` or `ctest -L test_controls` picks one executable.
# RESOURCE_LOCK names a resource that the tests hold one at a time (with every other test
# that names it).
function(kx_test name dir)
    cmake_parse_arguments(ARG "GUI" "FIXTURE;RESOURCE_LOCK" "DEPS;ENVIRONMENT" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_compile_options(${name} PRIVATE ${KX_WARNINGS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    if(ARG_GUI)
        target_link_libraries(${name} PRIVATE ${ARG_DEPS} kx_gui_testing GTest::gtest GTest::gmock)
        list(APPEND ARG_ENVIRONMENT ${KX_GUI_TEST_ENV})
    else()
        target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    endif()
    set(home ${CMAKE_BINARY_DIR}/testenv/${name})
    file(MAKE_DIRECTORY ${home}/config ${home}/data ${home}/cache ${home}/runtime ${home}/registry
         ${home}/session ${home}/tmp)
    # The environment goes through `env` as the tests' launcher: a list-valued ENVIRONMENT
    # property does not survive gtest_discover_tests (every item but the first is lost).
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR env
        HOME=${home} XDG_CONFIG_HOME=${home}/config XDG_DATA_HOME=${home}/data XDG_CACHE_HOME=${home}/cache
        XDG_RUNTIME_DIR=${home}/runtime KX_REGISTRY_DIR=${home}/registry KX_SESSION_DIR=${home}/session
        KX_FIXTURES_DIR=${PROJECT_SOURCE_DIR}/tests/fixtures KX_COMMON_DIR=${home}/common
        KX_SETTINGS_FILE=${home}/settings.ini TMPDIR=${home}/tmp TZ=Europe/Berlin LC_ALL=C.UTF-8 ${ARG_ENVIRONMENT})
    set(properties LABELS ${name})
    if(ARG_FIXTURE)
        list(APPEND properties FIXTURES_REQUIRED ${ARG_FIXTURE})
    endif()
    if(ARG_RESOURCE_LOCK)
        list(APPEND properties RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
    endif()
    # The case names come from the tests' name generators; gtest's printed parameter
    # values (raw bytes for most structures) stay out of the names.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX ${name}. NO_PRETTY_VALUES PROPERTIES ${properties})
endfunction()
