#pragma once

#if defined(_WIN32)
#if defined(QZBRIDGE_BUILD)
#define QZBRIDGE_EXPORT __declspec(dllexport)
#else
#define QZBRIDGE_EXPORT __declspec(dllimport)
#endif
#else
#define QZBRIDGE_EXPORT __attribute__((visibility("default")))
#endif
