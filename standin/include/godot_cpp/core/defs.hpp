/*
 * Supplies macros for symbol export, inlining, branch hints and turning code into text.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#if !defined(GDE_EXPORT)
#if defined(_WIN32)
#define GDE_EXPORT __declspec(dllexport)
#elif defined(__GNUC__)
#define GDE_EXPORT __attribute__((visibility("default")))
#else
#define GDE_EXPORT
#endif
#endif

#define _FORCE_INLINE_ inline
#define _ALWAYS_INLINE_ inline

#define likely(x) __builtin_expect(!!(x), 1)
#define unlikely(x) __builtin_expect(!!(x), 0)

#define _STR(m_x) #m_x
// The extra level expands m_x first; _STR applied directly would quote a macro's name.
#define _MKSTR(m_x) _STR(m_x)
