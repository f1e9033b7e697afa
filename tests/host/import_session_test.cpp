// One import through the module's interface: a name the file record cannot
// hold is refused before the filter sees it, never cut to another name.
#include <gtest/gtest.h>

#include <string>

#include "module/import_session.h"
#include "module/module_loader.h"

namespace ptx::host {
namespace {

TEST(HostImportSession, ANameThatDoesNotFitIsRefusedNotCut) {
    std::string error;
    const auto module = FilterModule::load(PLAINTX_FAKE_MODULE, &error);
    ASSERT_NE(module, nullptr) << error;
    const struct {
        std::string name;
        uint16_t status;
    } rows[] = {
        {std::string(123, 'n'), 2},  // fits: the filter looks for it and finds nothing
        {std::string(124, 'n'), kNameDoesNotFit},
        {std::string(4000, 'n'), kNameDoesNotFit},
        {std::string("a\0b", 3), kNameDoesNotFit},  // would name "a"
        {std::string(), kNameDoesNotFit},
    };
    for (const auto& r : rows) {
        ImportSession session(module->api());
        EXPECT_EQ(session.open(r.name), r.status) << r.name.size();
        EXPECT_FALSE(session.is_open());
    }
}

}  // namespace
}  // namespace ptx::host
