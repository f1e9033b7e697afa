/*
 * Finds the module file, loads it and fills the FilterApi table of function pointers. find_module
 * walks the paths from module_candidates and hands the first that exists to FilterModule::load,
 * which checks the file's length before dlopen, then the entry points, then the interface version.
 * The FilterModule owns the library handle, so pointers taken from its table must not be used
 * after it is destroyed.
 */
#include "module/module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "module/elf_check.h"

namespace ptx::host {

namespace fs = std::filesystem;

#ifndef PLAINTX_MODULE_RELDIR
#define PLAINTX_MODULE_RELDIR "../lib"
#endif
#ifndef PLAINTX_MODULE_LIBDIR
#define PLAINTX_MODULE_LIBDIR "/usr/local/lib"
#endif

namespace {

// Stores null in *fn when the symbol is absent and appends its name to the comma-separated list in
// missing, so one error can name them all.
template <class Fn>
bool resolve(void* handle, const char* name, Fn* fn, std::string* missing) {
    void* p = dlsym(handle, name);
    // Converting a data pointer from dlsym to a function pointer is what
    // POSIX requires of dlsym's callers.
    *fn = reinterpret_cast<Fn>(p);
    if (p == nullptr) {
        if (!missing->empty()) *missing += ", ";
        *missing += name;
    }
    return p != nullptr;
}

// Empty when the link cannot be read; module_candidates then leaves out the paths beside the
// program.
fs::path program_dir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

}  // namespace

std::unique_ptr<FilterModule> FilterModule::load(const std::string& path, std::string* error) {
    if (!check_elf_file(path, error)) return nullptr;
    // Clears an earlier error, so that the text read after dlopen belongs to this load.
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        *error = "cannot load the filter module " + path + ": " + (why ? why : "unknown error");
        return nullptr;
    }
    // Owns the handle from here on, so the failure returns below also close the library.
    std::unique_ptr<FilterModule> m(new FilterModule(handle, path));
    FilterApi& a = m->api_;
    std::string missing;
    resolve(handle, "GETFILTERINFO", &a.getFilterInfo, &missing);
    resolve(handle, "GETFILTERPREF", &a.getFilterPref, &missing);
    resolve(handle, "OPENTEXTIMPORT", &a.openTextImport, &missing);
    resolve(handle, "GETTEXTIMPORTTOKEN", &a.getTextImportToken, &missing);
    resolve(handle, "CLOSETEXTIMPORT", &a.closeTextImport, &missing);
    resolve(handle, "DISPDIALOG", &a.dispDialog, &missing);
    resolve(handle, "ptxplat_set_user", &a.setUser, &missing);
    resolve(handle, "ptxplat_set_file_prompt", &a.setFilePrompt, &missing);
    resolve(handle, "ptxplat_mark_removable", &a.markRemovable, &missing);
    // Absences gathered here do not fail the load. These pointers may stay null, and callers must
    // test them first, as LineEndViewDuring does with setLfView.
    std::string optional;
    resolve(handle, "ptxplat_heap_info", &a.heapInfo, &optional);
    resolve(handle, "ptxplat_open_handles", &a.openHandles, &optional);
    resolve(handle, "ptxplat_set_code_pages", &a.setCodePages, &optional);
    resolve(handle, "ptxplat_set_lf_view", &a.setLfView, &optional);
    resolve(handle, "ptxplat_set_read_thread", &a.setReadThread, &optional);
    if (!missing.empty()) {
        *error = path + " is not a plaintx filter module (missing " + missing + ")";
        return nullptr;
    }
    if (a.getFilterInfo(PLAINTX_INTERFACE_VERSION, nullptr, nullptr, nullptr) != 1) {
        *error = path + " does not serve filter interface version 2";
        return nullptr;
    }
    return m;
}

FilterModule::~FilterModule() {
    if (handle_ != nullptr) dlclose(handle_);
}

std::vector<std::string> module_candidates(const std::string& explicitPath) {
    if (!explicitPath.empty()) return {explicitPath};
    // An environment variable that is set but empty counts as unset.
    if (const char* env = std::getenv("PLAINTX_MODULE"); env != nullptr && *env != '\0') return {env};
    std::vector<std::string> out;
    if (const fs::path dir = program_dir(); !dir.empty()) {
        out.push_back((dir / kModuleFileName).string());
        // Normalised so that the duplicate test below can match by text: with the default
        // directories, a program in /usr/local/bin gives /usr/local/lib, the same as the installed
        // path.
        out.push_back((dir / PLAINTX_MODULE_RELDIR / kModuleFileName).lexically_normal().string());
    }
    const std::string installed = (fs::path(PLAINTX_MODULE_LIBDIR) / kModuleFileName).string();
    if (std::find(out.begin(), out.end(), installed) == out.end()) out.push_back(installed);
    return out;
}

std::unique_ptr<FilterModule> find_module(const std::string& explicitPath, std::string* error) {
    const auto candidates = module_candidates(explicitPath);
    // A lone candidate goes to load without an existence test, so a wrong explicit path gets the
    // loader's own error instead of the list of places searched.
    const bool chosen = candidates.size() == 1;
    std::string tried;
    for (const auto& c : candidates) {
        std::error_code ec;
        if (!chosen && !fs::exists(c, ec)) {
            tried += "\n  " + c;
            continue;
        }
        // The first existing file decides: if it fails to load, later candidates are not tried.
        return FilterModule::load(c, error);
    }
    *error = "cannot find the filter module " + std::string(kModuleFileName) +
             " (use --module PATH or set PLAINTX_MODULE); looked in:" + tried;
    return nullptr;
}

}  // namespace ptx::host
