#pragma once

#if defined(_WIN32)
#if defined(QZNET_BUILD)
#define QZNET_EXPORT __declspec(dllexport)
#else
#define QZNET_EXPORT __declspec(dllimport)
#endif
#else
#define QZNET_EXPORT __attribute__((visibility("default")))
#endif
