// The six native plug-ins the app uses, each a library in "data" with one registration entry.
#pragma once

#include "tavimo_engine.h"

#include <string>

// Binds the registration entry of every plug-in library in dataFolder. Returns an empty text when all
// are there, otherwise which are missing.
std::wstring BindNativePlugins(const std::wstring& dataFolder);

// Hands each plug-in, in its fixed order, the engine's registrar for the plug-in's name.
void RegisterNativePlugins(TavimoEngine* engine);
