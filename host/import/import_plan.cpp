#include "import/import_plan.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace ptx::host {

namespace fs = std::filesystem;

std::string output_name(const std::string& inputName, OutputFormat format) {
    std::string stem = inputName;
    const auto dot = stem.find_last_of('.');
    if (dot != std::string::npos && dot > 0) stem.resize(dot);
    return stem + format_extension(format);
}

namespace {

struct Input {
    std::string path;      // as named, or below a named directory
    std::string relative;  // where its output goes below the output directory
};

void expand(const std::string& named, bool recursive, std::vector<Input>* out) {
    std::error_code ec;
    if (!recursive || !fs::is_directory(named, ec)) {
        out->push_back({named, base_name(named)});
        return;
    }
    std::vector<Input> found;
    fs::recursive_directory_iterator it(named, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (!it->is_regular_file(e2)) continue;
        const fs::path p = it->path();
        found.push_back({p.string(), p.lexically_relative(named).string()});
    }
    if (ec) out->push_back({named, base_name(named)});  // reported when imported
    std::sort(found.begin(), found.end(), [](const Input& a, const Input& b) { return a.path < b.path; });
    out->insert(out->end(), found.begin(), found.end());
}

struct FileId {
    dev_t dev;
    ino_t ino;
    bool operator<(const FileId& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

}  // namespace

bool plan_imports(const CommandLine& cl, std::vector<FileJob>* jobs, std::string* error) {
    std::vector<Input> inputs;
    for (const auto& named : cl.inputs) expand(named, cl.recursive, &inputs);

    const bool several = inputs.size() > 1;
    if (several && !cl.output.empty()) {
        *error = "-o names one output, but there are " + std::to_string(inputs.size()) +
                 " inputs: use --output-dir DIR";
        return false;
    }
    if (several && cl.outputDir.empty() && !cl.discard) {
        *error = "several inputs need --output-dir DIR";
        return false;
    }

    std::set<FileId> inputIds;
    for (const auto& in : inputs) {
        struct stat st{};
        if (::stat(in.path.c_str(), &st) == 0) inputIds.insert({st.st_dev, st.st_ino});
    }

    std::map<std::string, std::string> taken;  // output -> the input it belongs to
    for (const auto& in : inputs) {
        FileJob job;
        job.input = in.path;
        if (cl.discard) {
            job.format = OutputFormat::Discard;
        } else if (!cl.output.empty()) {
            job.output = cl.output;
            job.format = cl.format.value_or(cl.output == "-" ? OutputFormat::Rtf : format_from_extension(cl.output));
        } else {
            job.format = cl.format.value_or(OutputFormat::Rtf);
            const fs::path dir = cl.outputDir.empty() ? fs::path(".") : fs::path(cl.outputDir);
            const fs::path rel(in.relative);
            fs::path out = dir / rel.parent_path() / output_name(rel.filename().string(), job.format);
            job.output = (cl.outputDir.empty() ? out.lexically_normal() : out).string();
        }
        if (job.format != OutputFormat::Discard && job.output != "-") {
            struct stat st{};
            const std::string key = fs::path(job.output).lexically_normal().string();
            if (auto it = taken.find(key); it != taken.end()) {
                job.refusal = in.path + ": its output " + job.output + " is already the output of " + it->second;
            } else if (::stat(job.output.c_str(), &st) == 0 && inputIds.count({st.st_dev, st.st_ino}) > 0) {
                job.refusal = in.path + ": the output " + job.output + " is an input of this run";
            } else {
                taken.emplace(key, in.path);
            }
        }
        jobs->push_back(std::move(job));
    }
    return true;
}

}  // namespace ptx::host
