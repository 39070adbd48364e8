// Apple's declarations as documented, for a compile check of the Apple branch on Linux: the
// locale-taking C functions libc++'s headers call on Apple platforms, as Libc's xlocale/_stdio.h
// and xlocale/_stdlib.h declare them. locale_t and the rest of the C library are glibc's.
#pragma once
#include <locale.h>
#include <stdarg.h>
#include <stddef.h>
// xlocale/_ctype.h has isdigit_l and isxdigit_l as functions taking a locale_t, which may be 0 (the
// C locale); glibc declares the same functions but shadows them with macros that read the locale.
#undef isdigit_l
#undef isxdigit_l
extern "C" {
int asprintf_l(char**, locale_t, const char*, ...);
int snprintf_l(char* __restrict, size_t, locale_t, const char* __restrict, ...);
int sscanf_l(const char* __restrict, locale_t, const char* __restrict, ...);
double strtod_l(const char*, char**, locale_t);
float strtof_l(const char*, char**, locale_t);
long double strtold_l(const char*, char**, locale_t);
long long strtoll_l(const char*, char**, int, locale_t);
unsigned long long strtoull_l(const char*, char**, int, locale_t);
}
