# The browser page: the core in WebAssembly (scripts/build-web.sh, emscripten)
# and its tests. The module is built by the tests themselves, into the build
# tree, so that `ctest` checks what the sources give now.
add_custom_target(web
  COMMAND env WEB_BUILD_DIR=${CMAKE_BINARY_DIR}/web-objects
          ${CMAKE_SOURCE_DIR}/scripts/build-web.sh ${CMAKE_SOURCE_DIR}/web/dist
  COMMENT "The browser page in web/dist"
  USES_TERMINAL)
if(QUELMA3_TESTS)
  add_test(NAME web_engine
           COMMAND ${CMAKE_SOURCE_DIR}/tests/web/run_web_tests.sh engine
                   ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
  set_tests_properties(web_engine PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77
                       RESOURCE_LOCK web_module)
endif()
if(QUELMA3_TESTS)
  add_test(NAME web_browser
           COMMAND ${CMAKE_SOURCE_DIR}/tests/web/run_web_tests.sh browser
                   ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
  set_tests_properties(web_browser PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77
                       RESOURCE_LOCK web_module)
endif()
