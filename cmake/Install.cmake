# Installs the module, its header, a CMake package (find_package(ZUXCalFirst)
# gives ZUXCalFirst::ZUXCalFirstDLL) and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS ZUXCalFirstDLL EXPORT ZUXCalFirstTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/calfirst.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(CALFIRST_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZUXCalFirst)
install(EXPORT ZUXCalFirstTargets NAMESPACE ZUXCalFirst::
  DESTINATION ${CALFIRST_CMAKE_DIR})
file(WRITE ${PROJECT_BINARY_DIR}/ZUXCalFirstConfig.cmake
  "include(\${CMAKE_CURRENT_LIST_DIR}/ZUXCalFirstTargets.cmake)\n")
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ZUXCalFirstConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ZUXCalFirstConfig.cmake
              ${PROJECT_BINARY_DIR}/ZUXCalFirstConfigVersion.cmake
  DESTINATION ${CALFIRST_CMAKE_DIR})

# The .pc file names the prefix relative to its own folder, so that an
# install into another prefix (cmake --install --prefix, DESTDIR, a package
# unpacked elsewhere) still points at its own header and module.
set(CALFIRST_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(CALFIRST_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(CALFIRST_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(CALFIRST_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH up /prefix/${CALFIRST_PKGCONFIG_DIR} /prefix)
  string(REGEX REPLACE "/$" "" up "${up}")
  set(CALFIRST_PC_PREFIX "\${pcfiledir}/${up}")
  set(CALFIRST_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(CALFIRST_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
# A program linked through the .pc file finds the module without
# LD_LIBRARY_PATH: outside the linker's own folders the flags carry a run
# path to the libdir pkg-config resolved. Windows finds DLLs on its own path.
set(CALFIRST_PC_RPATH "")
if(NOT WIN32)
  list(FIND CMAKE_C_IMPLICIT_LINK_DIRECTORIES "${CMAKE_INSTALL_FULL_LIBDIR}" implicit)
  if(implicit EQUAL -1)
    set(CALFIRST_PC_RPATH " -Wl,-rpath,\${libdir}")
  endif()
endif()
configure_file(cmake/zuxcalfirst.pc.in ${PROJECT_BINARY_DIR}/zuxcalfirst.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zuxcalfirst.pc DESTINATION ${CALFIRST_PKGCONFIG_DIR})

# An installed program finds the module through a run path relative to its
# own folder, so that the prefix works wherever it is put, without
# LD_LIBRARY_PATH.
function(calfirst_install_rpath target)
  if(NOT WIN32 AND NOT APPLE)
    file(RELATIVE_PATH to_libdir ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${to_libdir}")
  endif()
endfunction()
