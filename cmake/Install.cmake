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

configure_file(cmake/zuxcalfirst.pc.in ${PROJECT_BINARY_DIR}/zuxcalfirst.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zuxcalfirst.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
