// Finds and loads the filter module the way any host does: dlopen, then the
// six entry points and the platform configuration by name, then the
// interface version check.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plaintx.h"

namespace ptx::host {

struct FilterApi {
    PFN_GETFILTERINFO getFilterInfo = nullptr;
    PFN_GETFILTERPREF getFilterPref = nullptr;
    PFN_OPENTEXTIMPORT openTextImport = nullptr;
    PFN_GETTEXTIMPORTTOKEN getTextImportToken = nullptr;
    PFN_CLOSETEXTIMPORT closeTextImport = nullptr;
    PFN_DISPDIALOG dispDialog = nullptr;
    PFN_ptxplat_set_user setUser = nullptr;
    PFN_ptxplat_set_file_prompt setFilePrompt = nullptr;
    PFN_ptxplat_mark_removable markRemovable = nullptr;
    PFN_ptxplat_heap_info heapInfo = nullptr;        // optional
    PFN_ptxplat_open_handles openHandles = nullptr;  // optional
    PFN_ptxplat_set_code_pages setCodePages = nullptr;  // optional: a module without it converts 437 -> 1252
    PFN_ptxplat_set_lf_view setLfView = nullptr;     // optional
    PFN_ptxplat_set_read_thread setReadThread = nullptr;  // optional
};

class FilterModule {
public:
    // Loads the module at path. On failure returns null and says why.
    static std::unique_ptr<FilterModule> load(const std::string& path, std::string* error);
    ~FilterModule();
    FilterModule(const FilterModule&) = delete;
    FilterModule& operator=(const FilterModule&) = delete;

    const FilterApi& api() const { return api_; }
    const std::string& path() const { return path_; }

private:
    FilterModule(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    void* handle_;
    std::string path_;
    FilterApi api_;
};

inline constexpr const char* kModuleFileName = "libplaintx.so";

// Where the module is looked for, in order: the explicit path (--module) or
// else PLAINTX_MODULE alone when either is given; otherwise beside the
// program, in the library directory relative to it, and in the library
// directory it was installed for.
std::vector<std::string> module_candidates(const std::string& explicitPath);

// Loads the first candidate that exists. error lists what was tried.
std::unique_ptr<FilterModule> find_module(const std::string& explicitPath, std::string* error);

}  // namespace ptx::host
