// Keeps the panel's instrument windows above the background where the window system
// does not do it by itself.
#pragma once

#include <string>

class QWidget;

namespace vantrel::samples {

// Call before the background window is first shown.
void handToWindowManager(QWidget& background);

// Call once the background window is shown.
void keepInstrumentsAbove(QWidget& background, const std::string& panelName);

}  // namespace vantrel::samples
