// PTX_ESCAPE_KERNEL=NAME runs this program's tests with that kernel of the
// writers' escape loop in use, so that ctest holds every kernel to the
// writer tests' documents (it runs them once a kernel); a kernel the
// processor lacks skips them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "writers/escaped_text.h"

namespace ptx::host {
namespace {

class EscapeKernelChoice : public testing::Environment {
public:
    void SetUp() override {
        const char* name = std::getenv("PTX_ESCAPE_KERNEL");
        if (name == nullptr || *name == '\0') return;
        for (const EscapeKernel& kernel : escape_kernels()) {
            if (std::string(kernel.name) != name) continue;
            if (!kernel.supported()) GTEST_SKIP() << name << " is not supported here";
            use_escape_kernel(kernel);
            return;
        }
        FAIL() << "PTX_ESCAPE_KERNEL names no kernel: " << name;
    }
};

const testing::Environment* const kChoice = testing::AddGlobalTestEnvironment(new EscapeKernelChoice);

}  // namespace
}  // namespace ptx::host
