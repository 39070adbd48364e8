// Apple's declarations as documented, for a compile check of the Apple branch on Linux: the
// availability markers of objc4's runtime/objc-api.h that the messaging primitives carry.
#pragma once
// Unavailable on arm64 (the stret dispatch): naming such a function there is a compile error.
#if defined(__arm64__)
#define OBJC_ARM64_UNAVAILABLE __attribute__((unavailable("not available in arm64")))
#else
#define OBJC_ARM64_UNAVAILABLE
#endif
