// The tokens of an import on their way to the writer: whether its stages
// run in place or on threads of their own, each sees every token, in order,
// with its bytes as the filter and the stage before left them, however slow
// any of them is; and what one throws reaches the import.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "import/token_handoff.h"
#include "plaintx.h"

namespace ptx::host {
namespace {

struct Seen {
    uint16_t code;
    std::string payload;
};

// Tokens of random lengths and bytes, each the slot's whole buffer or less.
std::vector<Seen> random_tokens(std::mt19937& rng, std::size_t room) {
    std::vector<Seen> tokens(rng() % 120);
    for (Seen& t : tokens) {
        t.code = rng() % 8 == 0 ? IT_TAB_RULER : IT_STRING;
        t.payload.resize(rng() % 3 == 0 ? room : rng() % (room + 1));
        for (char& c : t.payload) c = static_cast<char>(rng());
    }
    return tokens;
}

// Hands the tokens over as the import does, into whichever slot comes.
void hand_over_all(TokenHandoff& handoff, const std::vector<Seen>& tokens) {
    for (const Seen& t : tokens) {
        TokenHandoff::Slot& slot = handoff.next_slot();
        std::copy(t.payload.begin(), t.payload.end(), slot.buffer.begin());
        slot.token = Token{t.code, std::span<const uint8_t>(slot.buffer.data(), t.payload.size()), {}};
        handoff.hand_over();
    }
    handoff.wait_done();
}

// A stage that sometimes dawdles over a token, so that the ones before it
// run ahead by every number of slots.
void dawdle(std::mt19937& pace) {
    if (pace() % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(pace() % 300));
}

TEST(HostTokenHandoff, EveryStageSeesEveryTokenInOrderHoweverSlowItIs) {
    constexpr std::size_t kRoom = 300;
    std::mt19937 rng(3);
    for (int round = 0; round < 24; ++round) {
        const std::vector<Seen> tokens = random_tokens(rng, kRoom);
        for (const bool threaded : {false, true}) {
            std::vector<Seen> seen;
            std::vector<std::string> behind;
            std::mt19937 pairPace(static_cast<uint32_t>(round)), writePace(static_cast<uint32_t>(round + 100));
            // As the pairing does: the file's bytes behind the text, here the
            // text backwards. Each stage reads the bytes only after its wait,
            // when a slot given out too early would already hold another
            // token's.
            auto pair = [&](TokenHandoff::Slot& slot) {
                dawdle(pairPace);
                const std::size_t n = slot.token.payload.size();
                for (std::size_t i = 0; i < n; ++i) slot.behind[i] = slot.token.payload[n - 1 - i];
                slot.token.original = std::span<const uint8_t>(slot.behind.data(), n);
            };
            auto write = [&](TokenHandoff::Slot& slot) {
                dawdle(writePace);
                seen.push_back({slot.token.code, std::string(slot.token.payload.begin(), slot.token.payload.end())});
                behind.emplace_back(slot.token.original.begin(), slot.token.original.end());
            };
            TokenHandoff handoff({pair, write}, kRoom, true, threaded);
            hand_over_all(handoff, tokens);
            ASSERT_EQ(seen.size(), tokens.size()) << "round " << round << " threaded " << threaded;
            for (std::size_t i = 0; i < tokens.size(); ++i) {
                ASSERT_EQ(seen[i].code, tokens[i].code) << i;
                ASSERT_EQ(seen[i].payload, tokens[i].payload) << "round " << round << " token " << i;
                ASSERT_EQ(behind[i], std::string(tokens[i].payload.rbegin(), tokens[i].payload.rend())) << i;
            }
        }
    }
}

TEST(HostTokenHandoff, WhatAStageThrowsReachesTheImport) {
    for (const bool threaded : {false, true}) {
        for (const std::size_t stage : {0, 1}) {
            for (const std::size_t failing : {0, 1, 5, 30}) {
                const std::vector<Seen> tokens(40, Seen{IT_STRING, "text"});
                std::size_t counts[2] = {0, 0};
                auto counting = [&](std::size_t j) {
                    return [&counts, &failing, stage, j](TokenHandoff::Slot&) {
                        if (counts[j]++ == failing && j == stage) throw std::runtime_error("disk full");
                    };
                };
                {
                    TokenHandoff handoff({counting(0), counting(1)}, 16, false, threaded);
                    EXPECT_THROW(hand_over_all(handoff, tokens), std::runtime_error) << failing << " " << threaded;
                }  // its threads are done
                // The writer takes no token from the one that failed on (a
                // failed import's output is thrown away, so it may stop
                // sooner).
                EXPECT_LE(counts[1], failing + stage) << failing << " " << threaded;
            }
        }
    }
}

}  // namespace
}  // namespace ptx::host
