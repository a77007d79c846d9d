// Memory of an answer already read: its whole pages go back to the system while the block that
// holds them stays allocated (their bytes may then read as anything). Portable.
#pragma once

void releaseReadText(const char* begin, const char* end);
