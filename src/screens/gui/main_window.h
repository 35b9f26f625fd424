#pragma once

class HomeFace;
class QQmlApplicationEngine;
class QQuickWindow;

// Loads the application's window, Main.qml of the Vesk module, over `face` into `engine`, and
// has the face follow the frames the window presents. Returns the window, or nullptr when it
// did not load. The application and the benchmark of its read load it the same way.
QQuickWindow* loadMainWindow(QQmlApplicationEngine& engine, HomeFace& face);
