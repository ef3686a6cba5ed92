# tarnwick_ui_commands: the main window's command, search-box and list-selection handling.
add_library(tarnwick_ui_commands STATIC
    ${CMAKE_CURRENT_LIST_DIR}/command_handler.h
    ${CMAKE_CURRENT_LIST_DIR}/command_handler.cpp
)
target_link_libraries(tarnwick_ui_commands PUBLIC tarnwick_core tarnwick_ui_editor Qt6::Widgets)
