# Win32 layer, the client executable and the Windows test program.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)

file(GLOB_RECURSE WIN_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*_win32.cpp)
list(FILTER WIN_SOURCES EXCLUDE REGEX "/main_win32\\.cpp$")
add_library(tessaly_win STATIC ${WIN_SOURCES})
target_link_libraries(tessaly_win PUBLIC tessaly_core
  ws2_32 secur32 crypt32 bcrypt comctl32 comdlg32 shell32 gdi32 user32 kernel32 uxtheme)

if(MINGW)
  # One self-contained exe: no MinGW runtime DLLs to ship.
  set(WIN_STATIC_LINK -static -static-libgcc -static-libstdc++)
else()
  set(WIN_STATIC_LINK "")
endif()

add_executable(tessaly WIN32 src/app/main_win32.cpp src/res/tessaly.rc)
target_link_libraries(tessaly PRIVATE tessaly_win)
target_link_options(tessaly PRIVATE ${WIN_STATIC_LINK})
set_target_properties(tessaly PROPERTIES OUTPUT_NAME tessaly)
# The version resource, the installer and the portable zip all take the project's version.
configure_file(src/res/version.h.in ${CMAKE_BINARY_DIR}/generated/tessaly_version.h @ONLY)
target_include_directories(tessaly PRIVATE ${CMAKE_BINARY_DIR}/generated)
include(cmake/package.cmake)

file(GLOB WINTEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win/*.cpp)
if(WINTEST_SOURCES AND TARGET gtest)
  add_executable(wintests ${WINTEST_SOURCES})
  target_link_libraries(wintests PRIVATE tessaly_win gtest winhttp)
  target_link_options(wintests PRIVATE ${WIN_STATIC_LINK})
  add_test(NAME wintests COMMAND wintests)
  set_tests_properties(wintests PROPERTIES TIMEOUT 600)
endif()

# Small helper programs the Windows tests start (stand-in curl, window driver).
file(GLOB WINTOOL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win/tools/*.cpp)
foreach(src ${WINTOOL_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE user32 kernel32 gdi32 comctl32)
  target_link_options(${name} PRIVATE ${WIN_STATIC_LINK})
endforeach()

# Further Windows test entries (Wine prefixes, simulator wrappers), one fragment per area.
file(GLOB WINTEST_FRAGMENTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win/*.cmake)
foreach(fragment ${WINTEST_FRAGMENTS})
  include(${fragment})
endforeach()
