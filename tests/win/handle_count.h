// Handles of one process, from the system's handle table (GetProcessHandleCount answers 0 under
// Wine). Shared by the tests and the e2e driver.
#pragma once
#include <windows.h>

#include <string>

// Asks NtQuerySystemInformation for the handle table of the whole system and counts the entries
// owned by the given process; -1 means the function was not found or the query failed.
inline int handleCount(DWORD processId) {
    struct Entry {
        ULONG process;
        BYTE type, flags;
        USHORT handle;
        void* object;
        ACCESS_MASK access;
    };
    using Query = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
    auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return -1;
    constexpr ULONG kSystemHandleInformation = 16;
    constexpr LONG kInfoLengthMismatch = LONG(0xC0000004);
    std::string buffer(1 << 16, '\0');
    ULONG needed = 0;
    LONG status;
    // The table's size is not known beforehand and changes while processes run, so the buffer
    // doubles from 64 KB until the answer fits.
    while ((status = query(kSystemHandleInformation, buffer.data(), ULONG(buffer.size()), &needed)) ==
           kInfoLengthMismatch)
        buffer.resize(buffer.size() * 2);
    if (status != 0) return -1;
    ULONG entries = *reinterpret_cast<const ULONG*>(buffer.data());
    // The entries follow the count at pointer alignment: offset 8 in a 64-bit build, 4 in a 32-bit
    // one.
    auto* entry = reinterpret_cast<const Entry*>(buffer.data() + sizeof(void*));
    int count = 0;
    for (ULONG i = 0; i < entries; ++i) count += entry[i].process == processId;
    return count;
}
