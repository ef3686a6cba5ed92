# tarnwick_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [GUI [SCREENS <json>]]
#                   [LOCK <resource>])
# Builds one test executable and registers its GoogleTest cases with ctest.
# GUI tests run on the offscreen platform so no display is needed; SCREENS names the offscreen
# platform's screen configuration (default: one 800 x 800 screen). Cases of tests that share a
# LOCK resource (a file outside their own temporary folders) never run at the same time.
# LARGE_VIEW registers every case a second time (prefix "LargeView.") with every editor showing
# its text in the large view.
include(GoogleTest)
function(tarnwick_add_test)
    cmake_parse_arguments(T "GUI;LARGE_VIEW" "NAME;SCREENS;LOCK" "SOURCES;LIBS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE tarnwick_config tarnwick_test_support ${T_LIBS}
                                            GTest::gtest GTest::gtest_main)
    set(env "")
    if(T_GUI)
        set(platform "offscreen")
        if(T_SCREENS)
            set(platform "offscreen:configfile=${T_SCREENS}")
        endif()
        set(env ENVIRONMENT "QT_QPA_PLATFORM=${platform}")
    endif()
    # The sanitizers slow every test down several times.
    set(timeout 120)
    if(TARNWICK_SANITIZE)
        set(timeout 600)
    endif()
    set(lock "")
    if(T_LOCK)
        set(lock RESOURCE_LOCK ${T_LOCK})
    endif()
    # Every property gets a single value: the discovery writes the items of a list value as
    # arguments of their own, which pair up as further properties, so a list of variables in
    # ENVIRONMENT would set only its first. The large view's switch therefore goes in
    # ENVIRONMENT_MODIFICATION, and the GUI test programs keep off any sound server themselves
    # (QtTestApplication).
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT ${timeout} ${lock} ${env})
    if(T_LARGE_VIEW)
        gtest_discover_tests(${T_NAME} TEST_PREFIX "LargeView." DISCOVERY_TIMEOUT 60
                             PROPERTIES TIMEOUT ${timeout} ${lock} ${env}
                                        ENVIRONMENT_MODIFICATION "TARNWICK_TEST_LARGE_VIEW=set:1")
    endif()
endfunction()
