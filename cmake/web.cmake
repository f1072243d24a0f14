# The browser page: the core in WebAssembly (scripts/build-web.sh, emscripten)
# and its tests. The module is built by the tests themselves, into the build
# tree, so that `ctest` checks what the sources give now.
add_custom_target(web
  COMMAND env WEB_BUILD_DIR=${CMAKE_BINARY_DIR}/web-objects
          ${CMAKE_SOURCE_DIR}/scripts/build-web.sh ${CMAKE_SOURCE_DIR}/web/dist
  COMMENT "The browser page in web/dist"
  USES_TERMINAL)
if(QUELMA3_TESTS)
  foreach(kind engine browser)
    add_test(NAME web_${kind}
             COMMAND ${CMAKE_SOURCE_DIR}/tests/web/run_web_tests.sh ${kind}
                     ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
    set_tests_properties(web_${kind} PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77
                         RESOURCE_LOCK web_module)
  endforeach()
endif()
