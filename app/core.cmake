# The widget-free core of the client: services, models, pure rules and what live sessions share (the media
# messages, the peer session's interface, the loader of the media library). Every source under app/services,
# app/models, app/rules and app/live belongs to it, new files included. It links QtCore only, so a widget
# placed here fails to build; the signaling connection's socket lives in the transport library
# (app/transport), which it loads when the connection is first made.
#
# Included by app/CMakeLists.txt (a shared library beside App, so that its singletons exist once per
# process whatever links it) and by the fuzz project (static, with the fuzz project's flags):
#   marlox_add_core(<target> SHARED|STATIC)
include_guard(GLOBAL)
include(GenerateExportHeader)

set(MARLOX_CORE_DIR ${CMAKE_CURRENT_LIST_DIR})
# Host name of the public signaling server a fresh installation points at. A reserved example
# domain by default, so that no build talks to somebody else's machine by accident.
set(MARLOX_DEFAULT_SIGNAL_HOST "signal.marlox.example" CACHE STRING
    "Signaling host written into a new identity file")

function(marlox_add_core target type)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Core)
  find_package(nlohmann_json 3.10 REQUIRED)
  set(folders services models rules live)
  set(patterns)
  foreach(folder IN LISTS folders)
    list(APPEND patterns ${MARLOX_CORE_DIR}/${folder}/*.cpp ${MARLOX_CORE_DIR}/${folder}/*.h)
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${patterns})

  add_library(${target} ${type} ${sources})
  set(export_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_export)
  generate_export_header(${target} BASE_NAME marlox_core EXPORT_FILE_NAME ${export_dir}/core_export.h)
  if(type STREQUAL "STATIC")
    target_compile_definitions(${target} PUBLIC MARLOX_CORE_STATIC_DEFINE)
  else()
    # Anything the core needs from a library it does not link (a widget, say) fails here, not at run time.
    target_link_options(${target} PRIVATE LINKER:--no-undefined)
  endif()
  target_include_directories(${target} PUBLIC ${MARLOX_CORE_DIR} ${export_dir})
  target_compile_definitions(${target} PRIVATE MARLOX_DEFAULT_SIGNAL_HOST="${MARLOX_DEFAULT_SIGNAL_HOST}")
  target_link_libraries(${target}
      PUBLIC Qt6::Core nlohmann_json::nlohmann_json
      PRIVATE marlox_build_flags ${CMAKE_DL_LIBS})
  set_target_properties(${target} PROPERTIES
      AUTOMOC ON
      CXX_VISIBILITY_PRESET hidden
      VISIBILITY_INLINES_HIDDEN ON)
endfunction()
