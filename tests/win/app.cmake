# The shell's tests read the program's version block.
if(TARGET wintests)
  target_link_libraries(wintests PRIVATE version)
  # They also read tessaly.exe's own resources beside the test program.
  add_dependencies(wintests tessaly)
endif()
