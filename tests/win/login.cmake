# The DPI-sensitive Windows tests once more under the 144-DPI Wine prefix (path in
# TESSALY_WINEPREFIX_144 at test time); the plain wintests entry runs under the 96-DPI one.
# The run fails when '*Dpi*' selects no test.
if(TARGET wintests AND WINE_PROGRAM)
  set_property(TEST wintests APPEND PROPERTY ENVIRONMENT TESSALY_EXPECT_DPI=96)
  add_test(NAME wintests_dpi144
    COMMAND sh -c "[ -n \"$TESSALY_WINEPREFIX_144\" ] || { echo 'TESSALY_WINEPREFIX_144 is not set (scripts/test sets it)'; exit 1; }; WINEPREFIX=\"$TESSALY_WINEPREFIX_144\" TESSALY_EXPECT_DPI=144 exec \"$0\" '*Dpi*' \"$1\" \"$2\""
            ${CMAKE_SOURCE_DIR}/tests/win/run-filtered ${WINE_PROGRAM} $<TARGET_FILE:wintests>)
  set_tests_properties(wintests_dpi144 PROPERTIES TIMEOUT 300)
endif()
