#pragma once

#include <cstdint>

// One placement of the main window as the settings file stores it: the outer
// left and top edges on the screen, the inner width and the inner height with
// the menu bar included.
struct WindowBounds {
    int64_t left = 0;
    int64_t top = 0;
    int64_t width = 0;
    int64_t height = 0;
};

// What the main window tells SaveSettings about itself when the program ends.
// While the window is minimised its current geometry is meaningless, so the
// bounds recorded just before it was minimised are stored instead.
struct WindowGeometry {
    WindowBounds current;
    bool minimised = false;
    WindowBounds restoreBounds; // all 0 until the window is first minimised

    const WindowBounds& stored() const { return minimised ? restoreBounds : current; }
};
