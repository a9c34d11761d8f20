# Shared build helpers: per-target warnings, sanitizers, and one test binary per subsystem.

function(velk_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(VELK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(VELK_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# velk_library(name SOURCES ... DEPS ...): a static library rooted at src/ for includes.
function(velk_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  velk_target_options(${name})
endfunction()

# velk_test(name SOURCES ... DEPS ... [TIMEOUT seconds]): a GoogleTest binary registered
# with ctest. Every test gets a time-out (default 120 s), so nothing can hang a run.
function(velk_test name)
  if(NOT VELK_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "TIMEOUT;LOCK" "SOURCES;DEPS" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  velk_target_options(${name})
  # VELKCONF empty: no test reads the machine's /etc/velk/velk.conf.
  # LOCK: a resource its tests share with others, which ctest then never runs at once.
  set(_lock "")
  if(A_LOCK)
    set(_lock RESOURCE_LOCK ${A_LOCK})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "VELK_BUILD_DIR=${PROJECT_BINARY_DIR};VELKCONF="
    TIMEOUT ${A_TIMEOUT} ${_lock})
endfunction()
