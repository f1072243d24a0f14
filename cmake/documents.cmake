# Vector graphs and reports: a cairo graphics device writing SVG and PDF
# (platform), the graphs and the report drawn on it (core), and their use by
# the command line and "Print Results".
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)

# cairo is loaded when a document is first made (platform/cairo_library.h):
# only its headers are used here.
add_library(q3_vector STATIC platform/vector_page.cpp platform/cairo_library.cpp)
target_include_directories(q3_vector PUBLIC ${CAIRO_INCLUDE_DIRS})
target_link_libraries(q3_vector PUBLIC q3_graphics ${CMAKE_DL_LIBS})
q3_layer(platform q3_vector)

add_library(q3_documents STATIC core/output/vector_graphs.cpp core/output/document_report.cpp
                         core/output/mode_report.cpp)
target_link_libraries(q3_documents PUBLIC q3_graphs q3_report q3_vector q3_calibration)
q3_layer(core q3_documents)

# The library writes the report too (q3_report): what it takes goes into the
# shared library, so it is position independent.
if(TARGET q3_api)
  set_target_properties(q3_documents q3_graphs q3_graphics q3_report q3_vector q3_conversions
                        PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(q3_api PRIVATE q3_documents)
  target_link_libraries(quelma3_shared PRIVATE q3_documents)
endif()

# "Print Results" offers the PDF report too.
target_link_libraries(q3_screens PUBLIC q3_documents)

target_sources(q3_frontends PRIVATE app/report_command.cpp)
target_link_libraries(q3_frontends PUBLIC q3_documents)

if(QUELMA3_TESTS)
  q3_test(vector_export_test tests/app/vector_export_test.cpp q3_frontends PkgConfig::FONTCONFIG
          PkgConfig::CAIRO)
endif()
if(QUELMA3_TESTS)
  q3_test(document_report_test tests/core/output/document_report_test.cpp q3_documents q3_inputs)
  q3_test(report_command_test tests/app/report_command_test.cpp q3_frontends PkgConfig::FONTCONFIG
          PkgConfig::CAIRO)
endif()

if(QUELMA3_BENCH)
  q3_bench(documents_bench bench/documents_bench.cpp q3_documents)
endif()
