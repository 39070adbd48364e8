// Apple's declarations as documented, for a compile check of the Apple branch on Linux.
#pragma once
extern "C" void* _Block_copy(const void*);
extern "C" void _Block_release(const void*);
