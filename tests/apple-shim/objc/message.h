// Apple's declarations as documented, for a compile check of the Apple branch on Linux.
#pragma once
#include <objc/objc.h>
extern "C" void objc_msgSend(void);
#if !defined(__arm64__)
extern "C" void objc_msgSend_stret(void);
#endif
