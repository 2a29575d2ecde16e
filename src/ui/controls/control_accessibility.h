#pragma once

namespace kestrone {

// Screen-reader interfaces for the page controls Qt knows nothing of: transparent labels read
// as static text (a page title as a heading), transparent sliders give their value in the
// units the page shows, and a ruler is a group of two sliders, its thumbs, each with its own
// name and value. The controls install the factory themselves; calling it again does nothing.
void InstallControlAccessibility();

}  // namespace kestrone
