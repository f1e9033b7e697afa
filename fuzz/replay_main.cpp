// Runs a fuzz harness over saved inputs, for compilers without libFuzzer and
// for ctest: every file named, and every file in every directory named (in
// name order, dot files skipped), goes once through LLVMFuzzerTestOneInput,
// each in a child process of its own, so that one input that aborts does not
// hide the next. The exit status is 0 only when every input passed.
// Directories that do not exist are skipped: a harness may have no saved
// failures yet.
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

bool run_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "replay: cannot read %s\n", p.c_str());
        return false;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("replay: fork");
        return false;
    }
    if (child == 0) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        std::fflush(nullptr);
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok) std::fprintf(stderr, "replay: FAILED %s\n", p.c_str());
    return ok;
}

// A child ends with _exit, which leaves behind the temporary files its
// static objects would remove (a harness's directory for its input): they
// go into a directory of the run's own, the children's TMPDIR, removed at
// the end.
class RunTempDir {
public:
    RunTempDir() {
        const char* tmp = std::getenv("TMPDIR");
        std::string base = tmp != nullptr && *tmp != '\0' && std::strlen(tmp) <= 40 ? tmp : "/tmp";
        std::string tmpl = base + "/ptxreplay-XXXXXX";
        if (::mkdtemp(tmpl.data()) == nullptr) return;
        path_ = tmpl;
        ::setenv("TMPDIR", path_.c_str(), 1);
    }
    ~RunTempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    RunTempDir(const RunTempDir&) = delete;
    RunTempDir& operator=(const RunTempDir&) = delete;

private:
    std::string path_;
};

}  // namespace

int main(int argc, char** argv) {
    const RunTempDir temp;
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    std::size_t inputs = 0;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg(argv[i]);
        std::error_code ec;
        if (std::filesystem::is_directory(arg, ec)) {
            std::vector<std::filesystem::path> files;
            for (const auto& e : std::filesystem::directory_iterator(arg)) {
                if (e.is_regular_file() && e.path().filename().string()[0] != '.') files.push_back(e.path());
            }
            std::sort(files.begin(), files.end());
            for (const auto& f : files) {
                ok = run_file(f) && ok;
                ++inputs;
            }
        } else if (std::filesystem::exists(arg, ec)) {
            ok = run_file(arg) && ok;
            ++inputs;
        } else {
            std::printf("replay: %s does not exist, skipped\n", argv[i]);
        }
    }
    std::printf("replay: %zu input(s)%s\n", inputs, ok ? ", all passed" : ", some FAILED");
    return ok ? 0 : 1;
}
