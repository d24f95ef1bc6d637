// Facts about the platform the game runs on, decided at compile time.
#pragma once

#if defined(__APPLE__)
#include <TargetConditionals.h>
#endif

namespace orv {

// True on phones and tablets (Android, iOS): touch first, lower default quality.
constexpr bool is_mobile_platform() {
#if defined(__ANDROID__)
    return true;
#elif defined(__APPLE__)
#if defined(TARGET_OS_IPHONE) && TARGET_OS_IPHONE
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

}  // namespace orv
