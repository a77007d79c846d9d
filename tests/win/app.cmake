# The shell's tests read the program's version block.
if(TARGET wintests)
  target_link_libraries(wintests PRIVATE version)
endif()
