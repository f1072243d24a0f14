# The Python package quelma3: the pure-Python layer in python/quelma3 and the
# compiled module _quelma3 (pybind11) over the public C API. Both are put
# together in build/python/quelma3, so that
#   PYTHONPATH=build/python /usr/bin/python3 -c 'import quelma3'
# works from the build tree, and installed by cmake --install into
# lib/python3.11/site-packages under the prefix (QUELMA3_PYTHON_INSTALL_DIR).
option(QUELMA3_PYTHON "Build the Python package" ON)
if(NOT QUELMA3_PYTHON)
  return()
endif()
# Under the sanitizers the module would need their runtime loaded into the
# interpreter before it; the package is built and tested in the normal build.
if(QUELMA3_SANITIZE OR QUELMA3_FUZZ)
  return()
endif()
if(NOT TARGET quelma3::quelma3)
  message(FATAL_ERROR "The Python package needs the C library (cmake/library.cmake)")
endif()

# Debian's interpreter, which has numpy, pandas, matplotlib and Dask; the
# python3 on PATH may be another one without them.
set(Python_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The Python interpreter the package is for")
find_package(Python REQUIRED COMPONENTS Interpreter Development.Module)
set(PYBIND11_FINDPYTHON ON)
find_package(pybind11 CONFIG REQUIRED)

set(QUELMA3_PYTHON_DIR ${CMAKE_BINARY_DIR}/python)
set(QUELMA3_PYTHON_INSTALL_DIR
    lib/python${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}/site-packages
    CACHE STRING "Where cmake --install puts the package, relative to the prefix")

pybind11_add_module(_quelma3 python/quelma3/_quelma3.cpp)
target_link_libraries(_quelma3 PRIVATE quelma3::quelma3)
target_include_directories(_quelma3 PRIVATE ${CMAKE_SOURCE_DIR}/include)
set_target_properties(_quelma3 PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${QUELMA3_PYTHON_DIR}/quelma3
  # The installed module finds libquelma3 in the prefix's lib folder.
  INSTALL_RPATH "$ORIGIN/../../..")

set(QUELMA3_PYTHON_SOURCES
  python/quelma3/__init__.py
  python/quelma3/_cluster.py
  python/quelma3/_plot.py)
set(copied)
foreach(source IN LISTS QUELMA3_PYTHON_SOURCES)
  get_filename_component(name ${source} NAME)
  add_custom_command(
    OUTPUT ${QUELMA3_PYTHON_DIR}/quelma3/${name}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/${source}
            ${QUELMA3_PYTHON_DIR}/quelma3/${name}
    DEPENDS ${CMAKE_SOURCE_DIR}/${source})
  list(APPEND copied ${QUELMA3_PYTHON_DIR}/quelma3/${name})
endforeach()
add_custom_target(quelma3_python ALL DEPENDS ${copied} _quelma3)

install(TARGETS _quelma3 LIBRARY DESTINATION ${QUELMA3_PYTHON_INSTALL_DIR}/quelma3)
install(FILES ${QUELMA3_PYTHON_SOURCES} DESTINATION ${QUELMA3_PYTHON_INSTALL_DIR}/quelma3)

if(QUELMA3_TESTS)
  # Each test file is a test of its own, so that ctest runs them side by side.
  file(GLOB QUELMA3_PYTHON_TESTS ${CMAKE_SOURCE_DIR}/python/tests/test_*.py)
  foreach(test_file IN LISTS QUELMA3_PYTHON_TESTS)
    get_filename_component(test_name ${test_file} NAME_WE)
    add_test(NAME python_${test_name}
             COMMAND ${Python_EXECUTABLE} -m pytest -q -p no:cacheprovider ${test_file})
    set_tests_properties(python_${test_name} PROPERTIES
      ENVIRONMENT "PYTHONPATH=${QUELMA3_PYTHON_DIR};QUELMA3_BINARY=$<TARGET_FILE:quelma3>;QUELMA3_SOURCE_DIR=${CMAKE_SOURCE_DIR};PYTHONDONTWRITEBYTECODE=1"
      TIMEOUT 300)
  endforeach()
  # The cluster test runs two worker processes beside its own: ctest counts
  # them, so that a parallel run does not crowd them further.
  if(TEST python_test_cluster)
    set_tests_properties(python_test_cluster PROPERTIES PROCESSORS 3)
  endif()
  add_test(NAME python_installed_package
           COMMAND ${CMAKE_SOURCE_DIR}/python/tests/installed_package_test.sh ${CMAKE_BINARY_DIR}
                   ${CMAKE_SOURCE_DIR} ${Python_EXECUTABLE} ${QUELMA3_PYTHON_INSTALL_DIR})
  set_tests_properties(python_installed_package PROPERTIES TIMEOUT 300)
endif()
