# quarnel_add_xvfb_test(NAME <name> COMMAND <executable> [args...] [TIMEOUT <s>])
#
# A test that shows a QOpenGLWidget, which Qt's offscreen platform cannot
# show: it runs under xvfb-run on a virtual X server of its own, labelled
# "xvfb" and "gui" (ctest -LE xvfb skips them). Without xvfb-run these tests
# would silently vanish from the run, so a GUI build refuses to configure.
find_program(XVFB_RUN xvfb-run)
if(QUARNEL_GUI AND NOT XVFB_RUN)
  message(FATAL_ERROR "xvfb-run was not found: the window tests need it (Debian package xvfb, "
                      "see scripts/setup.sh). Configure with -DQUARNEL_GUI=OFF to build without the window program.")
endif()

function(quarnel_add_xvfb_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;TIMEOUT" "COMMAND")
  if(NOT arg_NAME OR NOT arg_COMMAND)
    message(FATAL_ERROR "quarnel_add_xvfb_test needs NAME and COMMAND")
  endif()
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT ${QUARNEL_TEST_TIMEOUT})
  endif()
  add_test(NAME ${arg_NAME} COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24" ${arg_COMMAND})
  set_tests_properties(${arg_NAME} PROPERTIES
    TIMEOUT ${arg_TIMEOUT}
    LABELS "xvfb;gui"
    ENVIRONMENT "QT_QPA_PLATFORM=xcb")
endfunction()
