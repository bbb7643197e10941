# Holds every source of the layer folders to the layer order.
#   cmake -DSOURCE_DIR=<tree> -P scripts/check_layers.cmake
#
# The order is read from the first indented block of the "## Layout" section
# of <tree>/README.md: one line per layer, from the bottom, each starting with
# its folders ("preview/ resume/ imaging/ update/   ..." is one layer). A file
# of a layer folder may include headers of its own layer and of the layers
# listed before it, never of one listed after it. Besides:
#   - no source anywhere uses __has_include (optional parts use registries);
#   - only platform/ and the program's start (app/main.cpp) name the Linux
#     backends (platform/linux/), and only tests use the fakes (platform/fake/);
#   - GlobalApp.h, the program's shared state, is included only by the
#     windows: the layer of results/window/ and the layers after it. The
#     engines, the model, the views and the widgets take what they need as
#     parameters (the scan session, a settings snapshot, the results window's
#     view context), whichever folder a GlobalApp.h is put in.
# Fails with one line per offence.

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<tree> -P check_layers.cmake")
endif()

# --- The layer order from the README ---
file(STRINGS "${SOURCE_DIR}/README.md" readme)
set(in_layout FALSE)
set(in_block FALSE)
set(layer_index 0)
set(layer_dirs)
foreach(line IN LISTS readme)
  if(line MATCHES "^## ")
    if(in_layout)
      break()
    endif()
    if(line MATCHES "^## Layout")
      set(in_layout TRUE)
    endif()
    continue()
  endif()
  if(NOT in_layout)
    continue()
  endif()
  if(line MATCHES "^    ([a-z][^ ]*/( [a-z][^ ]*/)*)")
    set(in_block TRUE)
    string(REPLACE " " ";" dirs "${CMAKE_MATCH_1}")
    foreach(dir IN LISTS dirs)
      string(REGEX REPLACE "/$" "" dir "${dir}")
      list(APPEND layer_dirs "${dir}")
      set(layer_of_${dir} ${layer_index})
    endforeach()
    math(EXPR layer_index "${layer_index} + 1")
  elseif(in_block)
    break() # the end of the first block
  endif()
endforeach()
if(layer_index LESS 2)
  message(FATAL_ERROR "${SOURCE_DIR}/README.md: no layer list in the \"## Layout\" section")
endif()

# The layer of a path of the tree (longest folder prefix); -1 outside every layer.
function(layer_of path out)
  set(best -1)
  set(best_length 0)
  foreach(dir IN LISTS layer_dirs)
    string(LENGTH "${dir}" n)
    string(FIND "${path}/" "${dir}/" at)
    if(at EQUAL 0 AND n GREATER best_length)
      set(best ${layer_of_${dir}})
      set(best_length ${n})
    endif()
  endforeach()
  set(${out} ${best} PARENT_SCOPE)
endfunction()

# The lowest layer that may include GlobalApp.h: the results window's.
if(DEFINED layer_of_results/window)
  set(global_app_layer ${layer_of_results/window})
else()
  set(global_app_layer ${layer_index}) # no windows: nobody may
endif()

set(offences)

# --- Every source of the layer folders ---
set(sources)
foreach(dir IN LISTS layer_dirs)
  file(GLOB_RECURSE found RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${dir}/*.h" "${SOURCE_DIR}/${dir}/*.cpp")
  list(APPEND sources ${found})
endforeach()
list(REMOVE_DUPLICATES sources)
foreach(file IN LISTS sources)
  get_filename_component(folder "${file}" DIRECTORY)
  layer_of("${folder}" own)
  file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
    get_filename_component(header_folder "${header}" DIRECTORY)
    if(header_folder STREQUAL "")
      continue() # generated form headers (ui_*.h)
    endif()
    layer_of("${header_folder}" theirs)
    if(theirs GREATER own)
      list(APPEND offences "${file}: includes ${header}, of a layer listed after its own")
    endif()
    get_filename_component(header_name "${header}" NAME)
    if(header_name STREQUAL "GlobalApp.h" AND own GREATER -1 AND own LESS global_app_layer)
      list(APPEND offences "${file}: includes ${header}, the windows' shared state, which only results/window/ and the layers after it may (take the scan session, the settings snapshot or the view context instead)")
    endif()
    if(header MATCHES "^platform/linux/" AND NOT file MATCHES "^platform/" AND NOT file STREQUAL "app/main.cpp")
      list(APPEND offences "${file}: names a Linux backend (${header}), which only platform/ and app/main.cpp may")
    endif()
    if(header MATCHES "^platform/fake/" AND NOT file MATCHES "^platform/fake/")
      list(APPEND offences "${file}: uses a test fake (${header})")
    endif()
  endforeach()
endforeach()

# --- No __has_include in any source, tests and benchmarks included ---
set(all_sources ${sources})
foreach(dir tests bench resources)
  file(GLOB_RECURSE found RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${dir}/*.h" "${SOURCE_DIR}/${dir}/*.cpp")
  list(APPEND all_sources ${found})
endforeach()
list(FILTER all_sources EXCLUDE REGEX "^tests/scripts/layer_check/") # this check's own test trees
foreach(file IN LISTS all_sources)
  file(STRINGS "${SOURCE_DIR}/${file}" uses REGEX "__has_include")
  if(uses)
    list(APPEND offences "${file}: uses __has_include (optional parts plug into registries)")
  endif()
endforeach()

list(LENGTH sources checked)
if(offences)
  list(LENGTH offences count)
  foreach(offence IN LISTS offences)
    message("${offence}")
  endforeach()
  message(FATAL_ERROR "${count} offence(s) against the layer order in ${checked} sources")
endif()
message("layer order held by ${checked} sources of ${layer_index} layers")
