// Apple's declarations as documented, for a compile check of the Apple branch on Linux.
#pragma once
#include <objc/objc.h>
#include <stddef.h>
#include <stdint.h>
typedef struct objc_method* Method;
extern "C" {
Class objc_getClass(const char*);
SEL sel_registerName(const char*);
const char* sel_getName(SEL);
Class object_getClass(id);
const char* object_getClassName(id);
Method class_getInstanceMethod(Class, SEL);
const char* method_getTypeEncoding(Method);
BOOL class_isMetaClass(Class);
const char* class_getName(Class);
Class objc_allocateClassPair(Class, const char*, size_t);
void objc_registerClassPair(Class);
void objc_disposeClassPair(Class);
BOOL class_addMethod(Class, SEL, IMP, const char*);
BOOL class_addIvar(Class, const char*, size_t, uint8_t, const char*);
}
