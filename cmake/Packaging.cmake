# Release packages made by CPack from the install rules:
#   Windows (MinGW): ZUXCalFirst-<version>-win32.zip / -win64.zip, with both
#     configurations when packed with cpack -C "Release;Debug";
#   Linux: the library .deb (module, header, CMake package, pkg-config file),
#     the calfirst tool .deb and, when the Python module is built, the
#     python3-calfirst .deb;
#   everywhere: the source archive (cpack --config CPackSourceConfig.cmake).
# scripts/release.sh builds and checks all of them, and packs the NuGet
# package (bindings/dotnet/nuget) from the modules of these builds.

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR ${CALFIRST_VENDOR})
set(CPACK_PACKAGE_CONTACT ${CALFIRST_VENDOR})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/packages)

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-source)
# What git ignores, as regular expressions over absolute paths, anchored at
# the source folder, which may itself lie under a build folder.
string(REGEX REPLACE "([][+.*?()^$|\\])" "\\\\\\1" source_dir_regex "${PROJECT_SOURCE_DIR}")
set(CPACK_SOURCE_IGNORE_FILES
  "^${source_dir_regex}/\\.git(/|$)"
  "^${source_dir_regex}/(build[^/]*|out|\\.venv)/"
  "^${source_dir_regex}/samples\\.picks\\.csv$"
  "^${source_dir_regex}/python/(build|\\.venv|\\.pytest_cache|[^/]*\\.egg-info)/"
  "^${source_dir_regex}/tools/review-page/(node_modules|dist)/"
  "^${source_dir_regex}/tools/review-page/\\.npm-install\\.lock$"
  "/(__pycache__|\\.hypothesis)/"
  "\\.o$")

if(WIN32)
  # CPack's own guess of the bitness knows MSVC only.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()
  set(CPACK_GENERATOR ZIP)

  # What a host needs beside the module: the .def file for other linkers,
  # the host programmers' page of the docs as text, the licence and the
  # .NET binding.
  set(host_readme ${PROJECT_BINARY_DIR}/README.txt)
  file(READ ${PROJECT_SOURCE_DIR}/docs/hosts.md hosts_page)
  file(WRITE ${host_readme} "ZUXCalFirst ${PROJECT_VERSION}\n\n${hosts_page}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/hosts.md)

  install(FILES ${host_readme} DESTINATION .)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
  install(FILES cmake/ZUXCalFirstDLL.def DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES bindings/dotnet/CalFirst.cs DESTINATION bindings/dotnet)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL library)
  if(TARGET calfirst)
    list(APPEND CPACK_COMPONENTS_ALL tool)
  endif()
  if(TARGET _calfirst)
    list(APPEND CPACK_COMPONENTS_ALL python)
  endif()
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  # The tool links the module from this build; its package dependency is
  # the library component's.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

  set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libzuxcalfirst)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libdevel)
  # Each description follows the project's one-line summary.
  string(CONCAT CPACK_COMPONENT_LIBRARY_DESCRIPTION
    "The module libZUXCalFirstDLL.so, its C header calfirst.h, a CMake\n"
    "package (find_package(ZUXCalFirst)) and a pkg-config file (zuxcalfirst).")

  set(CPACK_DEBIAN_TOOL_PACKAGE_NAME calfirst)
  set(CPACK_COMPONENT_TOOL_DEPENDS library)
  string(CONCAT CPACK_COMPONENT_TOOL_DESCRIPTION
    "The command-line tool calfirst: reads SEG-2, SEG-Y, Seismic Unix,\n"
    "miniSEED, sound and text files, picks the first arrival of every trace\n"
    "with ZUXCalFirst and writes a table, CSV, JSON Lines or travel times for\n"
    "tomography, and plots of the traces.")

  if(TARGET _calfirst)
    # The package calfirst for Debian's python3, where Debian keeps its own
    # modules; the extension module is built for one Python version.
    set(dist_packages lib/python3/dist-packages)
    get_target_property(suffix _calfirst SUFFIX)
    if(NOT suffix MATCHES "cpython-3([0-9]+)")
      message(FATAL_ERROR "calfirst's Python module has no CPython version in its suffix: ${suffix}")
    endif()
    math(EXPR next_minor "${CMAKE_MATCH_1} + 1")
    set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-calfirst)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
    set(CPACK_COMPONENT_PYTHON_DEPENDS library)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= 3.${CMAKE_MATCH_1}), python3 (<< 3.${next_minor}), python3-numpy, python3-pandas")
    set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS python3-matplotlib)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-dask, python3-distributed")
    string(CONCAT CPACK_COMPONENT_PYTHON_DESCRIPTION
      "The Python package calfirst for numpy and pandas: picks, reads waveform\n"
      "files, explains a pick and plots it with matplotlib.")
    # Only the package installs these: a plain install of a tree that builds
    # the module for pip leaves them out.
    install(TARGETS _calfirst LIBRARY DESTINATION ${dist_packages}/calfirst
      COMPONENT python EXCLUDE_FROM_ALL)
    install(DIRECTORY python/calfirst/ DESTINATION ${dist_packages}/calfirst
      COMPONENT python EXCLUDE_FROM_ALL
      FILES_MATCHING PATTERN "*.py" PATTERN "py.typed" PATTERN "__pycache__" EXCLUDE)
    # The distribution's metadata, so that importlib.metadata and pip know it;
    # its summary is pyproject.toml's.
    file(STRINGS ${PROJECT_SOURCE_DIR}/python/pyproject.toml summary REGEX "^description = \"")
    string(REGEX REPLACE "^description = \"(.*)\"$" "\\1" summary "${summary}")
    set(dist_info ${PROJECT_BINARY_DIR}/calfirst-${PROJECT_VERSION}.dist-info)
    file(WRITE ${dist_info}/METADATA
      "Metadata-Version: 2.1\nName: calfirst\nVersion: ${PROJECT_VERSION}\nSummary: ${summary}\n"
      "License: MIT\nRequires-Python: >=3.8\nRequires-Dist: numpy\nRequires-Dist: pandas\n")
    file(WRITE ${dist_info}/INSTALLER "dpkg\n")
    file(WRITE ${dist_info}/top_level.txt "calfirst\n")
    install(DIRECTORY ${dist_info} DESTINATION ${dist_packages} COMPONENT python EXCLUDE_FROM_ALL)
    install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/python3-calfirst
      RENAME copyright COMPONENT python EXCLUDE_FROM_ALL)
  endif()

  # Debian keeps each package's licence as its copyright file.
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libzuxcalfirst
    RENAME copyright COMPONENT library)
  if(TARGET calfirst)
    install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/calfirst
      RENAME copyright COMPONENT tool)
  endif()
endif()

include(CPack)
