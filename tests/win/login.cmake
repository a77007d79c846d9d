# The DPI-sensitive Windows tests once more under the 144-DPI Wine prefix (path in
# TESSALY_WINEPREFIX_144 at test time); the plain wintests entry runs under the 96-DPI one.
if(TARGET wintests AND WINE_PROGRAM)
  set_property(TEST wintests APPEND PROPERTY ENVIRONMENT TESSALY_EXPECT_DPI=96)
  add_test(NAME wintests_dpi144
    COMMAND sh -c "[ -n \"$TESSALY_WINEPREFIX_144\" ] || { echo 'TESSALY_WINEPREFIX_144 is not set'; exit 77; }; WINEPREFIX=\"$TESSALY_WINEPREFIX_144\" TESSALY_EXPECT_DPI=144 exec \"$0\" \"$1\" --gtest_filter='*Dpi*'"
            ${WINE_PROGRAM} $<TARGET_FILE:wintests>)
  set_tests_properties(wintests_dpi144 PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
endif()
