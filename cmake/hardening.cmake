# Debian's hardening flags for every program and library: what dpkg-buildflags gives with
# hardening=+all (fortify, the strong stack protector, format checks, relro and now), and
# position-independent executables. The build type keeps
# its own optimisation and debugging flags. Without dpkg-buildflags the same flags are
# set by hand. Off with -DVELK_HARDENING=OFF; a sanitizer build leaves fortify out (the
# sanitizers check those calls themselves).
option(VELK_HARDENING "Build with Debian's hardening flags" ON)
if(NOT VELK_HARDENING)
  return()
endif()

include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

find_program(VELK_DPKG_BUILDFLAGS dpkg-buildflags)
function(velk_buildflags var flag fallback)
  set(_value ${fallback})
  if(VELK_DPKG_BUILDFLAGS)
    # Only the hardening part: the optimisation and debugging flags and the path mapping
    # are the build type's business.
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-fixfilepath,-fixdebugpath"
              "DEB_${flag}_MAINT_STRIP=-g -O2" ${VELK_DPKG_BUILDFLAGS} --get ${flag}
      OUTPUT_VARIABLE _out OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _rc)
    if(_rc EQUAL 0)
      separate_arguments(_value UNIX_COMMAND "${_out}")
    endif()
  endif()
  set(${var} ${_value} PARENT_SCOPE)
endfunction()

velk_buildflags(_cppflags CPPFLAGS "-D_FORTIFY_SOURCE=2")
velk_buildflags(_cxxflags CXXFLAGS
  "-fstack-protector-strong;-Wformat;-Werror=format-security")
velk_buildflags(_ldflags LDFLAGS "-Wl,-z,relro;-Wl,-z,now")

list(REMOVE_ITEM _cppflags -Wdate-time)
if(VELK_SANITIZE)
  list(FILTER _cppflags EXCLUDE REGEX "_FORTIFY_SOURCE")
endif()
# Fortify needs the optimiser: a Debug build (-O0) would only warn about it in every file.
foreach(f ${_cppflags})
  if(f MATCHES "_FORTIFY_SOURCE")
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:${f}>)
  else()
    add_compile_options(${f})
  endif()
endforeach()
add_compile_options(${_cxxflags})
add_link_options(${_ldflags})
message(STATUS "Hardening: ${_cppflags} ${_cxxflags} ${_ldflags}")
