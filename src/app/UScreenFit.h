// Windows wholly on their screen: a window (the main window, the preview) fitted, with the
// frame its window manager draws, into its screen's available area at every scale.
#pragma once

#include <QWidget>

namespace slabling {

// Shrinks a window to the available area of the screen it is on (not below its minimum) and
// moves it, with its frame, wholly onto it: now with the frame it has or is likely to get, and
// again once the window manager has framed it (where and as large as it was asked to be, unless
// it has been placed since; after that the user places it). A maximised or full-screen window
// is left alone.
void FitOnScreen(QWidget* window);

}  // namespace slabling
