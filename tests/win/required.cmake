# The Windows test build needs what its tests use: a missing piece stops the configure
# step instead of leaving tests out quietly.
if(NOT TARGET wintests)
  message(FATAL_ERROR "no Windows test program: googletest sources not found in GTEST_SRC (${GTEST_SRC})")
endif()
if(CMAKE_CROSSCOMPILING AND NOT WINE_PROGRAM)
  message(FATAL_ERROR "cross build without Wine: the Windows tests cannot run (install wine)")
endif()
