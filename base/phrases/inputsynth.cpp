#include "inputsynth.h"

#include <QDebug>

#include <platform/desktop.h>

namespace {

constexpr int EmptyMouseAction = 7;
constexpr double NormalisedExtent = 65536.0;

} // namespace

namespace InputSynth {

bool mouseFlags(int action, std::uint32_t* flags)
{
    using namespace platform;
    constexpr std::uint32_t move = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    std::uint32_t value = 0;
    switch (action) {
    case 0:
        value = move;
        break;
    case 1:
        value = move | MOUSEEVENTF_LEFTDOWN;
        break;
    case 2:
        value = move | MOUSEEVENTF_LEFTUP;
        break;
    case 3:
        value = move | MOUSEEVENTF_RIGHTDOWN;
        break;
    case 4:
        value = move | MOUSEEVENTF_RIGHTUP;
        break;
    case 5:
        value = move | MOUSEEVENTF_MIDDLEDOWN;
        break;
    case 6:
        value = move | MOUSEEVENTF_MIDDLEUP;
        break;
    case EmptyMouseAction:
        value = 0;
        break;
    default:
        return false;
    }
    if (flags)
        *flags = value;
    return true;
}

int normalised(double pixel, int extent)
{
    if (extent <= 0)
        return 0;
    return static_cast<int>(pixel / extent * NormalisedExtent);
}

} // namespace InputSynth

void KeyEventData(int key, int action)
{
    qDebug() << "KeyEventData:" << key;
    if (action == KeyActionNone)
        return;
    const std::uint32_t flags = action == KeyActionUp ? platform::KEYEVENTF_KEYUP : 0;
    platform::desktop().sendKeyboardInput(static_cast<std::uint16_t>(key), 0, flags);
}

void MouseEventData(int x, int y, int action)
{
    std::uint32_t flags = 0;
    if (!InputSynth::mouseFlags(action, &flags))
        return;
    if (action == EmptyMouseAction)
        platform::desktop().sendMouseInput(0, 0, 0, 0);
    else
        platform::desktop().sendMouseInput(x, y, 0, flags);
}
