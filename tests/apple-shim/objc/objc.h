// Apple's declarations as documented, for a compile check of the Apple branch on Linux.
#pragma once
typedef struct objc_class* Class;
typedef struct objc_object {
  Class isa;
} * id;
typedef struct objc_selector* SEL;
typedef void (*IMP)(void);
#if defined(__arm64__)
typedef bool BOOL;
#else
typedef signed char BOOL;
#endif
#define YES ((BOOL)1)
#define NO ((BOOL)0)
#define Nil nullptr
#define nil nullptr
