/*
 * Keeps the marked classes and functions visible outside their shared library.
 */
#pragma once

#if defined(ENGINE_BUILDING_LIBRARY)
#define ENGINE_EXPORT __attribute__((visibility("default")))
#else
#define ENGINE_EXPORT __attribute__((visibility("default")))
#endif
