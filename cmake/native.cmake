# Native build: unit tests of the portable core, benchmarks and the router simulator.
# The test build needs everything its tests use: a missing package stops the
# configure step instead of compiling tests out.
if(NOT TARGET gtest OR NOT TARGET gtest_main)
  message(FATAL_ERROR "googletest sources not found in GTEST_SRC (${GTEST_SRC}): install googletest")
endif()
find_package(nlohmann_json REQUIRED)
find_package(OpenSSL REQUIRED)

set(TESSALY_TESTDATA_DIR ${CMAKE_SOURCE_DIR}/../shared/testdata CACHE PATH "Shared test data (the JSON parsing suite)")

file(GLOB UNIT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*.cpp)
if(UNIT_SOURCES)
  add_executable(unittests ${UNIT_SOURCES})
  target_link_libraries(unittests PRIVATE tessaly_core gtest gtest_main
    nlohmann_json::nlohmann_json OpenSSL::SSL OpenSSL::Crypto)
  target_compile_definitions(unittests PRIVATE
    TESSALY_TESTDATA="${TESSALY_TESTDATA_DIR}"
    TESSALY_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME unittests COMMAND unittests)
endif()

# Secrets left in freed memory: a program of its own, as it replaces the global allocator.
file(GLOB SECRET_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/secrets/*.cpp)
if(SECRET_TEST_SOURCES)
  add_executable(secrettests ${SECRET_TEST_SOURCES} ${CMAKE_SOURCE_DIR}/tests/unit/fake_transport.cpp)
  target_link_libraries(secrettests PRIVATE tessaly_core gtest gtest_main)
  add_test(NAME secrettests COMMAND secrettests)
endif()

if(TESSALY_SIM AND EXISTS ${CMAKE_SOURCE_DIR}/sim/CMakeLists.txt)
  add_subdirectory(sim)
endif()

if(TESSALY_BENCH AND EXISTS ${CMAKE_SOURCE_DIR}/bench/CMakeLists.txt)
  add_subdirectory(bench)
endif()
