# Native build: unit tests of the portable core, benchmarks and the router simulator.
file(GLOB UNIT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*.cpp)
if(UNIT_SOURCES)
  add_executable(unittests ${UNIT_SOURCES})
  target_link_libraries(unittests PRIVATE tessaly_core gtest gtest_main)
  target_compile_definitions(unittests PRIVATE
    TESSALY_TESTDATA="${CMAKE_SOURCE_DIR}/../shared/testdata"
    TESSALY_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  find_package(nlohmann_json QUIET)
  if(nlohmann_json_FOUND)
    target_link_libraries(unittests PRIVATE nlohmann_json::nlohmann_json)
    target_compile_definitions(unittests PRIVATE TESSALY_HAVE_NLOHMANN=1)
  endif()
  find_package(OpenSSL QUIET)
  if(OPENSSL_FOUND)
    target_link_libraries(unittests PRIVATE OpenSSL::SSL OpenSSL::Crypto)
    target_compile_definitions(unittests PRIVATE TESSALY_HAVE_OPENSSL=1)
  endif()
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
