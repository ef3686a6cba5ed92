# tarnwick_ui: the main window and its controls; tarnwick: the program.
add_library(tarnwick_ui STATIC
    ${CMAKE_CURRENT_LIST_DIR}/command_line.h
    ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp
    ${CMAKE_CURRENT_LIST_DIR}/contact_list_model.h
    ${CMAKE_CURRENT_LIST_DIR}/contact_list_model.cpp
    ${CMAKE_CURRENT_LIST_DIR}/contact_list_view.h
    ${CMAKE_CURRENT_LIST_DIR}/contact_list_view.cpp
    ${CMAKE_CURRENT_LIST_DIR}/display_check.h
    ${CMAKE_CURRENT_LIST_DIR}/display_check.cpp
    ${CMAKE_CURRENT_LIST_DIR}/end_signals.h
    ${CMAKE_CURRENT_LIST_DIR}/end_signals.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frame_extents.h
    ${CMAKE_CURRENT_LIST_DIR}/frame_extents.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout.h
    ${CMAKE_CURRENT_LIST_DIR}/layout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/main_window.h
    ${CMAKE_CURRENT_LIST_DIR}/main_window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program.h
    ${CMAKE_CURRENT_LIST_DIR}/program.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program_identity.h
    ${CMAKE_CURRENT_LIST_DIR}/program_identity.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qt_message_box.h
    ${CMAKE_CURRENT_LIST_DIR}/qt_message_box.cpp
    ${CMAKE_CURRENT_LIST_DIR}/search_box_widget.h
    ${CMAKE_CURRENT_LIST_DIR}/search_box_widget.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shortcuts.h
    ${CMAKE_CURRENT_LIST_DIR}/shortcuts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/status_line.h
    ${CMAKE_CURRENT_LIST_DIR}/status_line.cpp
    ${CMAKE_CURRENT_LIST_DIR}/toolbar.h
    ${CMAKE_CURRENT_LIST_DIR}/toolbar.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tinted_icon.h
    ${CMAKE_CURRENT_LIST_DIR}/tinted_icon.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_placement.h
    ${CMAKE_CURRENT_LIST_DIR}/window_placement.cpp
    ${CMAKE_CURRENT_LIST_DIR}/work_folder.h
    ${CMAKE_CURRENT_LIST_DIR}/work_folder.cpp
)
target_compile_definitions(tarnwick_ui PUBLIC TARNWICK_VERSION="${PROJECT_VERSION}")
target_link_libraries(tarnwick_ui PUBLIC tarnwick_config tarnwick_core tarnwick_ui_commands
                                         tarnwick_ui_editor tarnwick_ui_sound tarnwick_resources
                                         Qt6::Widgets Qt6::Svg)
# The X11 connection that Qt opened, to ask the window manager for the frame before the first
# show; and one of its own before Qt starts, to find out whether there is a display at all.
find_package(PkgConfig REQUIRED)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
target_link_libraries(tarnwick_ui PRIVATE PkgConfig::XCB)

add_executable(tarnwick ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(tarnwick PRIVATE tarnwick_config tarnwick_ui)
set_target_properties(tarnwick PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
