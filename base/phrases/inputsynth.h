#pragma once

#include <cstdint>

// Synthetic keyboard and mouse input for pasting a phrase into the messenger. Each call sends
// exactly one input through the desktop and ignores whether the system took it.

// Keyboard actions: 1 key up, -1 no input at all, anything else key down.
constexpr int KeyActionUp = 1;
constexpr int KeyActionNone = -1;

// Writes "KeyEventData:" and the key code to the debug output; then, unless `action` is -1,
// sends the virtual key `key` (no scan code), released when `action` is 1, else pressed.
void KeyEventData(int key, int action);

// Mouse actions 0 to 6 are absolute moves to (x, y) combined with: nothing, left down, left
// up, right down, right up, middle down, middle up. Action 7 is an empty input (no flags, no
// movement); any other action sends nothing. The coordinates are normalised, 0 to 65536
// across the screen.
void MouseEventData(int x, int y, int action);

namespace InputSynth {

// The flags MouseEventData sends for `action`; false when it sends nothing at all.
bool mouseFlags(int action, std::uint32_t* flags);

// A screen position normalised to 0..65536 across an extent of `extent` pixels, truncated.
int normalised(double pixel, int extent);

} // namespace InputSynth
