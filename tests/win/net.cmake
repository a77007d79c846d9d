# Router connection tests that need more than the plain wintests run.

# The stand-in curl has no console: under Wine a console program's console host
# inherits its output pipe and would keep it open after the program closes it.
if(TARGET fakecurl)
  set_target_properties(fakecurl PROPERTIES WIN32_EXECUTABLE ON)
endif()

# WinHTTP against the router simulator (TESSALY_SIM), and once more with the
# simulator's certificate trusted through a private CA bundle. Exit 77 = skipped.
if(TARGET wintests AND WINE_PROGRAM)
  add_test(NAME net_sim COMMAND ${CMAKE_SOURCE_DIR}/tests/net/wine-sim-tests plain $<TARGET_FILE:wintests>)
  add_test(NAME net_sim_trusted COMMAND ${CMAKE_SOURCE_DIR}/tests/net/wine-sim-tests trusted $<TARGET_FILE:wintests>)
  set_tests_properties(net_sim net_sim_trusted PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
  # The terminal window against the simulator's terminal service on port 8291.
  add_test(NAME net_sim_terminal COMMAND ${CMAKE_SOURCE_DIR}/tests/net/wine-sim-tests terminal $<TARGET_FILE:wintests>)
  set_tests_properties(net_sim_terminal PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 240)
endif()
