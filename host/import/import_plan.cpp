/*
 * Turns the parsed command line into a list of jobs, one for each input file. Names are gathered,
 * named directories are expanded into the files below them, the identity of each input that can be
 * looked up is noted, and only then are outputs chosen and checked against those identities and
 * each other. A problem with the command line as a whole returns false with *error set; a problem
 * with one input goes into that job's refusal, so the other jobs still stand.
 */
#include "import/import_plan.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "import/name_list.h"

namespace ptx::host {

namespace fs = std::filesystem;

// Only the last extension is replaced: "a.b.doc" keeps "a.b" as its stem. A dot in first place
// starts a hidden file's name, not an extension, so ".notes" is kept whole.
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

// The regular files below dir, depth first in name order. A directory that
// cannot be read is a failure of the run, named in *unreadable; symbolic
// links to directories are not followed, so a loop cannot be walked forever.
void walk(const fs::path& top, const fs::path& dir, std::vector<Input>* out, std::vector<std::string>* unreadable) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    std::vector<std::pair<fs::path, bool>> entries;  // path, is a directory to walk
    for (; !ec && it != end; it.increment(ec)) {
        // An entry that cannot be examined sets e2, not ec, so it is passed over without ending
        // the listing.
        std::error_code e2;
        // Asked first because is_directory and is_regular_file follow links: a link to a file is
        // taken, a link to a directory matches nothing and is dropped.
        if (it->is_symlink(e2)) {
            if (it->is_regular_file(e2)) entries.emplace_back(it->path(), false);
        } else if (it->is_directory(e2)) {
            entries.emplace_back(it->path(), true);
        } else if (it->is_regular_file(e2)) {
            entries.emplace_back(it->path(), false);
        }
    }
    // A listing that breaks off midway gives up the entries already found in this directory too.
    if (ec) {
        unreadable->push_back(dir.string() + ": cannot read this directory (" + ec.message() + ")");
        return;
    }
    // The system lists entries in no set order; sorting makes the jobs, and which of two inputs
    // claims a shared output name first, the same on each run.
    std::sort(entries.begin(), entries.end());
    for (const auto& [p, isDir] : entries) {
        // The path is kept relative to top through the whole recursion: with top "docs",
        // "docs/a/b.doc" becomes "a/b.doc", so the output tree mirrors the input tree.
        if (isDir) walk(top, p, out, unreadable);
        else out->push_back({p.string(), p.lexically_relative(top).string()});
    }
}

void expand(const std::string& named, bool recursive, std::vector<Input>* out, std::vector<std::string>* unreadable) {
    std::error_code ec;
    // A name that does not exist also passes through here as an input, so that its failure is
    // reported by its own import.
    if (!recursive || !fs::is_directory(named, ec)) {
        out->push_back({named, base_name(named)});
        return;
    }
    walk(named, named, out, unreadable);
}

// The extension of an output's name, without its dot; empty when it has none.
std::string extension(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    const auto dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

struct FileId {
    dev_t dev;
    ino_t ino;
    // Device and inode together identify a file, and the set of inputs needs them ordered.
    bool operator<(const FileId& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

}  // namespace

bool plan_imports(const CommandLine& cl, ImportPlan* plan, std::string* error) {
    std::vector<std::string> named = cl.inputs;
    if (cl.filesFrom && !read_name_list(*cl.filesFrom, cl.nulSeparated, &named, error)) return false;
    std::vector<Input> inputs;
    for (const auto& n : named) expand(n, cl.recursive, &inputs, &plan->unreadable);
    std::vector<FileJob>* jobs = &plan->jobs;

    // Counted after expansion: a single named directory that holds two files is already several.
    const bool several = inputs.size() > 1;
    if (several && !cl.output.empty()) {
        *error = "-o names one output, but there are " + std::to_string(inputs.size()) +
                 " inputs: use --output-dir DIR";
        return false;
    }
    // The extension matters only when it has to choose the format; a name without one is let
    // through.
    if (!cl.output.empty() && cl.output != "-" && !cl.format && !cl.discard) {
        OutputFormat f{};
        if (const std::string ext = extension(cl.output); !ext.empty() && !parse_format(ext, &f)) {
            *error = "-o " + cl.output + ": ." + ext +
                     " is not a format plaintx writes (.rtf, .html, .htm, .txt, .jsonl); "
                     "--format FORMAT writes one of them under this name";
            return false;
        }
    }

    // Gathered for all inputs before the first job is planned, so that an output which is an input
    // further down the list is noticed as well.
    std::set<FileId> inputIds;
    for (const auto& in : inputs) {
        struct stat st{};
        if (::stat(in.path.c_str(), &st) != 0) continue;
        inputIds.insert({st.st_dev, st.st_ino});
        if (S_ISREG(st.st_mode)) plan->inputBytes += static_cast<uint64_t>(st.st_size);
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
            // Folders are made below --output-dir; the folder of -o is the
            // user's, and a typo in it must not become a new folder.
            if (const fs::path parent = fs::path(cl.output).parent_path(); cl.output != "-" && cl.output.back() != '/' && !parent.empty()) {
                std::error_code ec;
                if (!fs::is_directory(parent, ec)) {
                    job.refusal = in.path + ": cannot write " + cl.output + ": there is no directory " + parent.string();
                }
            }
        } else {
            job.format = cl.format.value_or(OutputFormat::Rtf);
            const fs::path dir = cl.outputDir.empty() ? fs::path(".") : fs::path(cl.outputDir);
            const fs::path rel(in.relative);
            fs::path out = dir / rel.parent_path() / output_name(rel.filename().string(), job.format);
            job.output = (cl.outputDir.empty() ? out.lexically_normal() : out).string();
        }
        if (job.format != OutputFormat::Discard && job.output != "-") {
            struct stat st{};
            // Normalised so that two spellings of one path, such as "out/./a.rtf" and "out/a.rtf",
            // meet under one key.
            const std::string key = fs::path(job.output).lexically_normal().string();
            // For instance, "a.doc" and "a.txt" in one directory share the stem "a" and so one
            // output: the first keeps it, the second is refused.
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
