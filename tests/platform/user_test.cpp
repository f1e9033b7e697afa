/*
 * Installs a user record and a file prompt through the plain setters and checks what current_user
 * and file_prompt then answer. Asked serves as the prompt: its address travels as the context
 * pointer, and it keeps the last question and a count of calls. What is installed outlives a test,
 * so each test ends by installing null again.
 */
#include "user.h"

#include <gtest/gtest.h>

#include <string>

#include "fault_injector.h"
#include "win_types.h"

namespace {

using namespace ptx::plat;

struct Asked {
    int answer = PTX_IDRETRY;
    int calls = 0;
    std::string text, name;
    static int prompt(void* ctx, const char* text, const char* name) {
        auto* a = static_cast<Asked*>(ctx);
        ++a->calls;
        a->text = text;
        a->name = name;
        return a->answer;
    }
};

TEST(UserTest, TheInstalledUserIsACopy) {
    EXPECT_EQ(current_user(), nullptr);
    int tag = 0;
    PtxUser u{&tag, nullptr, nullptr};
    ptxplat_set_user(&u);
    u.ctx = nullptr;
    ASSERT_NE(current_user(), nullptr);
    EXPECT_EQ(current_user()->ctx, &tag);
    ptxplat_set_user(nullptr);
    EXPECT_EQ(current_user(), nullptr);
}

TEST(UserTest, FilePromptAsksWithTheSentenceAndMapsTheAnswer) {
    EXPECT_EQ(file_prompt("A:\\X.TXT"), IDCANCEL) << "no prompt installed";
    Asked asked;
    ptxplat_set_file_prompt(&Asked::prompt, &asked);
    EXPECT_EQ(file_prompt("A:\\X.TXT"), IDRETRY);
    EXPECT_EQ(asked.text, "Cannot find A:\\X.TXT. Insert the disk that holds it.");
    EXPECT_EQ(asked.name, "A:\\X.TXT");
    // The wording of the question is checked once above; from here only the mapping matters, and
    // every answer except PTX_IDRETRY comes back as IDCANCEL.
    for (int answer : {PTX_IDCANCEL, PTX_IDOK, 0, 99}) {
        asked.answer = answer;
        EXPECT_EQ(file_prompt("f"), IDCANCEL) << "only Retry retries: " << answer;
    }
    // A name longer than any open accepts is cut, never overrun.
    const std::string longName(500, 'n');
    asked.answer = PTX_IDRETRY;
    EXPECT_EQ(file_prompt(longName.c_str()), IDRETRY);
    EXPECT_EQ(asked.name, std::string(128, 'n'));
    // A null name still reaches the prompt, as an empty string.
    EXPECT_EQ(file_prompt(nullptr), IDRETRY);
    EXPECT_EQ(asked.name, "");
    ptxplat_set_file_prompt(nullptr, nullptr);
}

TEST(UserTest, InjectedPromptFaultsAnswerWithoutAsking) {
    Asked asked;
    ptxplat_set_file_prompt(&Asked::prompt, &asked);
    asked.answer = PTX_IDCANCEL;
    {
        // The first prompt is answered Retry by the injector and the second reaches Asked, so
        // calls ends at 1.
        FaultInjector once({"prompt", 1, false});
        EXPECT_EQ(file_prompt("f"), IDRETRY);
        EXPECT_EQ(file_prompt("f"), IDCANCEL);
    }
    EXPECT_EQ(asked.calls, 1);
    asked.answer = PTX_IDRETRY;
    {
        // Asked would say Retry now, so both Cancels can come only from the injector.
        FaultInjector always({"prompt", 1, true});
        EXPECT_EQ(file_prompt("f"), IDCANCEL);
        EXPECT_EQ(file_prompt("f"), IDCANCEL);
    }
    EXPECT_EQ(asked.calls, 1);
    ptxplat_set_file_prompt(nullptr, nullptr);
}

}  // namespace
