/*
 * Builds the engine's start-up paths from one folder and lends them out as raw pointers into its
 * own strings.
 */
#include "engine_project.h"

EngineProject::EngineProject(const std::wstring& folder)
    : assetsPath_(folder + L"\\assets"), icuDataPath_(folder + L"\\icudtl.dat"),
      appLibraryPath_(folder + L"\\app.so") {}

void EngineProject::SetEntryArguments(std::vector<std::string> arguments) { entryArguments_ = std::move(arguments); }

TavimoEngineProject EngineProject::ForEngine() {
    // Rebuilt on each call because the arguments may have been replaced; argument pointers from an
    // earlier result should not be used after that.
    argumentPointers_.clear();
    for (const std::string& argument : entryArguments_) {
        argumentPointers_.push_back(argument.c_str());
    }
    TavimoEngineProject project{};
    project.assets_path = assetsPath_.c_str();
    project.icu_data_path = icuDataPath_.c_str();
    project.app_library_path = appLibraryPath_.c_str();
    project.entry_point = entryPoint_.c_str();
    project.entry_argument_count = static_cast<int>(argumentPointers_.size());
    project.entry_arguments = argumentPointers_.empty() ? nullptr : argumentPointers_.data();
    return project;
}
