# tuvela_library(NAME DEPS ... [DIRS sub ...]): one library per subsystem folder, made of the
# folder's own .cpp files (and those of the named subfolders). A folder without sources yet is an
# interface library, so that dependents can name it already.
function(tuvela_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;DIRS" ${ARGN})
  file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub ${ARG_DIRS})
    file(GLOB more CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
    list(APPEND ARG_SOURCES ${more})
  endforeach()
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    target_compile_options(${name} PRIVATE -Wall -Wextra -Wpedantic)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  add_library(Tuvela::${name} ALIAS ${name})
endfunction()

# tuvela_test(NAME DIR folder DEPS ... [LABELS ...]): one GoogleTest program of the folder's .cpp
# files; each case is a CTest test.
function(tuvela_test name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS;LABELS" ${ARGN})
  file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/*.cpp)
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} TestSupport GTest::gtest GTest::gmock)
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  # The sanitizers make every test a few times slower.
  set(scale 1)
  if(TUVELA_SANITIZE)
    set(scale 4)
  endif()
  math(EXPR desktopTimeout "180 * ${scale}")
  math(EXPR unitTimeout "120 * ${scale}")
  math(EXPR discovery "60 * ${scale}")
  if("desktop" IN_LIST ARG_LABELS)
    # Tests on the one shared test desktop send real input: one at a time.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT ${discovery} PROPERTIES LABELS "${ARG_LABELS}"
                         TIMEOUT ${desktopTimeout} RUN_SERIAL TRUE)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT ${discovery} PROPERTIES LABELS "${ARG_LABELS};unit"
                         TIMEOUT ${unitTimeout})
  endif()
endfunction()
