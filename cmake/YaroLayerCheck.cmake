# Layers point down, in the order of the libraries' dependencies: platform, runtime, engine, world,
# gui, then the application layer (client/, community/, building/) on top. Each folder includes
# only folders below it: world/ nothing of gui/, and none of them anything of viewer/ or the
# application layer. viewer/ is a library of its own beside that stack: it uses platform/ and
# runtime/ only. A module that must reach up does it through a hook table the upper layer installs.
#
# Included from the build: adds the target yaro_layer_check, part of every build.
# As a script: cmake -DROOT=<checkout> -P YaroLayerCheck.cmake (fails, listing each include).
if(CMAKE_SCRIPT_MODE_FILE)
  if(NOT ROOT)
    message(FATAL_ERROR "YaroLayerCheck: ROOT is not set")
  endif()
  set(_rules
    "platform|world|gui|client|viewer|community|building"
    "runtime|world|gui|client|viewer|community|building"
    "engine|world|gui|client|viewer|community|building"
    "world|gui|client|viewer|community|building"
    "gui|client|viewer|community|building"
    "viewer|engine|world|gui|client|community|building")
  set(_faults "")
  foreach(_rule ${_rules})
    string(REPLACE "|" ";" _parts "${_rule}")
    list(POP_FRONT _parts _lower)
    list(JOIN _parts "|" _upper)
    file(GLOB_RECURSE _files ${ROOT}/${_lower}/*.h ${ROOT}/${_lower}/*.hpp ${ROOT}/${_lower}/*.c
         ${ROOT}/${_lower}/*.cpp)
    foreach(_f ${_files})
      file(STRINGS ${_f} _hits REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${_upper})/")
      foreach(_h ${_hits})
        file(RELATIVE_PATH _rel ${ROOT} ${_f})
        string(STRIP "${_h}" _h)
        string(APPEND _faults "\n  ${_rel}: ${_h}")
      endforeach()
    endforeach()
  endforeach()
  if(_faults)
    message(FATAL_ERROR "A lower folder includes an upper one:${_faults}")
  endif()
  return()
endif()

add_custom_target(yaro_layer_check ALL
  COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Checking that lower folders include no upper ones"
  VERBATIM)
