# The public library: libquelma3.so with the C interface of include/quelma3/,
# built from the core; its tests, example and benchmark; and the install of the
# library (header, pkg-config file, CMake package), the program and its man
# page by `cmake --install build --prefix P`.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The core goes into a shared library, so its objects are position
# independent.
set_target_properties(q3_platform q3_inputs q3_model q3_calibration q3_conversions q3_json
                      PROPERTIES POSITION_INDEPENDENT_CODE ON)

add_library(q3_api OBJECT core/api/quelma3.cpp core/api/uncertainty_parts.cpp core/api/report.cpp)
set_target_properties(q3_api PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden
                                        VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(q3_api PRIVATE ${CMAKE_SOURCE_DIR}/include)
target_link_libraries(q3_api PRIVATE q3_model q3_calibration q3_json)
q3_layer(core q3_api)

# Only the q3_ calls are exported: the core's C++ names stay inside.
set(QUELMA3_EXPORTS ${CMAKE_SOURCE_DIR}/cmake/quelma3.map)
add_library(quelma3_shared SHARED $<TARGET_OBJECTS:q3_api>)
set_target_properties(quelma3_shared PROPERTIES
  OUTPUT_NAME quelma3
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  LINK_DEPENDS ${QUELMA3_EXPORTS}
  EXPORT_NAME quelma3)
target_link_options(quelma3_shared PRIVATE -Wl,--version-script=${QUELMA3_EXPORTS}
                    -Wl,--no-undefined -Wl,--exclude-libs,ALL)
target_link_libraries(quelma3_shared PRIVATE q3_model q3_calibration q3_json)
target_include_directories(quelma3_shared INTERFACE
  $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
add_library(quelma3::quelma3 ALIAS quelma3_shared)

# --- install ------------------------------------------------------------------
install(TARGETS quelma3_shared EXPORT quelma3Targets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/quelma3/quelma3.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quelma3)
install(TARGETS quelma3 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES docs/quelma3.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The pkg-config file takes its prefix from where it is installed, so one
# build installs into any prefix.
file(RELATIVE_PATH QUELMA3_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(cmake/quelma3.pc.in ${CMAKE_BINARY_DIR}/quelma3.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/quelma3.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(EXPORT quelma3Targets NAMESPACE quelma3:: FILE quelma3Targets.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/quelma3)
configure_package_config_file(cmake/quelma3Config.cmake.in
  ${CMAKE_BINARY_DIR}/quelma3Config.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/quelma3)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/quelma3ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/quelma3Config.cmake ${CMAKE_BINARY_DIR}/quelma3ConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/quelma3)

# --- tests, example, benchmark -----------------------------------------------
if(QUELMA3_TESTS)
  q3_test(api_test tests/core/api/api_test.cpp quelma3_shared q3_model Threads::Threads
        nlohmann_json::nlohmann_json)
  q3_test(uncertainty_parts_test tests/core/api/uncertainty_parts_test.cpp quelma3_shared)
  # The report against the program's --report.
  q3_test(api_report_test tests/core/api/api_report_test.cpp quelma3_shared)
  # A save after q3_run against the program's save after a run from its run menu.
  q3_test(api_program_save_test tests/core/api/api_program_save_test.cpp quelma3_shared q3_screens)
  # The example built against an installed prefix, by pkg-config and by
  # find_package, and run.
  if(QUELMA3_SANITIZE)
    set(QUELMA3_EXAMPLE_FLAGS "-fsanitize=address,undefined")
  else()
    set(QUELMA3_EXAMPLE_FLAGS "")
  endif()
  add_test(NAME installed_library_example
           COMMAND ${CMAKE_SOURCE_DIR}/tests/core/api/installed_example_test.sh
                   ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} "${QUELMA3_EXAMPLE_FLAGS}")
  set_tests_properties(installed_library_example PROPERTIES TIMEOUT 300 RUN_SERIAL FALSE)
endif()

if(QUELMA3_BENCH)
  q3_bench(api_bench bench/api_bench.cpp quelma3_shared q3_model)
endif()
