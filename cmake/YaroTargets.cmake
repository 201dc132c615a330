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
      set_property(TARGET ${_exe} PROPERTY YARO_BATCHED ON)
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

# yaro_batch_apart(<name>[/<name>...] <file>...)
# The files (paths below the checkout) each define the file-local name <name> (a helper, a
# fixture's constant): yaro_batch_test_sources never puts two of them in one batch.
function(yaro_batch_apart name)
  foreach(_f ${ARGN})
    set_property(GLOBAL APPEND PROPERTY YARO_BATCH_KEYS_${_f} ${name})
  endforeach()
endfunction()

# yaro_sanitized_hot(<file>...)
# The files of the current folder are among the sanitized clients' busiest: in the sanitized tree
# they run at -O2 (still sanitized; no floating-point contraction or reordering at either level, so
# the same results). Not in a "-O0" tree built for stepping through a test.
function(yaro_sanitized_hot)
  if(YARO_SANITIZE AND NOT YARO_SANITIZE_CODEGEN MATCHES "-O0")
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS -O2)
  endif()
endfunction()

# yaro_batch_rename(<name>[/<name>...] <file>...)
# The files each define the file-local name <name>: in a batch each of them sees the name under a
# spelling of its own (<name>_<file name>, a macro around its include), so that they still share
# batches. Only for names that no header the file includes spells (the macro renames the name in
# the headers that such a file is the first to include): the end-to-end tests' upper-case step
# bounds, and the libraries' own helpers (cmake/YaroBatchNames.cmake).
function(yaro_batch_rename name)
  string(REPLACE "/" ";" _names "${name}")
  foreach(_f ${ARGN})
    set_property(GLOBAL APPEND PROPERTY YARO_BATCH_RENAME_${_f} ${_names})
  endforeach()
endfunction()

# yaro_batch_undef(<name>[/<name>...] <file>...)
# The files each define the macro <name>: a batch undefines it after the file, so that it reaches
# no other file of the batch.
function(yaro_batch_undef name)
  string(REPLACE "/" ";" _names "${name}")
  foreach(_f ${ARGN})
    set_property(GLOBAL APPEND PROPERTY YARO_BATCH_UNDEF_${_f} ${_names})
  endforeach()
endfunction()

# yaro_batch_alone(<file>...)
# The files are compiled alone, never in a batch.
function(yaro_batch_alone)
  foreach(_f ${ARGN})
    set_property(GLOBAL PROPERTY YARO_BATCH_ALONE_${_f} ON)
  endforeach()
endfunction()

# yaro_batch_test_sources(<dir>)
# Compiles the sources of the test programs made by yaro_folder_tests in <dir> in batches: a
# generated file includes up to YARO_TEST_BATCH of them, so that a batch reads the sanitized
# GoogleTest, gmock and standard headers once instead of once per file (most of a test file's
# compile time). Call it once the directory's programs have all their sources and source properties.
set(YARO_TEST_BATCH 12 CACHE STRING "Test sources compiled together in one compile (1: each alone)")
function(yaro_batch_test_sources dir)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(_batched "")
  foreach(_t ${_targets})
    get_target_property(_on ${_t} YARO_BATCHED)
    if(_on)
      list(APPEND _batched ${_t})
    endif()
  endforeach()
  yaro_batch_sources(${YARO_TEST_BATCH} ${_batched})
endfunction()

# yaro_batch_sources(<size> <target>...)
# Compiles each target's sources in batches of up to <size>. A batch includes its members by their
# path below the checkout (found through the checkout on the include path), so that a clone in
# another folder still hits the compiler cache, and __FILE__ and the lines in a failure's report
# stay the member's own. A source with definitions or options of its own is compiled alone; files
# that define the same file-local name go to different batches (yaro_batch_apart) or see it under
# names of their own (yaro_batch_rename), and a file's own macros end with it (yaro_batch_undef).
# Call it once the targets have all their sources and source properties.
function(yaro_batch_sources size)
  if(size LESS 2)
    return()
  endif()
  foreach(_t ${ARGN})
    get_target_property(dir ${_t} SOURCE_DIR)
    get_target_property(_srcs ${_t} SOURCES)
    set(_keep "")
    set(_members "")
    foreach(_s IN LISTS _srcs)
      if(NOT IS_ABSOLUTE "${_s}")
        set(_s ${dir}/${_s})
      endif()
      set(_own "")
      foreach(_p COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
        get_property(_v SOURCE "${_s}" DIRECTORY ${dir} PROPERTY ${_p})
        list(APPEND _own ${_v})
      endforeach()
      file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} "${_s}")
      get_property(_alone GLOBAL PROPERTY YARO_BATCH_ALONE_${_rel})
      if(_own OR _alone OR _rel MATCHES "^\\.\\./" OR NOT _s MATCHES "\\.cpp$")
        list(APPEND _keep "${_s}")
      else()
        list(APPEND _members "${_rel}")
      endif()
    endforeach()
    list(LENGTH _members _count)
    if(_count LESS 2)
      continue()
    endif()
    # Batches of about even size (13 files at 12 a batch make 7 and 6, not 12 and 1); a file goes
    # to the first batch with room that holds none of the names it defines too, else a new one.
    math(EXPR _n "(${_count} + ${size} - 1) / ${size}")
    math(EXPR _size "(${_count} + ${_n} - 1) / ${_n}")
    set(_batches 0)
    foreach(_m IN LISTS _members)
      get_property(_keys GLOBAL PROPERTY YARO_BATCH_KEYS_${_m})
      set(_at -1)
      set(_i 0)
      while(_i LESS _batches AND _at EQUAL -1)
        list(LENGTH _files_${_i} _len)
        set(_free ON)
        if(_len GREATER_EQUAL _size)
          set(_free OFF)
        endif()
        foreach(_k IN LISTS _keys)
          if(_k IN_LIST _keys_${_i})
            set(_free OFF)
          endif()
        endforeach()
        if(_free)
          set(_at ${_i})
        endif()
        math(EXPR _i "${_i} + 1")
      endwhile()
      if(_at EQUAL -1)
        set(_at ${_batches})
        set(_files_${_at} "")
        set(_keys_${_at} "")
        math(EXPR _batches "${_batches} + 1")
      endif()
      list(APPEND _files_${_at} ${_m})
      list(APPEND _keys_${_at} ${_keys})
    endforeach()
    math(EXPR _last "${_batches} - 1")
    foreach(_i RANGE ${_last})
      set(_text "// Generated: a batch of ${_t}'s sources (cmake/YaroTargets.cmake).\n")
      foreach(_m IN LISTS _files_${_i})
        get_property(_renames GLOBAL PROPERTY YARO_BATCH_RENAME_${_m})
        get_property(_undefs GLOBAL PROPERTY YARO_BATCH_UNDEF_${_m})
        get_filename_component(_stem ${_m} NAME_WE)
        foreach(_r IN LISTS _renames)
          string(APPEND _text "#define ${_r} ${_r}_${_stem}\n")
        endforeach()
        string(APPEND _text "#include \"${_m}\"\n")
        foreach(_r IN LISTS _renames _undefs)
          string(APPEND _text "#undef ${_r}\n")
        endforeach()
      endforeach()
      set(_out ${CMAKE_CURRENT_BINARY_DIR}/batches/${_t}_${_i}.cpp)
      file(CONFIGURE OUTPUT ${_out} CONTENT "${_text}" @ONLY)
      # GCC takes a fixture in an anonymous namespace of an included file for one in a header
      # that other files might include too; here the batch is the only file that includes it.
      set_property(SOURCE ${_out} DIRECTORY ${dir} PROPERTY COMPILE_OPTIONS
                   $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
      list(APPEND _keep ${_out})
    endforeach()
    set_property(TARGET ${_t} PROPERTY SOURCES ${_keep})
  endforeach()
endfunction()

# The file-local names that the batches of the libraries and the fuzz replays rename, undefine or
# keep apart: made again from the sources at each configure where universal-ctags is at hand (a
# name added since the list was written then neither breaks a batch nor meets its twin), else the
# list kept in the checkout.
find_program(YARO_CTAGS_PROGRAM ctags)
find_package(Python3 COMPONENTS Interpreter QUIET)
set(_names_list ${CMAKE_CURRENT_LIST_DIR}/YaroBatchNames.cmake)
if(YARO_CTAGS_PROGRAM AND Python3_Interpreter_FOUND)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/yaro_batch_names.py
                  OUTPUT_FILE ${CMAKE_BINARY_DIR}/YaroBatchNames.cmake RESULT_VARIABLE _names_rc ERROR_QUIET)
  if(_names_rc EQUAL 0)
    file(SHA256 ${CMAKE_BINARY_DIR}/YaroBatchNames.cmake _made)
    file(SHA256 ${_names_list} _kept)
    if(NOT _made STREQUAL _kept)
      message(STATUS "cmake/YaroBatchNames.cmake is behind the sources: batching with a fresh list "
                     "(python3 cmake/yaro_batch_names.py > cmake/YaroBatchNames.cmake brings it up to date)")
    endif()
    set(_names_list ${CMAKE_BINARY_DIR}/YaroBatchNames.cmake)
  endif()
endif()
include(${_names_list})
