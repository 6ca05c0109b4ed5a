# vexa_c_library: one recipe for a library with a C-compatible public API,
# built as lib<name>.a and lib<name>.so.1 from one set of objects.
#
#   vexa_c_library(<name>
#     SOURCES <file>...            the library's units, compiled once (<name>_obj)
#     HEADERS <file>...            public headers, installed as include/<name>/
#     VERSION_SCRIPT <file>        the exported names of the shared form
#     [HELPER_SOURCES <file>...]   units whose internal C++ helpers other shared
#                                  libraries call: part of both forms, and archived
#                                  once more as the internal helper archive <name>_helpers
#     [OBJECT_LINK <args>...]      target_link_libraries of <name>_obj (usage requirements)
#     [STATIC_LINK <args>...]      target_link_libraries of <name>_static
#     [SHARED_LINK <args>...]      target_link_libraries of <name>_shared
#     [INCLUDES <dir>...]          further public include directories of both forms (build tree)
#     [RUNPATH_ORIGIN]             the installed shared form finds its neighbours in its own directory
#     [HEADERS_ARE_C <C text>]     program <name>_headers_are_c: every public header
#                                  included as C99 with -pedantic-errors, then <C text>;
#     [HEADERS_ARE_C_LINK <lib>...]  linked with <name>_shared and these
#     [PKGCONFIG]                  install lib/pkgconfig/<name>.pc from cmake/<name>.pc.in
#     [PACKAGE_CONFIG])            install lib/cmake/<name>/ from cmake/<name>Config.cmake.in
#
# Targets: <name>_obj (object library, hidden symbols, position-independent
# like every object of the project), <name>_static (OUTPUT_NAME <name>),
# <name>_shared (VERSION ${PROJECT_VERSION}, SOVERSION 1, linked with the
# version script and --no-undefined); with HELPER_SOURCES also
# <name>_helpers_obj (compiled like <name>_obj) and <name>_helpers (static,
# not installed). The *_LINK arguments are passed to target_link_libraries
# as given, PUBLIC/PRIVATE keywords included.
#
# A shared library of this project that uses the core library's internal C++
# helpers (vexa::Rewrite, vexa::shell_run, ...) names in SHARED_LINK first
# vlibc_shared, for the public C operations, and after it the internal helper
# archive vlibc_helpers: the linker takes from the archive just the helpers
# still undefined, and the version script keeps them hidden. The order
# matters: a public name is then always libvlibc.so's, so there is one error
# state. Its static form links vlibc_static, which holds the same helper
# objects; nothing links the helper archive together with libvlibc.a.
#
# Installed (vexa_install_library, cmake/VexaInstall.cmake): the shared object
# in component runtime; headers, the static library, the .so link and the
# .pc / CMake package in component dev.
function(vexa_c_library name)
  cmake_parse_arguments(PARSE_ARGV 1 A "RUNPATH_ORIGIN;PKGCONFIG;PACKAGE_CONFIG"
    "VERSION_SCRIPT;HEADERS_ARE_C"
    "SOURCES;HEADERS;HELPER_SOURCES;OBJECT_LINK;STATIC_LINK;SHARED_LINK;INCLUDES;HEADERS_ARE_C_LINK")
  if(A_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vexa_c_library(${name}): unknown arguments ${A_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT A_SOURCES OR NOT A_HEADERS OR NOT A_VERSION_SCRIPT)
    message(FATAL_ERROR "vexa_c_library(${name}) needs SOURCES, HEADERS and VERSION_SCRIPT")
  endif()
  get_filename_component(map ${A_VERSION_SCRIPT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(include_dir ${CMAKE_CURRENT_SOURCE_DIR}/include)

  set(objects)
  set(object_libs ${name}_obj)
  add_library(${name}_obj OBJECT ${A_SOURCES})
  if(A_HELPER_SOURCES)
    add_library(${name}_helpers_obj OBJECT ${A_HELPER_SOURCES})
    list(APPEND object_libs ${name}_helpers_obj)
  endif()
  foreach(o IN LISTS object_libs)
    target_include_directories(${o}
      PUBLIC  $<BUILD_INTERFACE:${include_dir}>
      PRIVATE ${PROJECT_SOURCE_DIR})
    set_target_properties(${o} PROPERTIES
      CXX_VISIBILITY_PRESET hidden
      VISIBILITY_INLINES_HIDDEN ON)
    if(A_OBJECT_LINK)
      target_link_libraries(${o} ${A_OBJECT_LINK})
    endif()
    list(APPEND objects $<TARGET_OBJECTS:${o}>)
  endforeach()
  if(A_HELPER_SOURCES)
    add_library(${name}_helpers STATIC $<TARGET_OBJECTS:${name}_helpers_obj>)
  endif()

  add_library(${name}_static STATIC ${objects})
  set_target_properties(${name}_static PROPERTIES OUTPUT_NAME ${name})
  add_library(${name}_shared SHARED ${objects})
  set_target_properties(${name}_shared PROPERTIES
    OUTPUT_NAME ${name} VERSION ${PROJECT_VERSION} SOVERSION 1
    LINK_DEPENDS ${map})
  if(A_RUNPATH_ORIGIN)
    set_target_properties(${name}_shared PROPERTIES INSTALL_RPATH "$ORIGIN")
  endif()
  target_link_options(${name}_shared PRIVATE
    -Wl,--version-script=${map} -Wl,--no-undefined)
  if(A_STATIC_LINK)
    target_link_libraries(${name}_static ${A_STATIC_LINK})
  endif()
  if(A_SHARED_LINK)
    target_link_libraries(${name}_shared ${A_SHARED_LINK})
  endif()
  set(build_includes)
  foreach(d IN LISTS include_dir A_INCLUDES)
    list(APPEND build_includes $<BUILD_INTERFACE:${d}>)
  endforeach()
  foreach(t ${name}_static ${name}_shared)
    target_include_directories(${t} PUBLIC ${build_includes} $<INSTALL_INTERFACE:include>)
  endforeach()

  if(DEFINED A_HEADERS_ARE_C)
    set(src ${CMAKE_CURRENT_BINARY_DIR}/${name}_headers_are_c.c)
    set(content "/* generated: includes every public header as C */\n")
    foreach(h IN LISTS A_HEADERS)
      get_filename_component(n ${h} NAME)
      string(APPEND content "#include <${name}/${n}>\n")
    endforeach()
    string(APPEND content "${A_HEADERS_ARE_C}")
    file(CONFIGURE OUTPUT ${src} CONTENT "${content}")
    add_executable(${name}_headers_are_c ${src})
    set_target_properties(${name}_headers_are_c PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF)
    target_compile_options(${name}_headers_are_c PRIVATE -pedantic-errors)
    target_link_libraries(${name}_headers_are_c PRIVATE ${name}_shared ${A_HEADERS_ARE_C_LINK})
  endif()

  vexa_install_library(${name}_static ${name}_shared ${name} ${A_HEADERS})
  if(A_PKGCONFIG)
    vexa_install_pkgconfig(${name})
  endif()
  if(A_PACKAGE_CONFIG)
    vexa_install_package_config(${name})
  endif()
endfunction()
