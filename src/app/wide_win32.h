// The platform's edge for text: the program keeps UTF-8, every Win32 call that takes or returns
// text gets UTF-16, converted here and nowhere else.
#pragma once
#include <windows.h>

#include <string>
#include <string_view>

#include "app/utf8.h"
#include "net/secure_wipe.h"

inline std::wstring widen(std::string_view text) { return utf8ToUtf16<wchar_t>(text); }
inline std::string narrow(std::wstring_view text) { return utf16ToUtf8(text.data(), text.size()); }

// Overwrites a wide buffer's whole capacity, then empties it.
inline void wipeWide(std::wstring& text) {
    secureWipe(text.data(), text.capacity() * sizeof(wchar_t));
    text.clear();
}

// The UTF-8 of a wide text written into out, which is first wiped: out never grows while it holds
// part of the text, so no copy of a secret is left behind in freed memory.
inline void assignNarrow(std::wstring_view text, std::string& out) {
    secureWipe(out);
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t unit = char16_t(text[i]);
        if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(char16_t(text[i + 1])))
            unit = joinSurrogates(unit, char16_t(text[++i]));
        else if (isHighSurrogate(unit) || isLowSurrogate(unit))
            unit = kReplacementCharacter;
        appendUtf8(unit, out);
    }
}

// The whole text of a window. The wide copy is wiped: the text may be a password.
inline void readWindowText(HWND window, std::string& out) {
    const int length = GetWindowTextLengthW(window);
    std::wstring wide(size_t(length > 0 ? length : 0) + 1, L'\0');
    const int copied = length > 0 ? GetWindowTextW(window, wide.data(), int(wide.size())) : 0;
    assignNarrow(std::wstring_view(wide.data(), size_t(copied > 0 ? copied : 0)), out);
    wipeWide(wide);
}

inline std::string windowText(HWND window) {
    std::string text;
    readWindowText(window, text);
    return text;
}

inline BOOL setWindowText(HWND window, std::string_view text) { return SetWindowTextW(window, widen(text).c_str()); }

inline int messageBox(HWND owner, std::string_view text, std::string_view title, UINT flags) {
    return MessageBoxW(owner, widen(text).c_str(), widen(title).c_str(), flags);
}
