# The spec-number-driven sweep timing and delta delay measurements: their menus of measurement
# areas come from the limits files.
target_sources(velk_testlib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/timing_areas_lib.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timing_areas_menu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/delta_delay_acc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sweep_timing_acc.cpp)

velk_test(velk_timing_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/timing_areas_lib_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/timing_areas_commands_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/timing_areas_texts_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/timing_areas_edges_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/timing_areas_sweep_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/timing_areas_delay_test.cpp
  DEPS velk_testlib_fixtures)
