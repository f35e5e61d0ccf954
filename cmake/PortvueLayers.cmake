# The layers of the program, top to bottom. A library may link libraries of its own layer or of a
# lower one, never of a higher one; the configure step fails when one does, so the folders keep
# showing how the program is built:
#
#   app
#   configdialog  player  surveillance  callswindow
#   doorwindow
#   video  devices
#   recording  discovery  net  calls  callhistory  notify  smarthome
#   appmsg  config  dialogs  ui
#   l10n
#   platform  resources
set(PORTVUE_LAYERS
  "platform resources"
  "l10n"
  "appmsg config dialogs ui"
  "recording discovery net calls callhistory notify smarthome"
  "video devices"
  "doorwindow"
  "configdialog player surveillance callswindow"
  "app")

# Folders in build order (lowest layer first), for the top-level CMakeLists.txt.
set(PORTVUE_SUBSYSTEMS "")
foreach(layer IN LISTS PORTVUE_LAYERS)
  string(REPLACE " " ";" folders "${layer}")
  list(APPEND PORTVUE_SUBSYSTEMS ${folders})
endforeach()

# Layer number of the top-level folder a target is defined in; -1 for targets outside the layers
# (tools, tests, benchmarks, imported libraries).
function(portvue_layer_of target out)
  set(${out} -1 PARENT_SCOPE)
  if(NOT TARGET ${target})
    return()
  endif()
  get_target_property(imported ${target} IMPORTED)
  if(imported)
    return()
  endif()
  get_target_property(dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
  string(REGEX REPLACE "/.*" "" top "${rel}")
  set(n 0)
  foreach(layer IN LISTS PORTVUE_LAYERS)
    string(REPLACE " " ";" folders "${layer}")
    if(top IN_LIST folders)
      set(${out} ${n} PARENT_SCOPE)
      return()
    endif()
    math(EXPR n "${n} + 1")
  endforeach()
endfunction()

# Fails the configure step when a library of a layer links a library of a higher layer.
function(portvue_check_layers)
  get_property(dirs DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  set(problems "")
  foreach(folder IN LISTS PORTVUE_SUBSYSTEMS)
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${folder}/CMakeLists.txt)
      continue()
    endif()
    get_property(targets DIRECTORY ${PROJECT_SOURCE_DIR}/${folder} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${PROJECT_SOURCE_DIR}/${folder} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
      get_property(more DIRECTORY ${sub} PROPERTY BUILDSYSTEM_TARGETS)
      list(APPEND targets ${more})
    endforeach()
    foreach(t IN LISTS targets)
      get_target_property(type ${t} TYPE)
      if(NOT type MATCHES "LIBRARY")
        continue()
      endif()
      portvue_layer_of(${t} mine)
      get_target_property(links ${t} LINK_LIBRARIES)
      if(NOT links)
        continue()
      endif()
      foreach(l IN LISTS links)
        portvue_layer_of(${l} theirs)
        if(theirs GREATER mine)
          list(APPEND problems "${t} (${folder}/) links ${l}, which is in a higher layer")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "Layering broken (see cmake/PortvueLayers.cmake):\n  ${text}")
  endif()
endfunction()
