// Tests that run on every kernel of the build in turn, as the module would
// run on a processor whose widest kernel is that one: derive the fixture
// from EveryKernel and instantiate it with PTX_ON_EVERY_KERNEL. A kernel
// the processor lacks is skipped.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "scan_kernels.h"

namespace ptx::filter {
// Names the kernel in test reports.
inline void PrintTo(const ScanKernel* kernel, std::ostream* os) { *os << kernel->name; }
}  // namespace ptx::filter

namespace ptx::test {

class EveryKernel : public testing::TestWithParam<const ptx::filter::ScanKernel*> {
protected:
    void SetUp() override {
        if (!GetParam()->supported()) GTEST_SKIP() << GetParam()->name << " is not supported here";
        was_ = &ptx::filter::useScanKernel(*GetParam());
    }
    void TearDown() override {
        if (was_) ptx::filter::useScanKernel(*was_);
    }

private:
    const ptx::filter::ScanKernel* was_ = nullptr;
};

inline std::vector<const ptx::filter::ScanKernel*> allKernels() {
    std::vector<const ptx::filter::ScanKernel*> kernels;
    for (const auto& kernel : ptx::filter::scanKernels()) kernels.push_back(&kernel);
    return kernels;
}

}  // namespace ptx::test

#define PTX_ON_EVERY_KERNEL(fixture)                                                                \
    INSTANTIATE_TEST_SUITE_P(Kernels, fixture, testing::ValuesIn(ptx::test::allKernels()),          \
                             [](const auto& info) { return std::string(info.param->name); })
