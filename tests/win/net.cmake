# Router connection tests that need more than the plain wintests run.

# The stand-in curl has no console: under Wine a console program's console host
# inherits its output pipe and would keep it open after the program closes it.
if(TARGET fakecurl)
  set_target_properties(fakecurl PROPERTIES WIN32_EXECUTABLE ON)
endif()
