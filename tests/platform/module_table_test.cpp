/*
 * Exercises a table that gives a module name a handle, finds the handle again by name and returns
 * the resources stored with it. The table outlives a test, so both tests unregister what they add.
 * A handle of 0 means failure: an unknown name, a name too long or a full table.
 */
#include "module_table.h"

#include <gtest/gtest.h>

namespace {

using namespace ptx::plat;

TEST(ModuleTableTest, ModulesAreFoundByNameWithoutRegardToCase) {
    static const StringResource strings[] = {{1, "one"}};
    static const ModuleResources res{nullptr, 0, strings, 1};
    const HMODULE m = register_module("plaintx", &res);
    ASSERT_NE(m, 0);
    for (const char* name : {"plaintx", "PLAINTX", "PlainTx"})
        EXPECT_EQ(GetModuleHandle(name), m) << name;
    // The cast gives the null the type of the other names; without it the list's type could not be
    // deduced.
    for (const char* name : {"plain", "plaintxx", "", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(GetModuleHandle(name), 0) << (name ? name : "null");
    }
    EXPECT_EQ(module_resources(m), &res);
    EXPECT_EQ(register_module("PLAINTX", &res), m) << "the same name again keeps its handle";

    const HMODULE other = register_module("other", nullptr);
    EXPECT_NE(other, 0);
    EXPECT_NE(other, m);
    unregister_module(m);
    EXPECT_EQ(GetModuleHandle("plaintx"), 0);
    EXPECT_EQ(module_resources(m), nullptr);
    EXPECT_EQ(GetModuleHandle("OTHER"), other);
    unregister_module(other);
    EXPECT_EQ(module_resources(0), nullptr);
    EXPECT_EQ(register_module("muchtoolong", nullptr), 0) << "module names have eight letters";
}

TEST(ModuleTableTest, TheTableFillsUpAndFreesAgain) {
    std::vector<HMODULE> all;
    char name[4] = "m00";
    for (int i = 0;; ++i) {
        // Names run from ma0 to ma9, then on from mb0. They must differ, because a repeated name
        // returns its old handle and takes no new entry.
        name[1] = static_cast<char>('a' + i / 10);
        name[2] = static_cast<char>('0' + i % 10);
        const HMODULE m = register_module(name, nullptr);
        if (m == 0) break;
        all.push_back(m);
        // Ends the loop should the table never report that it is full.
        ASSERT_LT(all.size(), 1000u);
    }
    EXPECT_GE(all.size(), 8u);
    for (HMODULE m : all) unregister_module(m);
    EXPECT_NE(register_module("again", nullptr), 0);
    unregister_module(GetModuleHandle("again"));
}

}  // namespace
