// A host that breaks the one-thread rule: imports from eight threads at
// once, each with its own options and buffer sizes, interleaved call by
// call. Each import must still deliver its file's text, and the heap and
// the handles must be back where they started.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "conversion_model.h"
#include "dos_text_generator.h"
#include "import_harness.h"
#include "scripted_user.h"
#include "support/resource_snapshot.h"

namespace ptxtest {
namespace {

// The user the module calls is module-wide; each thread answers its own
// dialogs through the script it set for itself.
thread_local ptx::ScriptedUser* tUser = nullptr;

int nextAction(void*, const PtxDialogView* view, PtxDialogAction* action) {
    PtxUser user = tUser->user();
    return user.nextAction(user.ctx, view, action);
}

int messageBox(void*, const char* caption, const char* text, uint16_t style) {
    PtxUser user = tUser->user();
    return user.messageBox(user.ctx, caption, text, style);
}

struct Outcome {
    std::string text;
    std::string problem;  // empty when the import went as it should
};

// One whole import by hand, the way a host does, without the harness (whose
// checks are not made for several threads).
Outcome importOnce(const std::string& path, const Options& opts, uint16_t bufSize) {
    auto actions = ptx::ScriptedUser::parse(dialogScript(opts), nullptr);
    ptx::ScriptedUser user(std::move(*actions));
    tUser = &user;
    const FileSpec spec = fileSpecFor(path);
    uint16_t handle = 0;
    uint16_t status = PTX_NO_MEMORY;
    // Eight threads may hold more imports than the heap has room for.
    while ((status = OPENTEXTIMPORT(&spec, &handle, nullptr, 0)) == PTX_NO_MEMORY) std::this_thread::yield();
    tUser = nullptr;
    if (status != 0) return {"", "open answered " + std::to_string(status)};
    Outcome out;
    std::vector<uint8_t> buf(bufSize);
    for (int calls = 0;; ++calls) {
        if (calls > 100000) {
            out.problem = "the import does not end";
            break;
        }
        const uint16_t token = GETTEXTIMPORTTOKEN(handle, buf.data(), bufSize);
        if (token == IT_END_OF_FILE) break;
        if (token == IT_STRING) {
            out.text.append(reinterpret_cast<const char*>(buf.data()));
        } else if (token != IT_TAB_RULER && token != IT_FACE_NAME_TABLE && token != IT_FACE) {
            out.problem = "token " + std::to_string(token);
            break;
        }
    }
    CLOSETEXTIMPORT(handle);
    return out;
}

TEST(Threads, EightThreadsImportingAtOnceEachGetTheirText) {
    TempDir dir;
    constexpr int kThreads = 8;
    const std::vector<Options> optionSets = {
        {}, {.stripCR = true}, {.stripCR = true, .tablesLists = true}, {.spaces = 3},
        {.stripCR = true, .spaces = 4}, {.mono = true}, {.stripCR = true, .tablesLists = true, .spaces = 5}, {},
    };
    std::vector<std::string> paths, expected;
    for (int t = 0; t < kThreads; ++t) {
        // No zero bytes: the text is read as a host reads C strings.
        std::string file = generateDosText(static_cast<uint32_t>(700 + t), 6000 + 1500 * t);
        for (char& c : file) {
            if (c == 0) c = 'z';
        }
        paths.push_back(dir.write("t" + std::to_string(t) + ".txt", file));
        expected.push_back(modelText(file, optionSets[t]));
    }
    const ptx::test::ResourceSnapshot before = ptx::test::take_snapshot();
    PtxUser user{nullptr, nextAction, messageBox};
    ptxplat_set_user(&user);

    std::vector<std::vector<Outcome>> outcomes(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            while (ready < kThreads) std::this_thread::yield();
            for (const uint16_t bufSize : {uint16_t{82}, uint16_t{100}, uint16_t{1024}, uint16_t{4096}}) {
                outcomes[t].push_back(importOnce(paths[t], optionSets[t], bufSize));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    ptxplat_set_user(nullptr);

    for (int t = 0; t < kThreads; ++t) {
        for (const Outcome& o : outcomes[t]) {
            EXPECT_EQ(o.problem, "") << "thread " << t;
            EXPECT_TRUE(sameText(o.text, expected[t])) << "thread " << t;
        }
    }
    const ptx::test::ResourceLeak leak = ptx::test::leak_between(before, ptx::test::take_snapshot());
    EXPECT_FALSE(leak.any()) << leak.describe();
}

}  // namespace
}  // namespace ptxtest
