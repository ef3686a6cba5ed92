add_library(tarnwick_ui_editor STATIC
    ${CMAKE_CURRENT_LIST_DIR}/text_convert.h
    ${CMAKE_CURRENT_LIST_DIR}/selection_palette.h
    ${CMAKE_CURRENT_LIST_DIR}/dialog_font.h
    ${CMAKE_CURRENT_LIST_DIR}/text_buffer.h
    ${CMAKE_CURRENT_LIST_DIR}/text_buffer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/large_text_view.h
    ${CMAKE_CURRENT_LIST_DIR}/large_text_view.cpp
    ${CMAKE_CURRENT_LIST_DIR}/editor_widget.h
    ${CMAKE_CURRENT_LIST_DIR}/editor_widget.cpp
    ${CMAKE_CURRENT_LIST_DIR}/link_detector.h
    ${CMAKE_CURRENT_LIST_DIR}/link_detector.cpp
    ${CMAKE_CURRENT_LIST_DIR}/link_opener.h
    ${CMAKE_CURRENT_LIST_DIR}/link_opener.cpp
    ${CMAKE_CURRENT_LIST_DIR}/find_dialog.h
    ${CMAKE_CURRENT_LIST_DIR}/find_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/editor_inserts.h
    ${CMAKE_CURRENT_LIST_DIR}/editor_inserts.cpp
)
target_link_libraries(tarnwick_ui_editor PUBLIC tarnwick_core Qt6::Widgets)
# The find dialog's icon comes from the program's icon resources.
if(TARGET tarnwick_resources)
    target_link_libraries(tarnwick_ui_editor PUBLIC tarnwick_resources)
endif()
