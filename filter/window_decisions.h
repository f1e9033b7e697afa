// The judgement of a window of up to 64 bytes under the marked pass's
// options, made from its bit masks alone: the LFs that go, the runs of
// spaces that become tabs, the tabs and runs that count, and each CR's
// decision, made in order from the bytes around it with no branch on its
// outcome. A window whose end would cut a run of spaces or a CR's
// look-ahead in two is taken up to there, and the rest waits for the next.
// The kernels that judge windows build the masks with their own compares
// and write what the judgement says with their own stores; the judgement
// needs only BMI1, BMI2 and POPCNT, a subset of every such kernel's
// target, so that it is inlined into each.
#pragma once

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "byte_codes.h"
#include "plain_runs.h"

#define PTX_WINDOW_TARGET "bmi,bmi2,popcnt"

namespace ptx::filter::windows {

using namespace bytes;

// A window writes at most its 64 bytes; with this much room behind them
// every '<' among them still has more than kTagReach bytes of room.
inline constexpr std::ptrdiff_t kWindowRoom = 64 + kTagReach + 1;

// Bits [from, to) of a 64-bit mask, 0 <= from <= to <= 64.
__attribute__((target(PTX_WINDOW_TARGET), always_inline)) inline uint64_t bitRange(unsigned from, unsigned to) {
    return _bzhi_u64(~uint64_t{0}, to) & ~_bzhi_u64(~uint64_t{0}, from);
}

// The bits of spaces that begin n spaces in a row (n from 1 to 64), by
// doubling: the row of width w is ANDed with itself w further on.
__attribute__((target(PTX_WINDOW_TARGET), always_inline)) inline uint64_t rowsOf(uint64_t spaces, unsigned n) {
    uint64_t row = spaces;
    unsigned width = 1;
    while (2 * width <= n) {
        row &= row >> width;
        width *= 2;
    }
    if (width < n) row &= row >> (n - width);
    return row;
}

// The bit masks of a window that its CRs are decided from: bit i for
// byte i, or, in the ...Before masks, for the byte before byte i.
struct CrMasks {
    uint64_t lf, cr, lt, sp;
    uint64_t indents;      // bytes other than a space, a tab or a LF
    uint64_t emptyBefore;  // after a LF or a CR
    uint64_t crBefore;     // after a CR
    uint64_t softBefore;   // after a space or a hyphen
    uint64_t keepsLine;    // a space or a tab
    uint64_t runStart;     // the first space of each run
    uint64_t counted;      // what adds to tabsThisLine when taken
    uint64_t countedAfter; // what adds to it once the byte before is handled
    uint64_t pendingCount; // bit 0: a run before the window counts after its first byte
    unsigned n;            // the window's length
};

// What the CRs of a window decided, and where the window ends.
struct CrDecisions {
    uint64_t gone;      // bytes that are not written
    uint64_t toSpace;   // CRs written as a space
    uint64_t consumed;  // bytes a decision took with it
    unsigned cut;       // the window ends before this byte
    unsigned lineStart; // where tabsThisLine was last set to lineTabs
    unsigned lastEnd;   // where the last decision ended (65: none)
    int lineTabs;
    uint32_t keptOne;   // bKeptLastCR == 1
};

// Decides the CRs of crs in order, as ProcessCR would with the window's
// bytes as its look-ahead; a CR whose look-ahead the window does not hold
// ends the window before it (and before the run of spaces in front of it).
// The decision is made in 0/1 integers and masks, never a branch on its
// outcome: the outcomes change from line to line too often for a branch to
// be guessed. With kConsumedCounts false the window holds no CR LF LF, so
// that no decision takes anything that counts, and the count of a line does
// not wait for the decision before it.
template <class M, bool kConsumedCounts>
__attribute__((target(PTX_WINDOW_TARGET), always_inline)) inline void decideCrs(uint64_t crs, const CrMasks& m,
                                                                               CrDecisions& d) {
    constexpr bool kTables = M::kCounted;
    constexpr uint64_t kAll = ~uint64_t{0};
    while (crs) {
        const unsigned c = static_cast<unsigned>(__builtin_ctzll(crs));
        crs &= crs - 1;
        // A CR right after the bytes the last decision took
        // follows that CR.
        const uint32_t afterCr = c == d.lastEnd ? 1 : 0;
        const uint32_t empty = afterCr | static_cast<uint32_t>(m.emptyBefore >> c & 1);
        const uint32_t lastCr = afterCr | static_cast<uint32_t>(m.crBefore >> c & 1);
        const uint32_t soft = ~afterCr & static_cast<uint32_t>(m.softBefore >> c & 1);
        // The look-ahead: N past one LF, N2 past a second, all
        // of it before the window's last byte (past it, what the
        // masks say is not used).
        const unsigned p = c + 1 + static_cast<unsigned>(m.lf >> ((c + 1) & 63) & 1);
        const unsigned p2 = p + static_cast<unsigned>(m.lf >> (p & 63) & 1);
        const uint32_t tag = static_cast<uint32_t>(m.lt >> (p & 63) & 1);
        uint32_t lineKept = 0;
        if constexpr (kTables) {
            const uint64_t line = bitRange(d.lineStart, c);
            const int tabsNow =
                d.lineTabs + __builtin_popcountll(m.counted & (kConsumedCounts ? ~d.consumed : kAll) & line) +
                __builtin_popcountll(((m.countedAfter & (kConsumedCounts ? ~d.consumed : kAll)) << 1 | m.pendingCount) & line);
            lineKept = (static_cast<uint32_t>(m.keepsLine >> (p & 63) & 1) | (tabsNow >= 2 ? 1u : 0u)) &
                       ~lastCr & 1;
        }
        const uint32_t afterKept = d.keptOne & ~static_cast<uint32_t>(m.cr >> (p2 & 63)) & 1;
        const uint32_t stays = tag | lineKept;
        const uint32_t join = ~(stays | empty | afterKept) & 1;
        const uint32_t drop = join & (soft | d.keptOne);
        // A joined line end takes the next line's indent with it;
        // one that the window ends in is not known (65).
        const uint64_t indented = m.indents & ~_bzhi_u64(kAll, p2);
        const unsigned indentEnd =
            static_cast<unsigned>(_tzcnt_u64(indented)) + (indented == 0 ? 1 : 0);
        const uint32_t joinMask = 0 - join, staysMask = 0 - stays;
        const unsigned end = (p & staysMask) | (((indentEnd & joinMask) | (p2 & ~joinMask)) & ~staysMask);
        if (p + 1 >= m.n || end > d.cut) {
            // Decided in a later window, with the run of spaces
            // in front of it, if any.
            d.cut = c;
            if (M::spacesMatter && !afterCr && (m.sp << 1 >> c & 1)) {
                d.cut = 63 - static_cast<unsigned>(__builtin_clzll(m.runStart & _bzhi_u64(kAll, c)));
            }
            break;
        }
        const uint64_t taken = bitRange(c + 1, end);
        d.gone |= taken | static_cast<uint64_t>(drop) << c;
        d.toSpace |= static_cast<uint64_t>(join & ~drop) << c;
        d.consumed |= taken;
        if constexpr (kTables) {
            d.keptOne = stays;
            d.lineTabs = 0;
            d.lineStart = c;
        } else {
            // The tag rule starts the count again.
            d.lineTabs &= static_cast<int>(tag) - 1;
            d.lineStart = (c & (0 - tag)) | (d.lineStart & (tag - 1));
        }
        d.lastEnd = end;
    }
}

// With "Keep tables" on, the CRs of a window all at once, from masks alone,
// where no CR LF LF is among them: then every decision takes only the CR and
// the LF behind it, so that no decision moves where the next line starts or
// what it counts, and each CR is decided from its own line alone but for
// bKeptLastCR, which is the previous CR's "kept" (the line kept whatever the
// line before it was). Bit i of a mask below is the CR at byte i; the masks
// of the bytes around it are shifted onto it. Whether the line reaches two
// counts is read off the order of the window's CRs and counts (which mark
// comes before each): two counts in a row, or one counted twice (a tab
// after three spaces), before a CR. Returns false, having changed nothing, where the window holds a CR LF
// LF, a count due after a CR that another CR follows at once, or a count
// below zero carried in; the CRs are then decided one by one.
// With kEveryLf every CR of crs has its LF behind it.
template <class M, bool kEveryLf>
__attribute__((target(PTX_WINDOW_TARGET), always_inline)) inline bool decideTableCrs(uint64_t crs, const CrMasks& m,
                                                                                    CrDecisions& d) {
    constexpr uint64_t kAll = ~uint64_t{0};
    const uint64_t lfAfter = kEveryLf ? crs : crs & m.lf >> 1;
    const uint64_t noLf = kEveryLf ? 0 : crs & ~lfAfter;
    // N, the character after the CR and its LF.
    auto atNext = [&](uint64_t x) { return (noLf & x >> 1) | (lfAfter & x >> 2); };
    const uint64_t after = m.countedAfter << 1 | m.pendingCount;
    if ((atNext(m.lf) | (after & crs & m.cr >> 1)) != 0 || d.lineTabs < 0) return false;
    // A CR whose N is the window's last byte or past it waits for the next
    // window, with the run of spaces in front of it.
    const unsigned n = m.n;
    const uint64_t waits = (noLf & ~(n >= 2 ? _bzhi_u64(kAll, n - 2) : 0)) |
                           (lfAfter & ~(n >= 3 ? _bzhi_u64(kAll, n - 3) : 0));
    if (waits) {
        const unsigned c = static_cast<unsigned>(_tzcnt_u64(waits));
        d.cut = c;
        if (M::spacesMatter && (m.sp << 1 >> c & 1)) {
            d.cut = 63 - static_cast<unsigned>(__builtin_clzll(m.runStart & _bzhi_u64(kAll, c)));
        }
        crs &= _bzhi_u64(kAll, d.cut);
        if (crs == 0) return true;
    }
    const uint64_t lfAfterTaken = kEveryLf ? crs : crs & m.lf >> 1;
    // The CR of an empty line follows a CR, or a CR and its LF.
    const uint64_t lastCr = m.crBefore | (m.cr << 2 & m.lf << 1);
    // Whether each CR's line counts two. In most windows nothing counts,
    // and only the count carried in can make the first line's two.
    uint64_t twoCounts = d.lineTabs >= 2 ? crs & (0 - crs) : 0;
    if ((m.counted | after) != 0) {
        // A count due after a CR belongs to the next line, so it moves
        // onto the byte after that CR.
        const uint64_t dueAfter = (after & ~crs) | (after & crs) << 1;
        const uint64_t marks = crs | m.counted | dueAfter;
        const uint64_t counts = m.counted | dueAfter;
        // The marks whose mark before is one of from: the sum carries the
        // bit after each on through the bytes up to the next mark.
        auto nextMarks = [&](uint64_t from) { return (~marks + (from << 1)) & marks; };
        // The count carried in stands before the first mark.
        const uint64_t first = marks & (0 - marks);
        const uint64_t afterOne = nextMarks(counts) | (d.lineTabs >= 1 ? first : 0);
        const uint64_t afterTwo = nextMarks(afterOne & counts) | (d.lineTabs >= 2 ? first : 0);
        twoCounts = (afterTwo | nextMarks(m.counted & dueAfter)) & crs;
    }
    const uint64_t lineKept = (atNext(m.keepsLine) | twoCounts) & ~lastCr & crs;
    const uint64_t stays = (atNext(m.lt) | lineKept) & crs;
    // Each CR's bKeptLastCR is the previous CR's "kept": the sum carries
    // the bit after a kept CR on through the bytes up to the next CR.
    const uint64_t keptBefore =
        ((~crs + (stays << 1)) & crs) | (crs & (0 - crs) & (0 - static_cast<uint64_t>(d.keptOne)));
    const uint64_t afterKept = keptBefore & ~atNext(m.cr);
    const uint64_t join = crs & ~(stays | m.emptyBefore | afterKept);
    const uint64_t drop = join & (m.softBefore | keptBefore);
    d.gone |= drop;
    d.toSpace = join & ~drop;
    const unsigned last = 63 - static_cast<unsigned>(__builtin_clzll(crs));
    d.keptOne = static_cast<uint32_t>(stays >> last & 1);
    d.lineTabs = 0;
    d.lineStart = last;
    d.lastEnd = last + 1 + static_cast<unsigned>(lfAfterTaken >> last & 1);
    return true;
}

// With "Keep tables" off, the CRs of a window all at once, from masks alone:
// bKeptLastCR does not change from line to line then, and each CR is decided
// from the bytes around it, but for one that comes right after the blanks a
// joined line end takes (a line of blanks), which only the decision before
// it says. Bit i of a mask below is the CR at byte i, or the first byte of
// what it takes. Returns false, having changed nothing, where the window
// holds a line of blanks after a CR; the CRs are then decided one by one.
// With kEveryLf every CR of crs has its LF behind it.
template <class M, bool kEveryLf>
__attribute__((target(PTX_WINDOW_TARGET), always_inline)) inline bool decideLineCrs(uint64_t crs, const CrMasks& m,
                                                                                   CrDecisions& d) {
    constexpr uint64_t kAll = ~uint64_t{0};
    const uint64_t blanks = m.keepsLine | m.lf;
    const uint64_t lfAfter = kEveryLf ? crs : crs & m.lf >> 1;
    const uint64_t noLf = kEveryLf ? 0 : crs & ~lfAfter;
    // N, the character after the CR and its LF; N2, after a second LF.
    auto atNext = [&](uint64_t x) { return (noLf & x >> 1) | (lfAfter & x >> 2); };
    const uint64_t lfNext = atNext(m.lf);
    auto atNext2 = [&](uint64_t x) { return (atNext(x) & ~lfNext) | (lfNext & x >> 3); };
    // Where each CR's N2 lies: a joined line's indent goes from there.
    auto fromN2 = [&](uint64_t c) {
        return (c & noLf) << 1 | (c & lfAfter & ~lfNext) << 2 | (c & lfNext) << 3;
    };
    if (((blanks + (fromN2(crs) & blanks)) & ~blanks & crs) != 0) return false;
    const unsigned n = m.n;
    const uint64_t tag = atNext(m.lt);
    const uint64_t keptOne = d.keptOne ? crs : 0;
    const uint64_t afterKept = keptOne & ~atNext2(m.cr);
    uint64_t join = crs & ~(tag | m.emptyBefore | afterKept);
    // The indent of each joined line, and whether the last one runs to the
    // window's end (its length is not known then).
    const uint64_t indentFrom = fromN2(join) & blanks;
    uint64_t taken = blanks & ~(blanks + indentFrom);
    uint64_t waits = (noLf & ~(n >= 2 ? _bzhi_u64(kAll, n - 2) : 0)) |
                     (lfAfter & ~(n >= 3 ? _bzhi_u64(kAll, n - 3) : 0));
    if (taken >> (n - 1) & 1) waits |= uint64_t{1} << (63 - __builtin_clzll(crs));
    if (waits) {
        const unsigned c = static_cast<unsigned>(_tzcnt_u64(waits));
        d.cut = c;
        if (M::spacesMatter && (m.sp << 1 >> c & 1)) {
            d.cut = 63 - static_cast<unsigned>(__builtin_clzll(m.runStart & _bzhi_u64(kAll, c)));
        }
        const uint64_t before = _bzhi_u64(kAll, d.cut);
        crs &= before;
        join &= before;
        taken &= before;
        if (crs == 0) return true;
    }
    const uint64_t drop = join & (m.softBefore | keptOne);
    d.gone |= drop | taken;
    d.toSpace = join & ~drop;
    d.consumed = taken;
    // The tag rule starts the count again.
    const uint64_t tags = tag & crs;
    if (tags) {
        d.lineTabs = 0;
        d.lineStart = 63 - static_cast<unsigned>(__builtin_clzll(tags));
    }
    const unsigned last = 63 - static_cast<unsigned>(__builtin_clzll(crs));
    const unsigned p = last + 1 + static_cast<unsigned>(lfAfter >> last & 1);
    const unsigned p2 = p + static_cast<unsigned>(lfNext >> last & 1);
    if (tag >> last & 1) {
        d.lastEnd = p;
    } else if (join >> last & 1) {
        d.lastEnd = static_cast<unsigned>(_tzcnt_u64(~blanks & ~_bzhi_u64(kAll, p2)));
    } else {
        d.lastEnd = p2;
    }
    return true;
}

// The bit masks of a window, bit i for byte i of its n bytes (none set past
// them); lt and hyphen are read only where CRs are judged.
struct WindowMasks {
    uint64_t lf, cr, tab, sp, lt, hyphen;
    unsigned n;
};

// What the loop's bookkeeping holds between two windows.
struct WindowCarry {
    uint8_t lastChar;
    int tabs;              // tabsThisLine
    int16_t kept;          // bKeptLastCR
    uint64_t pendingCount; // bit 0: a run before the window counts after its first byte
};

// What a window becomes: of its first cut bytes, those of keep are written
// in order, toSpace (CRs) as a space and toTab (spaces) as a TAB.
struct WindowWrite {
    uint64_t keep, toSpace, toTab;
    unsigned cut;
};

// What the byte before a window says about its first byte, by that byte's
// value: bit 0 a TAB, a CR or a LF (a tab after it does not count), bit 1 a
// LF or a CR (a line end after it ends an empty line), bit 2 a CR, bit 3 a
// space or a hyphen (a line end after it is dropped when joined).
constexpr std::array<uint8_t, 256> makeBeforeBits() {
    std::array<uint8_t, 256> bits{};
    bits[TAB] = 1;
    bits[LF] = 1 | 2;
    bits[CR] = 1 | 2 | 4;
    bits[SP] = 8;
    bits[HYPHEN] = 8;
    return bits;
}
inline constexpr std::array<uint8_t, 256> kBeforeBits = makeBeforeBits();

// The CRs of a window that the all-at-once decisions leave, one by one: kept
// out of line, with the masks it needs made here from the window's own, so
// that neither it nor they crowd the registers of the windows that never come
// here. What a decision takes counts only after a CR LF LF (the blanks after
// the second LF); elsewhere the counts of a line do not wait for the decision
// before it.
template <class M>
__attribute__((target(PTX_WINDOW_TARGET), noinline, cold)) CrDecisions decideCrsOneByOne(
    uint64_t lf, uint64_t cr, uint64_t tab, uint64_t sp, uint64_t lt, uint64_t hyphen, unsigned n, uint64_t before,
    uint64_t counted, uint64_t countedAfter, uint64_t pendingCount, uint64_t crs, uint64_t gone, unsigned cut,
    int lineTabs, uint32_t keptOne) {
    CrDecisions d{gone, 0, 0, cut, 0, 65, lineTabs, keptOne};
    const CrMasks m{lf,
                    cr,
                    lt,
                    sp,
                    ~(sp | tab | lf) & _bzhi_u64(~uint64_t{0}, n),
                    (lf | cr) << 1 | (before >> 1 & 1),
                    cr << 1 | (before >> 2 & 1),
                    (sp | hyphen) << 1 | (before >> 3 & 1),
                    sp | tab,
                    M::spacesMatter ? sp & ~(sp << 1) : 0,
                    counted,
                    countedAfter,
                    pendingCount,
                    n};
    if (M::kCounted && (cr & lf >> 1 & lf >> 2) != 0) {
        decideCrs<M, true>(crs, m, d);
    } else {
        decideCrs<M, false>(crs, m, d);
    }
    return d;
}

// Judges the window of masks m at src (src[0, m.n) are its bytes) with the
// carry from the windows before it, longRun the number of spaces from which
// a run becomes a tab. Returns false, having changed nothing, where no byte
// of it can be taken: it is all spaces that may go on, or its first byte is
// a CR (or the run of spaces before one) whose look-ahead it does not hold.
template <class M>
__attribute__((target(PTX_WINDOW_TARGET), always_inline)) inline bool judgeWindow(const WindowMasks& m,
                                                                                  const uint8_t* src,
                                                                                  unsigned longRun,
                                                                                  WindowCarry& carry,
                                                                                  WindowWrite& out) {
    constexpr bool kTables = M::kCounted;
    constexpr uint64_t kAll = ~uint64_t{0};
    const unsigned n = m.n;
    const uint64_t valid = _bzhi_u64(kAll, n);
    const uint64_t lf = m.lf, cr = m.cr, tab = m.tab, sp = m.sp;
    const uint64_t before = kBeforeBits[carry.lastChar];

    unsigned cut = n;
    uint64_t runStart = 0;
    uint64_t tabStarts = 0;     // runs that become one TAB: their first space
    uint64_t tabRest = 0;       // and the rest of them, which go
    uint64_t counted = 0;       // what adds to tabsThisLine when taken
    uint64_t countedAfter = 0;  // what adds to it after the next byte: a run's last space
    if constexpr (M::spacesMatter) {
        // A run the window ends in may go on: it waits for the next.
        // The window ends after its last byte other than a space,
        // which is its last byte as often as not: no branch on it.
        const uint64_t other = ~sp & valid;
        if (other == 0) return false;
        cut = 64 - static_cast<unsigned>(__builtin_clzll(other));
        runStart = sp & ~(sp << 1);
        if constexpr (M::kSpaceTabs) {
            if (longRun <= 64) {
                tabStarts = runStart & rowsOf(sp, longRun);
                tabRest = (sp & ~(sp + tabStarts)) & ~tabStarts;
            }
            counted = tabStarts;
        } else {
            const uint64_t threes = runStart & rowsOf(sp, 3);
            const uint64_t inThrees = sp & ~(sp + threes);
            countedAfter = inThrees & ~(inThrees >> 1);
        }
        if constexpr (M::kCounted) {
            // A tab counts unless it follows a tab, a CR or a LF.
            const uint64_t quiet = tab | cr | lf;
            const uint64_t afterQuiet =
                quiet << 1 | (before & 1);
            counted |= tab & ~afterQuiet;
        }
    }

    uint64_t gone = lf | tabRest;
    uint64_t toSpace = 0;
    uint64_t consumed = 0;  // bytes a CR's decision took with it
    unsigned lineStart = 0;
    int lineTabs = carry.tabs;
    unsigned lastEnd = 65;  // where the last CR's decision ended
    int16_t kept = carry.kept;
    if constexpr (M::kJudgeCR) {
        const uint64_t indents = ~(sp | tab | lf) & valid;
        // Bit i: what the byte before byte i is, the window's first
        // byte coming after lastChar.
        const uint64_t emptyBefore = (lf | cr) << 1 | (before >> 1 & 1);
        const uint64_t crBefore = cr << 1 | (before >> 2 & 1);
        const uint64_t softBefore = (sp | m.hyphen) << 1 | (before >> 3 & 1);
        const uint64_t keepsLine = sp | tab;
        CrDecisions d{gone, 0, 0, cut, 0, 65, carry.tabs, kept == 1 ? 1u : 0u};
        const CrMasks masks{lf, cr, m.lt, sp, indents, emptyBefore, crBefore, softBefore, keepsLine,
                            runStart, counted, countedAfter, carry.pendingCount, n};
        const uint64_t crs = cr & _bzhi_u64(kAll, cut);
        if (crs != 0) {
            // Where every CR has its LF, as in most files, what lies past
            // each is found with one shift.
            const bool everyLf = (crs & ~(lf >> 1)) == 0;
            const bool decided = kTables ? (everyLf ? decideTableCrs<M, true>(crs, masks, d)
                                                    : decideTableCrs<M, false>(crs, masks, d))
                                         : (everyLf ? decideLineCrs<M, true>(crs, masks, d)
                                                    : decideLineCrs<M, false>(crs, masks, d));
            if (!decided) [[unlikely]]
                d = decideCrsOneByOne<M>(lf, cr, tab, sp, m.lt, m.hyphen, n, before, counted, countedAfter,
                                         carry.pendingCount, crs, gone, cut, carry.tabs, kept == 1 ? 1u : 0u);
        }
        gone = d.gone;
        toSpace = d.toSpace;
        consumed = d.consumed;
        cut = d.cut;
        lineStart = d.lineStart;
        lastEnd = d.lastEnd;
        lineTabs = d.lineTabs;
        if constexpr (kTables) kept = static_cast<int16_t>(d.keptOne);
    }
    if (cut == 0) return false;

    const uint64_t line = bitRange(lineStart, cut);
    carry.tabs = lineTabs + __builtin_popcountll(counted & ~consumed & line) +
                 __builtin_popcountll(((countedAfter & ~consumed) << 1 | carry.pendingCount) & line);
    carry.pendingCount = 0;
    carry.lastChar = cut == lastEnd ? CR : src[cut - 1];
    carry.kept = kept;
    out.keep = ~gone & _bzhi_u64(kAll, cut);
    out.toSpace = toSpace;
    out.toTab = M::kSpaceTabs ? tabStarts & ~consumed : 0;
    out.cut = cut;
    return true;
}

}  // namespace ptx::filter::windows
