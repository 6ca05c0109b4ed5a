# Installation components:
#   runtime    the programs and shared libraries, their man pages
#   dev        headers, static libraries, the .so links, pkg-config files, the
#              CMake package of the core library (find_package(vlibc)), libvlibc(3)
#   tools      mkupdate, mkappliance, vexacksum, vexa-sandbox (building updates)
#   simulator  the stand-ins for the appliance's closed libraries
# A plain `cmake --install` installs all four; `--component runtime` never
# brings a stand-in onto a real appliance.
include(CMakePackageConfigHelpers)

# Relative path from an installed directory (relative to the prefix) back to
# the prefix, so the installed files find the prefix wherever it is.
function(vexa_path_to_prefix out dir)
  file(RELATIVE_PATH rel "/prefix/${dir}" "/prefix")
  set(${out} ${rel} PARENT_SCOPE)
endfunction()

# The C++ runtime a static library of this project needs when a C program
# links it with the C compiler: the C++ compiler's implicit link libraries
# that the C compiler does not add itself (with GCC: stdc++ and m).
set(VEXA_CXX_RUNTIME_LIBS ${CMAKE_CXX_IMPLICIT_LINK_LIBRARIES})
if(CMAKE_C_IMPLICIT_LINK_LIBRARIES)
  list(REMOVE_ITEM VEXA_CXX_RUNTIME_LIBS ${CMAKE_C_IMPLICIT_LINK_LIBRARIES})
endif()
list(REMOVE_DUPLICATES VEXA_CXX_RUNTIME_LIBS)
set(VEXA_CXX_RUNTIME_PC "")
foreach(lib IN LISTS VEXA_CXX_RUNTIME_LIBS)
  string(APPEND VEXA_CXX_RUNTIME_PC " -l${lib}")
endforeach()
string(STRIP "${VEXA_CXX_RUNTIME_PC}" VEXA_CXX_RUNTIME_PC)

# lib/pkgconfig/NAME.pc from cmake/NAME.pc.in (component dev).
function(vexa_install_pkgconfig name)
  vexa_path_to_prefix(VEXA_PC_TO_PREFIX "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${name}.pc.in
                 ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
endfunction()

# lib/cmake/NAME/NAMEConfig.cmake and NAMEConfigVersion.cmake (component dev).
function(vexa_install_package_config name)
  set(dir ${CMAKE_INSTALL_LIBDIR}/cmake/${name})
  vexa_path_to_prefix(VEXA_CMAKE_TO_PREFIX "${dir}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${name}Config.cmake.in
                 ${PROJECT_BINARY_DIR}/cmake/${name}Config.cmake @ONLY)
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/cmake/${name}ConfigVersion.cmake
                                   VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/cmake/${name}Config.cmake
                ${PROJECT_BINARY_DIR}/cmake/${name}ConfigVersion.cmake
          DESTINATION ${dir} COMPONENT dev)
endfunction()

# share/man/manN/PAGE from man/ (component given).
function(vexa_install_man page component)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${page})
  install(FILES ${PROJECT_SOURCE_DIR}/man/${page}
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endfunction()

# A library's static and shared forms and its headers: the shared object in
# runtime, everything to build against it in dev.
function(vexa_install_library static shared header_dir)
  install(TARGETS ${static} ${shared}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
  install(FILES ${ARGN} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${header_dir} COMPONENT dev)
endfunction()
