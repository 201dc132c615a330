# yaro_folder_library(<name> DEPS <libs...>)
# Builds every .cpp under the calling folder (recursively) into one static library, with the
# top of the checkout on the include path so modules include "runtime/ylog.h" and the like.
function(yaro_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(${name} STATIC ${_srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# yaro_folder_tests(<folder> DEPS <libs...>)
# Every tests/<folder>/**/*_test.cpp goes into one executable per label. The label comes from the
# file name: *_net_test.cpp -> net, *_gui_test.cpp -> gui, *_golden_test.cpp -> golden, else unit.
function(yaro_folder_tests folder)
  # GUI_LANES: a resource whose slots the folder's gui tests take one each, so that no more of them
  # run side by side than the resource file (scripts/test.sh writes it) gives slots; ctest -j
  # runs the rest of the suite beside them. Without that file CTest ignores the resource.
  # TIMEOUT: seconds each of the folder's tests may take, in place of CTest's default.
  # GUI_LOCK: a lock the folder's gui tests hold, so that they run one at a time.
  cmake_parse_arguments(ARG "" "GUI_LANES;GUI_LOCK;TIMEOUT" "DEPS" ${ARGN})
  file(GLOB_RECURSE _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
  file(GLOB_RECURSE _support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_support.cpp)
  foreach(label unit net gui golden)
    set(_srcs "")
    foreach(f ${_all})
      get_filename_component(_n ${f} NAME)
      if(_n MATCHES "_(net|gui|golden)_test\\.cpp$")
        set(_l ${CMAKE_MATCH_1})
      else()
        set(_l unit)
      endif()
      if(_l STREQUAL label)
        list(APPEND _srcs ${f})
      endif()
    endforeach()
    if(_srcs)
      set(_exe test_${folder}_${label})
      add_executable(${_exe} ${_srcs} ${_support})
      target_link_libraries(${_exe} PRIVATE ${ARG_DEPS} yaro_testsupport GTest::gmock GTest::gtest_main)
      set(_props LABELS ${label} ENVIRONMENT "YARO_TEST_LABEL=${label}")
      if(ARG_GUI_LANES AND label STREQUAL "gui")
        # The lanes' tests are the suite's longest: with no timings from an earlier run (a clean
        # clone) CTest starts tests in the order given, which left them all to the end; a high cost
        # starts them first, and the rest of the suite runs beside them.
        list(APPEND _props RESOURCE_GROUPS "${ARG_GUI_LANES}:1" COST 1000)
      endif()
      if(ARG_GUI_LOCK AND label STREQUAL "gui")
        list(APPEND _props RESOURCE_LOCK ${ARG_GUI_LOCK})
      endif()
      if(ARG_TIMEOUT)
        list(APPEND _props TIMEOUT ${ARG_TIMEOUT})
      endif()
      gtest_discover_tests(${_exe}
        DISCOVERY_MODE PRE_TEST
        # Listing a sanitized test program's tests takes seconds on a busy machine (CTest's default
        # allows 5 and then fails the whole run).
        DISCOVERY_TIMEOUT 120
        PROPERTIES ${_props}
        TEST_PREFIX "${folder}.")
    endif()
  endforeach()
endfunction()

include(YaroLayerCheck)
