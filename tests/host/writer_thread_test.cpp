// A writer's strings and changes of layout made on a thread of its own: the
// writer gets the same calls, in the same order, as when the caller makes
// them, however the chunks fill and however slow the writer is; what it
// throws reaches the caller; and after drain() the writer is the caller's.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include "plaintx.h"
#include "writers/writer_thread.h"

namespace ptx::host {
namespace {

// Every call a writer gets, in order, with the bytes it was given.
class Transcript final : public TokenWriter {
public:
    explicit Transcript(unsigned seed = 0, int throwAt = -1) : pace_(seed), throwAt_(throwAt) {}
    void token(const Token& t) override {
        if (strings_++ == throwAt_) throw std::runtime_error("no room left on the device");
        calls += "T" + std::to_string(t.code) + ":";
        calls.append(reinterpret_cast<const char*>(t.payload.data()), t.payload.size());
        calls += "|";
        calls.append(reinterpret_cast<const char*>(t.original.data()), t.original.size());
        calls += "\n";
        // Now and then slow, so that the caller runs ahead by every number
        // of chunks.
        if (pace_() % 16 == 0) std::this_thread::sleep_for(std::chrono::microseconds(pace_() % 200));
    }
    void paragraph_layout(ParagraphLayout l) override { calls += l == ParagraphLayout::Fixed ? "Lfixed\n" : "Lflow\n"; }
    void finish() override { calls += "F\n"; }
    std::string calls;

private:
    std::mt19937 pace_;
    int throwAt_;
    int strings_ = 0;
};

struct Call {
    std::string text, original;  // original empty: the text's own bytes
    std::size_t known = 0;
    bool layout = false;
    ParagraphLayout to = ParagraphLayout::Flowing;
    bool drain = false;  // the caller takes the writer back here
};

std::vector<Call> random_calls(std::mt19937& rng, std::size_t capacity) {
    std::vector<Call> calls(rng() % 300);
    for (Call& c : calls) {
        if (rng() % 6 == 0) {
            c.layout = true;
            c.to = rng() % 2 ? ParagraphLayout::Fixed : ParagraphLayout::Flowing;
            continue;
        }
        c.drain = rng() % 40 == 0;
        c.text.resize(rng() % 3 == 0 ? capacity : 1 + rng() % capacity);
        for (char& b : c.text) b = static_cast<char>('a' + rng() % 26);
        c.known = rng() % 3 == 0 ? rng() % (c.text.size() + 1) : c.text.size();
        if (rng() % 2) {
            c.original = c.text;
            for (char& b : c.original) b = static_cast<char>(b - 'a' + 'A');
        }
    }
    return calls;
}

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The calls made by the caller itself, as the writer then sees them.
std::string made_directly(const std::vector<Call>& calls) {
    Transcript t;
    for (const Call& c : calls) {
        if (c.layout) {
            t.paragraph_layout(c.to);
        } else {
            const std::string& o = c.original.empty() ? c.text : c.original;
            t.token({IT_STRING, {bytes(c.text), c.text.size()}, {bytes(o), c.known}});
        }
        if (c.drain) t.token({IT_TAB_RULER, {}, {}});
    }
    t.finish();
    return t.calls;
}

// The same calls through the thread; after each drain the caller makes a
// call of its own, and the last one too.
void make_through_thread(WriterThread& thread, TokenWriter& writer, const std::vector<Call>& calls) {
    thread.start();
    for (const Call& c : calls) {
        if (c.layout) {
            thread.paragraph_layout(c.to);
        } else {
            const WriterThread::Room room = thread.room(c.text.size());
            std::memcpy(room.text, c.text.data(), c.text.size());
            if (!c.original.empty()) std::memcpy(room.original, c.original.data(), c.known);
            thread.string(c.text.size(), c.known, c.original.empty());
        }
        if (c.drain) {
            thread.drain();
            writer.token({IT_TAB_RULER, {}, {}});
        }
    }
    thread.drain();
    writer.finish();
}

TEST(HostWriterThread, TheWriterGetsTheCallsTheCallerMadeInOrder) {
    std::mt19937 rng(11);
    for (int round = 0; round < 40; ++round) {
        const std::size_t capacity = 1 + rng() % 200;
        const std::vector<Call> calls = random_calls(rng, capacity);
        Transcript t(static_cast<unsigned>(round));
        {
            WriterThread thread(t, capacity);
            make_through_thread(thread, t, calls);
        }
        ASSERT_EQ(t.calls, made_directly(calls)) << "round " << round;
    }
}

TEST(HostWriterThread, WhatTheWriterThrowsReachesTheCaller) {
    std::mt19937 rng(12);
    for (int round = 0; round < 20; ++round) {
        const std::size_t capacity = 1 + rng() % 100;
        std::vector<Call> calls;
        while (calls.size() < 50) calls = random_calls(rng, capacity);
        Transcript t(static_cast<unsigned>(round), static_cast<int>(rng() % 20));
        WriterThread thread(t, capacity);
        EXPECT_THROW(make_through_thread(thread, t, calls), std::runtime_error) << "round " << round;
    }
}

}  // namespace
}  // namespace ptx::host
