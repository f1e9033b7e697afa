// The file manager under random sequences of operations on one record,
// checked against a model of the file kept in memory. The first input byte
// says whether the file lies on removable media (every operation opens and
// closes it again); then each operation takes three bytes: which, and a
// 16-bit position or count.
//
// After every operation the status, the record's handle (open or not), its
// position, its write and slippery flags, and the file's bytes on disk must
// be the model's; data read must be the model's bytes. At the end, after
// FMClose, no DOS handle or descriptor is left. Any breach aborts.
//
// The record's handle always stands at filePos between operations: the
// positioned operations put it back, and a re-open places it there.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "open_file.h"
#include "removable_media.h"
#include "support/resource_snapshot.h"
#include "support/temp_dir.h"
#include "wfs.h"

using namespace ptx::test;

namespace {

// The status wanted whenever an operation needs the file and its name is not on disk.
constexpr uint16_t kNotFound = 2;
// Input past 1 + 3 * 256 = 769 bytes has no effect.
constexpr int kMaxOps = 256;

// What the record and the disk must look like between operations. An open record implies that the
// file exists, because the delete step clears both; reopen() relies on this when it returns early
// for an open record.
struct Model {
    bool exists = false;
    std::vector<uint8_t> content;
    bool open = false;
    uint32_t filePos = 0;
    bool write = false;
    bool slippery = false;
    int name = 0;  // which of the two names the file bears
};

std::string g_failure;

// Only the first failure is kept. The checks of a step go on after one has failed, and their later
// complaints are often just consequences of it. The step is -1 for the final close.
void fail(int step, const std::string& op, const std::string& what) {
    if (g_failure.empty()) g_failure = "step " + std::to_string(step) + " " + op + ": " + what;
}

// Reads through a stream of its own, not through the record's handle, so it sees what any other
// opener of the file would see.
std::vector<uint8_t> read_disk(const std::string& path, bool& exists) {
    std::ifstream in(path, std::ios::binary);
    exists = bool(in);
    if (!exists) return {};
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A write past the end fills the gap with zeros: 5 bytes at position 20 of a 10-byte file give 25
// bytes, with 10 to 19 zero. It can never shorten the content, so callers handle a write of
// nothing themselves.
void put_at(std::vector<uint8_t>& content, uint32_t pos, const std::vector<uint8_t>& bytes) {
    if (content.size() < pos + bytes.size()) content.resize(pos + bytes.size(), 0);
    std::memcpy(content.data() + pos, bytes.data(), bytes.size());
}

// Bytes [pos, pos + count) of the model's file that a read gets.
std::vector<uint8_t> get_at(const std::vector<uint8_t>& content, uint32_t pos, uint32_t count) {
    // Leaving here also keeps the unsigned subtraction below from wrapping. With 10 bytes of
    // content, a read of 5 at position 8 gets 2.
    if (pos >= content.size()) return {};
    const uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(content.size() - pos));
    return std::vector<uint8_t>(content.begin() + pos, content.begin() + pos + n);
}

}  // namespace

// Each step runs the real operation first, then applies the same operation to the model, then
// compares the two. The model must therefore never take its new state from the record, or the
// comparison would prove nothing.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The global outlives one call, and the fuzzer makes many calls in one process.
    g_failure.clear();
    TempDir dir;
    const bool removable = data[0] & 1;
    ptx::plat::mark_removable(nullptr);
    if (removable) ptx::plat::mark_removable(dir.path().c_str());
    const std::string names[2] = {dir.path() + "/a.txt", dir.path() + "/b.txt"};
    const ResourceSnapshot before = take_snapshot();

    FileSpec spec, other;
    // A zero handle means a closed record, which the first step tests before any open has taken
    // place. Zeroing also terminates the names, since strncpy below stops one byte short of the
    // array.
    std::memset(&spec, 0, sizeof spec);
    std::memset(&other, 0, sizeof other);
    std::strncpy(spec.fullName, names[0].c_str(), FS_FULLNAME_SIZE - 1);
    std::strncpy(other.fullName, names[1].c_str(), FS_FULLNAME_SIZE - 1);
    Model m;
    bool started = false;
    // Runs on from step to step and wraps after 255, so successive writes usually carry different
    // bytes and stale or misplaced data shows up.
    uint8_t fill = 1;

    std::size_t pos = 1;
    for (int step = 0; step < kMaxOps && pos + 3 <= size && g_failure.empty(); ++step, pos += 3) {
        int op = data[pos] % 14;
        // Low byte first. The bytes 0x34 0x12 give v = 4660, so count = 160, at = 4660, and the
        // positioned read and write use 4660 % 3000 = 1660.
        const uint32_t v = data[pos + 1] | (data[pos + 2] << 8);
        if (!started) op = 2;  // the first operation on a record is its first open
        const uint32_t count = v % 1500;
        const uint32_t at = v % 5000;
        std::vector<uint8_t> bytes(count);
        for (auto& b : bytes) b = fill++;
        // One byte more than asked keeps the buffer non-empty when count is 0. The 0xEE filling
        // makes bytes that were reported as read but never stored likely to differ from the
        // model's.
        std::vector<uint8_t> got(count + 1, 0xEE);
        uint16_t status = 0;
        uint16_t want = 0;
        bool anyFailure = false;  // want: some non-zero status, no more said
        std::string name;
        // Opening on demand, as the model sees it: false when the file is gone.
        auto reopen = [&m]() {
            // Position and flags stay as they were: opening on demand must not reset them.
            if (m.open) return true;
            if (!m.exists) return false;
            m.open = true;
            return true;
        };
        // On removable media an operation leaves the record closed again. The not-found paths skip
        // this because the model is closed there already.
        auto settle = [&m]() {
            if (m.slippery) m.open = false;
        };
        switch (op) {
            case 0:
            case 1:
            case 2: {
                const bool create = op == 2;
                const uint16_t mode = op == 1 ? 1 : 0;
                name = create ? "FMOpenFirst(create)" : mode ? "FMOpenFirst(read-write)" : "FMOpenFirst(read)";
                if (spec.handle != 0) FMClose(&spec);  // an open record's handle would be lost
                m.open = false;
                status = FMOpenFirst(&spec, create, 0, mode);
                // A failed open changes nothing else in the model, so the checks after the switch
                // require the record to keep its old position and flags.
                if (!create && !m.exists) {
                    want = kNotFound;
                } else {
                    if (create) {
                        m.exists = true;
                        m.content.clear();
                    }
                    m.filePos = 0;
                    // Creating gives write access even though mode is 0 in that case.
                    m.write = create || mode == 1;
                    m.slippery = removable;
                    m.open = !removable;
                    started = true;
                }
                break;
            }
            case 3: {
                name = "FMSeqRead(" + std::to_string(count) + ")";
                // No count exceeds 1499, so this value cannot pass for a real result if the call
                // leaves n unset.
                uint16_t n = 0xFFFF;
                status = FMSeqRead(&spec, static_cast<uint16_t>(count), got.data(), &n);
                if (!reopen()) {
                    want = kNotFound;
                    break;
                }
                const auto expect = get_at(m.content, m.filePos, count);
                // A short read is a success; only a read that gets nothing reports FM_EOF, and
                // that includes a read of 0 bytes anywhere in the file. In a 10-byte file at
                // position 8, asking for 5 moves 2 with status 0, and the next read gets FM_EOF.
                want = expect.empty() ? FM_EOF : 0;
                if (n != expect.size()) fail(step, name, "moved " + std::to_string(n) + ", not " +
                                                              std::to_string(expect.size()));
                else if (!expect.empty() && std::memcmp(got.data(), expect.data(), expect.size()) != 0)
                    fail(step, name, "wrong bytes");
                m.filePos += static_cast<uint32_t>(expect.size());
                settle();
                break;
            }
            case 4: {
                name = "FMSeqWrite(" + std::to_string(count) + ")";
                uint16_t n = 0xFFFF;
                status = FMSeqWrite(&spec, static_cast<uint16_t>(count), bytes.data(), &n);
                if (!reopen()) {
                    want = kNotFound;
                    break;
                }
                // A refused write must leave the content and position alone; which error it
                // reports is left open.
                if (!m.write) {
                    anyFailure = true;
                    if (n != 0) fail(step, name, "a refused write moved bytes");
                } else if (count == 0) {
                    // This cuts the file at the position or extends it with zeros, and the
                    // position itself does not move.
                    m.content.resize(m.filePos, 0);  // a write of nothing sets the length
                } else {
                    put_at(m.content, m.filePos, bytes);
                    m.filePos += count;
                    if (n != count) fail(step, name, "moved " + std::to_string(n));
                }
                settle();
                break;
            }
            case 5: {
                name = "FMRead(" + std::to_string(at % 3000) + ", " + std::to_string(count) + ")";
                const uint32_t p = at % 3000;
                status = FMRead(&spec, p, static_cast<uint16_t>(count), got.data());
                if (!reopen()) {
                    want = kNotFound;
                    break;
                }
                const auto expect = get_at(m.content, p, count);
                // Unlike the sequential read, a positioned read that comes up short is an error,
                // even when it got some bytes. The model's filePos is not touched, so the record's
                // must come back unchanged.
                want = count == 0 ? FM_EOF : expect.size() != count ? FM_POSITIONED : 0;
                if (want == 0 && count != 0 && std::memcmp(got.data(), expect.data(), count) != 0)
                    fail(step, name, "wrong bytes");
                settle();
                break;
            }
            case 6: {
                const uint32_t p = at % 3000;
                name = "FMWrite(" + std::to_string(p) + ", " + std::to_string(count) + ")";
                status = FMWrite(&spec, p, static_cast<uint16_t>(count), bytes.data());
                if (!reopen()) {
                    want = kNotFound;
                    break;
                }
                if (!m.write) anyFailure = true;
                else if (count == 0) m.content.resize(p, 0);
                else put_at(m.content, p, bytes);
                settle();
                break;
            }
            case 7:
                name = "FMSeek(" + std::to_string(at) + ")";
                status = FMSeek(&spec, at);
                // No reopen() or settle() here: a seek must succeed on a closed record, on a
                // missing file and past the end, and must leave the handle open or closed as it
                // was.
                m.filePos = at;
                break;
            case 8: {
                name = "FMGetEOF";
                // The result is a length, not a status, so a missing file shows only as 0.
                const uint32_t length = FMGetEOF(&spec);
                const uint32_t expect = reopen() ? static_cast<uint32_t>(m.content.size()) : 0;
                if (length != expect) fail(step, name, std::to_string(length) + ", not " + std::to_string(expect));
                settle();
                break;
            }
            case 9:
                name = "FMFlush";
                status = FMFlush(&spec);
                // On fixed media a flush must end with the record open, even if it was closed
                // before. On removable media it ends closed with status 0, whether or not the file
                // exists.
                m.open = false;
                if (!m.slippery) {
                    if (m.exists) m.open = true;
                    else want = kNotFound;
                }
                break;
            case 10:
                name = "FMClose";
                FMClose(&spec);
                m.open = false;
                break;
            case 11:
                name = "FMOpenAgain";
                status = FMOpenAgain(&spec);
                // There is no settle() after this, so even on removable media the record stays
                // open until a later operation closes it.
                if (!reopen()) want = kNotFound;
                break;
            case 12:
                name = "FMDelete";
                status = FMDelete(&spec);
                m.open = false;
                if (!m.exists) want = kNotFound;
                m.exists = false;
                m.content.clear();
                break;
            case 13: {
                name = "FMRename";
                // Taken before the model is closed below, because a record that was open must be
                // open again under its new name.
                const bool wasOpen = m.open;
                status = FMRename(&spec, &other);
                m.open = false;
                if (!m.exists) {
                    anyFailure = true;
                } else {
                    m.name = 1 - m.name;
                    // The next rename goes back to the old name.
                    std::strncpy(other.fullName, names[1 - m.name].c_str(), FS_FULLNAME_SIZE - 1);
                }
                if (wasOpen && m.exists) m.open = true;
                break;
            }
        }
        // Operations without a status leave it at 0, which matches the default want.
        if (anyFailure ? status == 0 : status != want)
            fail(step, name, "status " + std::to_string(status) + ", not " +
                                 (anyFailure ? std::string("a failure") : std::to_string(want)));
        if ((spec.handle != 0) != m.open) fail(step, name, m.open ? "the record is closed" : "the record is open");
        if (spec.filePos != m.filePos)
            fail(step, name, "filePos " + std::to_string(spec.filePos) + ", not " + std::to_string(m.filePos));
        if (started && bool(spec.flags & FS_WRITE) != m.write) fail(step, name, "write flag");
        if (started && bool(spec.flags & FS_SLIPPERY) != m.slippery) fail(step, name, "slippery flag");
        if (std::strcmp(spec.fullName, names[m.name].c_str()) != 0) fail(step, name, "the record's name changed");
        bool onDisk = false;
        // Read after every step, often while the record is still open, so written bytes must be
        // visible without a flush or a close.
        const auto disk = read_disk(names[m.name], onDisk);
        if (onDisk != m.exists) fail(step, name, m.exists ? "the file is gone" : "the file is still there");
        else if (disk != m.content)
            fail(step, name, "the file holds " + std::to_string(disk.size()) + " bytes, not the model's " +
                                 std::to_string(m.content.size()));
        bool strayExists = false;
        // A rename that copied the file and left the old one behind would be caught here.
        read_disk(names[1 - m.name], strayExists);
        if (strayExists) fail(step, name, "a file bears the other name");
    }
    // Done whatever state the last step left, since an open record would otherwise count as a
    // leak.
    FMClose(&spec);
    const ResourceLeak leak = leak_between(before, take_snapshot());
    if (leak.handles || leak.fds) fail(-1, "FMClose", "left behind: " + leak.describe());
    ptx::plat::mark_removable(nullptr);
    if (!g_failure.empty()) {
        std::fprintf(stderr, "fuzz_file_manager: %s%s\n", g_failure.c_str(),
                     removable ? " (removable media)" : "");
        std::abort();
    }
    return 0;
}
