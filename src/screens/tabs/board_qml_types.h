#pragma once

// Registers the kitchen board's C++ types with QML under the given module URI: the tab's
// order list, its button actions and scroll position tracker, the dialog state and the card
// rules. (OrderHelper is a root object of the application state.)
void registerBoardQmlTypes(const char *uri);
