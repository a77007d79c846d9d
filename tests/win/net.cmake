# Router connection tests that need more than the plain wintests run.

# The stand-in curl has no console: under Wine a console program's console host
# inherits its output pipe and would keep it open after the program closes it.
if(TARGET fakecurl)
  set_target_properties(fakecurl PROPERTIES WIN32_EXECUTABLE ON)
endif()
# The curl plumbing and login tests start it from wintests' own folder.
if(TARGET wintests AND TARGET fakecurl)
  add_dependencies(wintests fakecurl)
endif()

# The transport against the router simulator (TESSALY_SIM), and once more with the
# simulator's certificate trusted through a private CA bundle. These suites run
# only through their wrapper: the plain wintests entry leaves them out by its filter.
if(TARGET wintests AND WINE_PROGRAM)
  set_property(TEST wintests APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-TransportSim.*:TransportTrusted.*:TerminalSim.*")
  add_test(NAME net_sim COMMAND ${CMAKE_SOURCE_DIR}/tests/net/wine-sim-tests plain $<TARGET_FILE:wintests>)
  add_test(NAME net_sim_trusted COMMAND ${CMAKE_SOURCE_DIR}/tests/net/wine-sim-tests trusted $<TARGET_FILE:wintests>)
  set_tests_properties(net_sim net_sim_trusted PROPERTIES TIMEOUT 300)
  # The terminal window against the simulator's terminal service on port 8291.
  add_test(NAME net_sim_terminal COMMAND ${CMAKE_SOURCE_DIR}/tests/net/wine-sim-tests terminal $<TARGET_FILE:wintests>)
  set_tests_properties(net_sim_terminal PROPERTIES TIMEOUT 240)
endif()
