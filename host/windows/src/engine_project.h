// What the engine is started with: its assets, the ICU data and the app library, all under one folder
// beside the executable, and the arguments handed to the app's entry point.
#pragma once

#include "tavimo_engine.h"

#include <string>
#include <vector>

class EngineProject {
public:
    explicit EngineProject(const std::wstring& folder);

    void SetEntryArguments(std::vector<std::string> arguments);
    const std::vector<std::string>& EntryArguments() const { return entryArguments_; }

    // The engine's view of this project; it points into this object, so it lives no longer than it.
    TavimoEngineProject ForEngine();

private:
    std::wstring assetsPath_;
    std::wstring icuDataPath_;
    std::wstring appLibraryPath_;
    std::string entryPoint_;  // empty: the app library's default entry
    std::vector<std::string> entryArguments_;
    std::vector<const char*> argumentPointers_;
};
