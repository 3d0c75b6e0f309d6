# calfirst review: the server, its session and the picks file, and the page
# built by Vite from tools/review-page and compiled into the program.
# Included from tools/CMakeLists.txt once calfirst_tool_lib exists.

set(REVIEW_DIR ${CMAKE_CURRENT_LIST_DIR})
set(REVIEW_PAGE_DIR ${PROJECT_SOURCE_DIR}/tools/review-page)
set(REVIEW_PAGE_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/review_page_assets.cpp)

find_program(NODE_EXECUTABLE node)
if(NODE_EXECUTABLE AND EXISTS ${REVIEW_PAGE_DIR}/node_modules/vite/package.json)
  file(GLOB_RECURSE page_sources CONFIGURE_DEPENDS ${REVIEW_PAGE_DIR}/src/* ${REVIEW_PAGE_DIR}/public/*)
  add_custom_command(OUTPUT ${REVIEW_PAGE_SOURCE}
    COMMAND ${NODE_EXECUTABLE} node_modules/vite/bin/vite.js build --logLevel warn --emptyOutDir
            --outDir ${CMAKE_CURRENT_BINARY_DIR}/review-page
    COMMAND ${CMAKE_COMMAND} -DPAGE=${CMAKE_CURRENT_BINARY_DIR}/review-page -DOUT=${REVIEW_PAGE_SOURCE}
            -P ${REVIEW_DIR}/embed_page.cmake
    WORKING_DIRECTORY ${REVIEW_PAGE_DIR}
    DEPENDS ${page_sources} ${REVIEW_PAGE_DIR}/index.html ${REVIEW_PAGE_DIR}/vite.config.js
            ${REVIEW_PAGE_DIR}/package-lock.json ${REVIEW_DIR}/embed_page.cmake
    COMMENT "Building the review page")
  set(CALFIRST_REVIEW_PAGE ON)
else()
  message(STATUS "calfirst review: page left out (needs node and `npm ci` in tools/review-page)")
  add_custom_command(OUTPUT ${REVIEW_PAGE_SOURCE}
    COMMAND ${CMAKE_COMMAND} -DOUT=${REVIEW_PAGE_SOURCE} -P ${REVIEW_DIR}/embed_page.cmake
    DEPENDS ${REVIEW_DIR}/embed_page.cmake)
  set(CALFIRST_REVIEW_PAGE OFF)
endif()

add_library(calfirst_review_lib STATIC
  ${REVIEW_DIR}/request_gate.cpp
  ${REVIEW_DIR}/request_reader.cpp
  ${REVIEW_DIR}/review_api.cpp
  ${REVIEW_DIR}/review_checks.cpp
  ${REVIEW_DIR}/review_command.cpp
  ${REVIEW_DIR}/review_gathers.cpp
  ${REVIEW_DIR}/review_loader.cpp
  ${REVIEW_DIR}/review_server.cpp
  ${REVIEW_DIR}/review_session.cpp
  ${REVIEW_PAGE_SOURCE})
target_link_libraries(calfirst_review_lib PUBLIC calfirst_tool_lib calfirst_account PkgConfig::HTTPLIB)
calfirst_warnings(calfirst_review_lib)
target_link_libraries(calfirst PRIVATE calfirst_review_lib)

# The manual page, from the same option definitions as --help; made where
# the build can run what it builds.
if(NOT CMAKE_CROSSCOMPILING OR CMAKE_CROSSCOMPILING_EMULATOR)
  add_executable(calfirst_man ${CALFIRST_TOOL_DIR}/man_main.cpp)
  target_link_libraries(calfirst_man PRIVATE calfirst_review_lib)
  target_compile_definitions(calfirst_man PRIVATE CALFIRST_VERSION="${PROJECT_VERSION}")
  calfirst_warnings(calfirst_man)
  set(CALFIRST_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/calfirst.1)
  add_custom_command(OUTPUT ${CALFIRST_MAN_PAGE} COMMAND calfirst_man ${CALFIRST_MAN_PAGE} DEPENDS calfirst_man
                     COMMENT "Writing the manual page calfirst.1")
  add_custom_target(calfirst_man_page ALL DEPENDS ${CALFIRST_MAN_PAGE})
  install(FILES ${CALFIRST_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
endif()
if(TARGET calfirst_tool_tests)
  target_link_libraries(calfirst_tool_tests PRIVATE calfirst_review_lib GTest::gtest GTest::gtest_main)
endif()

if(CALFIRST_BUILD_TESTS)
  file(GLOB review_test_sources CONFIGURE_DEPENDS ${REVIEW_DIR}/tests/*_test.cpp)
  add_executable(calfirst_review_tests ${review_test_sources})
  target_link_libraries(calfirst_review_tests PRIVATE calfirst_review_lib GTest::gtest GTest::gtest_main)
  target_include_directories(calfirst_review_tests PRIVATE ${CALFIRST_TOOL_DIR}/tests ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(calfirst_review_tests PRIVATE
    CALFIRST_EXE="$<TARGET_FILE:calfirst>" CALFIRST_SAMPLES_DIR="${PROJECT_SOURCE_DIR}/samples"
    CALFIRST_FIXTURE_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  add_dependencies(calfirst_review_tests calfirst)
  calfirst_warnings(calfirst_review_tests)
  # One label: a list here would reach ctest as "LABELS tool review", of
  # which only the first counts, and `ctest -L review` would miss them.
  gtest_discover_tests(calfirst_review_tests DISCOVERY_MODE PRE_TEST PROPERTIES LABELS review)
endif()

# The page in headless chromium through playwright-core (scripts/test.sh
# installs both); not under valgrind, which would run node and chromium.
if(CALFIRST_BUILD_TESTS AND CALFIRST_REVIEW_PAGE)
  add_test(NAME calfirst_review_page_e2e
    COMMAND ${NODE_EXECUTABLE} --test --test-reporter=spec ${REVIEW_PAGE_DIR}/e2e/review.test.mjs)
  set_tests_properties(calfirst_review_page_e2e PROPERTIES
    LABELS "tool;review;browser"
    TIMEOUT 180
    ENVIRONMENT "CALFIRST_EXE=$<TARGET_FILE:calfirst>;CALFIRST_SAMPLES_DIR=${PROJECT_SOURCE_DIR}/samples;REVIEW_E2E_WORK=${CMAKE_CURRENT_BINARY_DIR}")
endif()
