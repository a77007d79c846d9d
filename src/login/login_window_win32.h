// The login window's entry points beyond its procedure (LoginProc, app/app_win32.h).
#pragma once
#include <windows.h>

// Puts the keyboard where typing starts: Password when address and user are filled in, else the address.
void focusLoginStart(HWND login);
