// Apple's declarations as documented, for a compile check of the Apple branch on Linux: objc4's
// runtime/message.h without the old dispatch prototypes. The stret primitives are declared on every
// architecture and unavailable on arm64; fpret and fp2ret exist on x86_64 only.
#pragma once
#include <objc/objc-api.h>
#include <objc/objc.h>
#include <objc/runtime.h>
extern "C" {
void objc_msgSend(void);
void objc_msgSendSuper(void);
void objc_msgSend_stret(void) OBJC_ARM64_UNAVAILABLE;
void objc_msgSendSuper_stret(void) OBJC_ARM64_UNAVAILABLE;
#if defined(__x86_64__)
void objc_msgSend_fpret(void);
void objc_msgSend_fp2ret(void);
#endif
}
