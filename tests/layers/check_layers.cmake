# Fails when an include climbs the layers:
#   cmake -DROOT=<source tree> -P check_layers.cmake
#
# The areas of src/, lowest first; each may include its own headers and those of the areas
# listed after it, which must all stand lower (so the areas can form no cycle). A file under an
# area's page/ folder belongs to the page, which may use every service but not the entry or the
# views; shell/app (the entry) and screens/gui (the views' C++ types) may use everything. The
# tools (vesk-cli, vesk-sim) use the services only.
cmake_minimum_required(VERSION 3.22)
set(VESK_AREAS shell store link subtitles export screens)
set(VESK_USES_shell "")
set(VESK_USES_store shell)
set(VESK_USES_link shell store)
set(VESK_USES_subtitles shell store)
set(VESK_USES_export shell store subtitles)
set(VESK_USES_screens shell store link subtitles export)

if(NOT ROOT)
  message(FATAL_ERROR "check_layers.cmake needs -DROOT=<source tree>")
endif()

# The table itself: every use points at an area listed before the user.
set(seen "")
foreach(area IN LISTS VESK_AREAS)
  foreach(used IN LISTS VESK_USES_${area})
    if(NOT used IN_LIST seen)
      message(FATAL_ERROR "layer table: ${area} uses ${used}, which does not stand below it")
    endif()
  endforeach()
  list(APPEND seen ${area})
endforeach()

# service, page or top (the entry and the views), from a path relative to src/.
function(vesk_layer_kind path out)
  if(path MATCHES "^[a-z]+/page/")
    set(${out} page PARENT_SCOPE)
  elseif(path MATCHES "^(shell/app|screens/gui|screens/qml)/")
    set(${out} top PARENT_SCOPE)
  else()
    set(${out} service PARENT_SCOPE)
  endif()
endfunction()

set(violations "")
file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/src/*.cpp ${ROOT}/src/*.h ${ROOT}/tools/*.cpp
     ${ROOT}/tools/*.h)
foreach(source IN LISTS sources)
  file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  if(source MATCHES "^src/(.*)$")
    set(inner ${CMAKE_MATCH_1})
    string(REGEX MATCH "^[a-z]+" area "${inner}")
    vesk_layer_kind(${inner} kind)
  else()
    set(area tools)
    set(kind tool)
  endif()
  foreach(line IN LISTS includes)
    string(REGEX MATCH "\"([^\"]+)\"" _ "${line}")
    set(target ${CMAKE_MATCH_1})
    string(REGEX MATCH "^[a-z]+" target_area "${target}")
    if(NOT target_area IN_LIST VESK_AREAS)
      continue() # the tools' own headers, Qt's generated ones
    endif()
    vesk_layer_kind(${target} target_kind)
    set(why "")
    if(kind STREQUAL "top")
      # the entry and the views sit on everything
    elseif(target_kind STREQUAL "top")
      set(why "only the entry and the views include the entry's or the views' headers")
    elseif(kind STREQUAL "page")
      # the page uses every service and itself
    elseif(target_kind STREQUAL "page" AND kind STREQUAL "tool")
      set(why "the tools use the services, never the page")
    elseif(target_kind STREQUAL "page")
      set(why "a service never includes the page")
    elseif(kind STREQUAL "service" AND NOT target_area STREQUAL area
           AND NOT target_area IN_LIST VESK_USES_${area})
      set(uses "${VESK_USES_${area}}")
      if(NOT uses)
        set(uses "no other area")
      endif()
      set(why "${area} does not use ${target_area} (it uses: ${uses})")
    endif()
    if(why)
      list(APPEND violations "${source}: #include \"${target}\": ${why}")
    endif()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "includes that climb the layers:\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "layers: ${count} files, no include climbs")
