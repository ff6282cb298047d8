#pragma once

// Factories of the plug-in services the program adds, each at its default
// settings. Each service lives in zenvel/services/<name>/; the factory of one
// with a GTK presenter (dialog, process) is defined in zenvel/gtk/services.cpp.

#include <zenvel/plugin.h>

#include <memory>

namespace zenvel::plugins {

// Text-file and file-system access, bounded by the application's fs scope.
std::unique_ptr<Plugin> fs();
// Native open, save, message, ask and confirm dialogs.
std::unique_ptr<Plugin> dialog();
// Opens addresses and paths with the system's handler, bounded by the opener scope.
std::unique_ptr<Plugin> opener();
// Exit and restart of the process.
std::unique_ptr<Plugin> process();
// Update check, download, signature check and install; reads the "updater"
// entry of the configuration's plugin settings at set-up.
std::unique_ptr<Plugin> updater();

}  // namespace zenvel::plugins
