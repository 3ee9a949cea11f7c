#pragma once

// Registers the kitchen board's C++ types with QML under the given module URI: the tab's
// order list, its button actions and scroll position tracker, the card rules and OrderHelper.
void registerBoardQmlTypes(const char *uri);
