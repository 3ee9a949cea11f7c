#pragma once

// Registers the home page's C++ types with QML under the given module URI: its controller,
// the tab bar's state and clock, the notify overlay's state and the message bar.
void registerHomePageQmlTypes(const char *uri);
