#include "removable_media.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>

#include "syscalls.h"
#include "test_files.h"

namespace {

using namespace ptx::plat;

// A small copy of sysfs: /sys/dev/block/MAJ:MIN links resolve into a tree of
// disks and partitions under a scratch directory.
std::map<std::string, std::string> g_links;

char* fake_realpath(const char* path, char* resolved) {
    const auto it = g_links.find(path);
    if (it != g_links.end()) {
        std::strcpy(resolved, it->second.c_str());
        return resolved;
    }
    if (std::strncmp(path, "/sys/dev/block/", 15) == 0) {
        errno = ENOENT;
        return nullptr;
    }
    return ::realpath(path, resolved);
}

TEST(RemovableMediaTest, TheDiskOfAPartitionTellsWhetherItIsRemovable) {
    ptx::test::TempDir sys;
    struct Node {
        const char* path;       // below the scratch tree
        const char* removable;  // content of its removable file, or null for none
        bool partition;
    } nodes[] = {
        {"usb/sdb", "1\n", false},   {"usb/sdb/sdb1", nullptr, true},
        {"sata/sda", "0\n", false},  {"sata/sda/sda2", nullptr, true},
        {"odd/sdc", nullptr, false},  // the attribute cannot be read
    };
    for (const Node& n : nodes) {
        std::filesystem::create_directories(sys.file(n.path));
        if (n.removable)
            ptx::test::write_file(sys.file(std::string(n.path) + "/removable"), n.removable);
        if (n.partition) ptx::test::write_file(sys.file(std::string(n.path) + "/partition"), "1\n");
    }
    // Made-up device numbers, so that no answer about a real disk is reused.
    struct Row {
        unsigned major, minor;
        const char* node;  // null: no block device
        bool removable;
    } rows[] = {
        {240, 16, "usb/sdb", true},  {240, 17, "usb/sdb/sdb1", true},
        {240, 0, "sata/sda", false}, {240, 2, "sata/sda/sda2", false},
        {240, 32, "odd/sdc", true},  {0, 77, nullptr, false},
    };
    for (const Row& r : rows) {
        if (r.node)
            g_links["/sys/dev/block/" + std::to_string(r.major) + ":" + std::to_string(r.minor)] =
                sys.file(r.node);
    }
    syscall_set("realpath", reinterpret_cast<void*>(&fake_realpath));
    for (const Row& r : rows) {
        EXPECT_EQ(device_is_removable(makedev(r.major, r.minor)), r.removable)
            << (r.node ? r.node : "none");
    }
    // What was learnt is kept: the answers stand once the tree is gone.
    g_links.clear();
    EXPECT_TRUE(device_is_removable(makedev(240, 17)));
    EXPECT_FALSE(device_is_removable(makedev(240, 2)));
    syscall_reset_all();
}

}  // namespace
