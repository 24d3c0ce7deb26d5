# The socket-free part of marlox-signal: parsing (of requests and WebSocket frames), registry, call table
# and routing. Shared with the fuzz build, which compiles it with its own flags.
set(MARLOX_SIGNAL_CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/call_table.cpp
    ${CMAKE_CURRENT_LIST_DIR}/desk_query.cpp
    ${CMAKE_CURRENT_LIST_DIR}/desk_registry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frame_reader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/json_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/node_message.cpp
    ${CMAKE_CURRENT_LIST_DIR}/server_log.cpp
    ${CMAKE_CURRENT_LIST_DIR}/server_metrics.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session_id.cpp
    ${CMAKE_CURRENT_LIST_DIR}/signal_router.cpp
    ${CMAKE_CURRENT_LIST_DIR}/utf8_check.cpp
    ${CMAKE_CURRENT_LIST_DIR}/websocket_frame.cpp)
set(MARLOX_SIGNAL_CORE_INCLUDE_DIR ${CMAKE_CURRENT_LIST_DIR})
