#include "import/import_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <functional>
#include <optional>

#include "import/atomic_output.h"
#include "encoding/code_page_guess.h"
#include "import/file_head.h"
#include "import/file_state.h"
#include "import/idle_processors.h"
#include "import/file_name_arrangement.h"
#include "import/line_end_check.h"
#include "import/original_text.h"
#include "import/token_handoff.h"
#include "module/module_switch.h"
#include "module/import_session.h"
#include "reflow/reflow_writer.h"
#include "writers/output_buffer.h"
#include "plaintx.h"
#include "cli/status_messages.h"
#include "writers/token_names.h"

namespace ptx::host {

std::string base_name(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const auto slash = p.find_last_of('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

namespace {

FileResult failure(const std::string& message, uint16_t status = 0) {
    FileResult r;
    r.outcome = Outcome::Failed;
    r.status = status;
    r.message = message;
    return r;
}

// Whether a file's pairing and writing run on threads of their own beside the
// filter: for a file of kThreadedWriterBytes or more, where processors stand
// idle for them, unless a missing disk may be asked for (the pairing then
// reads the file only after the filter has). PLAINTX_THREADS=1 has them for
// every file, =0 for none.
constexpr uint64_t kThreadedWriterBytes = 1 << 18;

bool stages_on_threads(const ImportSettings& settings, uint64_t inputBytes, bool prompts, std::size_t threads) {
    if (prompts) return false;
    if (const char* env = std::getenv("PLAINTX_THREADS"); env != nullptr && *env != '\0') {
        return std::string_view(env) == "1";
    }
    return settings.stagesBesideFilter && inputBytes >= kThreadedWriterBytes && idle_processors() >= threads;
}

// The reflow's measurers (batch_pipeline.h), where the import's stages have
// threads: its stages take three threads more (the engine, the writing, the
// writer's own calls) and the measurers, each where a processor stands idle
// for it; none keeps the reflow on the writer's thread.
unsigned reflow_measurers(const ImportSettings& settings, uint64_t inputBytes, bool prompts, bool threaded,
                          std::size_t stageThreads) {
    if (!threaded) return 0;
    const unsigned most = reflow::BatchPipeline::default_measurers();
    for (unsigned m = most; m > 0; --m) {
        if (stages_on_threads(settings, inputBytes, prompts, stageThreads + 3 + m)) return m;
    }
    return 0;
}

// Hands every token of an open import to the writer. Returns 0 at the end of
// the file, else the status of the IT_ERROR that ended it; either way once
// the writer has written every token.
// With the file's own bytes read alongside (original), each string carries
// the bytes behind its text, and for the reflow (reflowed), which cuts the
// text into lines, where its line ends are and where the two differ, found
// while the pairing has both at hand (string_marks.h).
uint16_t pump_tokens(ImportSession& session, TokenWriter& writer, uint16_t size, bool wholeStrings,
                     OriginalText* original, bool reflowed, uint64_t* textBytes,
                     const std::function<bool()>& cancelled, bool threaded) {
    // The pairing and the writing go on beside the filter.
    std::vector<TokenHandoff::Stage> stages;
    if (original != nullptr) {
        stages.emplace_back([original, marked = reflowed](TokenHandoff::Slot& slot) {
            if (slot.token.code != IT_STRING) return;
            slot.token.original =
                std::span<const uint8_t>(slot.behind.data(), original->pair(slot.token.payload, slot.behind.data()));
            if (marked) {
                mark_string(slot.token.payload, slot.token.original, slot.marks);
                slot.token.marks = &slot.marks;
            }
        });
    }
    // The last stage clears what the token left in its buffer, so that the
    // filter's thread gets it back all zero: after the reflow, which is the
    // slowest stage, a stage of its own.
    auto clear = [wholeStrings](TokenHandoff::Slot& slot) {
        if (wholeStrings) std::memset(slot.buffer.data(), 0, slot.dirty);
        slot.dirty = 0;
    };
    if (reflowed) {
        stages.emplace_back([&writer](TokenHandoff::Slot& slot) { writer.token(slot.token); });
        stages.emplace_back(clear);
    } else {
        stages.emplace_back([&writer, clear](TokenHandoff::Slot& slot) {
            writer.token(slot.token);
            clear(slot);
        });
    }
    TokenHandoff handoff(std::move(stages), std::max<std::size_t>(size, PLAINTX_MIN_BUFFER), original != nullptr,
                         threaded);
    // A zero byte of the file ends a string as C reads it, and with it the
    // rest of the token's text. A document must not lose that text, so the
    // buffer is all zero before each call and a string read up to its last
    // byte that is not zero. Past that byte a string leaves only zeros, so
    // clearing the bytes up to it is enough; after any other token the whole
    // buffer is cleared (by the last stage, above). The tokens format shows
    // the payload exactly as the contract has a host read it.
    for (;;) {
        TokenHandoff::Slot& slot = handoff.next_slot();
        uint8_t* buffer = slot.buffer.data();
        const uint16_t code = session.next(buffer, size);
        const std::size_t n = wholeStrings && code == IT_STRING ? string_extent(buffer, size)
                                                                : payload_size(code, buffer, size);
        slot.dirty = code == IT_STRING ? n : size;
        slot.token = Token{code, std::span<const uint8_t>(buffer, n), {}};
        uint16_t status = 0;
        if (code == IT_ERROR) {
            status = n >= 2 ? static_cast<uint16_t>(buffer[0] | (buffer[1] << 8)) : uint16_t{0};
            // A buffer too small for the status is too small for any token.
            if (status == 0) status = size < PLAINTX_MIN_BUFFER ? uint16_t{PTX_BUFFER_TOO_SMALL} : uint16_t{0xFFFF};
        }
        // The slot is the stages' from here on, until it comes round again.
        handoff.hand_over();
        if (code == IT_STRING) *textBytes += n;
        // Cancelled while the disk was asked for, though the read that
        // followed found it back.
        if (status == 0 && code != IT_END_OF_FILE && cancelled()) status = PTX_CANCELLED;
        if (code == IT_END_OF_FILE || status != 0) {
            handoff.wait_done();
            return status;
        }
    }
}

}  // namespace

FileResult import_file(const FilterModule& module, const FileJob& job, const ImportSettings& settings,
                       DialogSource& dialog, std::optional<AtomicOutput>* uncommitted) {
    const std::string& name = job.input;
    if (!job.refusal.empty()) return failure(job.refusal);
    uint64_t inputBytes = 0;
    const std::optional<FileState> before = file_state(name);
    if (before) {
        if (S_ISDIR(before->mode)) return failure(name + ": is a directory (use --recursive to import what it holds)");
        if (!S_ISREG(before->mode)) return failure(name + ": not a regular file (a device, a FIFO or a socket)");
        inputBytes = before->size;
    }

    const bool toStdout = job.output == "-";
    const bool toFile = job.format != OutputFormat::Discard && !toStdout;
    std::optional<AtomicOutput> output;
    if (toFile) {
        std::string error;
        auto created = AtomicOutput::create(job.output, settings.force, &error, before ? &*before : nullptr);
        if (!created) return failure(name + ": " + error);
        output.emplace(std::move(*created));
    }

    const FilterApi& api = module.api();
    // The file's first bytes, read once for the code-page guess and the look
    // at its line ends.
    // A byte more than the file holds tells that the sample is the whole file.
    std::size_t headSize = settings.codePage.codePage == 0 ? kGuessSample : kLineEndSample;
    if (before && before->size < headSize) headSize = static_cast<std::size_t>(before->size) + 1;
    const FileHead head = read_file_head(name, headSize);
    EncodingChoice encoding = choose_encoding(head, settings.codePage);
    if (!encoding.refusal.empty()) return failure(name + ": " + encoding.refusal);
    const ModuleCodePages pages(api, encoding);
    // The module reads the name in its pair's ANSI code page.
    std::string error;
    auto arranged = ArrangedName::arrange(name, &error, encoding.moduleAnsi);
    if (!arranged) return failure(name + ": " + error);
    FilePrompt* prompt = dialog.file_prompt();
    if (prompt != nullptr) prompt->begin_import(name, arranged->ansi());
    UserInstallation installed(api, dialog.begin_import(), prompt != nullptr ? &FilePrompt::answer : nullptr,
                               prompt);
    // The person said Cancel when asked for the file's disk.
    auto prompt_cancelled = [prompt] { return prompt != nullptr && prompt->cancelled(); };
    const bool unixLines = has_unix_line_ends(head.bytes);
    const bool viewed = unixLines && settings.unixLinesAsDos && api.setLfView != nullptr;
    const ModuleSwitchDuring lfView(api.setLfView, viewed);
    // The module reads the file ahead on a thread of its own under the same
    // rule, for any format: one processor more, idle, for the reads.
    const ModuleSwitchDuring readThread(api.setReadThread,
                                        stages_on_threads(settings, inputBytes, prompt != nullptr, 1));
    ImportSession session(api);
    FileResult result;
    result.inputBytes = inputBytes;
    result.unixLinesAsIs = unixLines && !viewed;
    const uint16_t status = session.open(arranged->ansi());
    dialog.end_import();
    result.dialogMessages = dialog.messages();
    if (status != 0) {
        result.status = status;
        if (status == PTX_CANCELLED && dialog.ran_out() && !result.dialogMessages.empty()) {
            result.outcome = Outcome::InvalidOptions;
            result.message = name + ": " + one_line(result.dialogMessages.front().text);
        } else if (status == PTX_CANCELLED || prompt_cancelled()) {
            result.outcome = Outcome::Cancelled;
            result.message = name + ": cancelled";
        } else {
            result.outcome = Outcome::Failed;
            result.message = open_failure_message(name, status);
        }
        return result;
    }

    result.opened = true;
    OutputBuffer out(toFile ? output->fd() : STDOUT_FILENO);
    result.note = encoding.note;
    const auto formatWriter = make_writer(job.format, out, base_name(name), encoding.text);
    const bool documents = job.format != OutputFormat::Tokens && job.format != OutputFormat::Discard;
    // The writing, the pairing of the file's bytes, and the reflow's
    // clearing of the token buffers (pump_tokens).
    const bool reflowed = settings.reflow && job.format != OutputFormat::Tokens;
    const std::size_t stageThreads = 1 + (documents && encoding.text.glyphs ? 1 : 0) + (reflowed ? 1 : 0);
    const bool threaded = documents && stages_on_threads(settings, inputBytes, prompt != nullptr, stageThreads);
    std::optional<reflow::ReflowWriter> reflowWriter;
    if (reflowed) {
        reflowWriter.emplace(*formatWriter, encoding.text,
                             reflow_measurers(settings, inputBytes, prompt != nullptr, threaded, stageThreads));
    }
    TokenWriter* writer = reflowWriter ? static_cast<TokenWriter*>(&*reflowWriter) : formatWriter.get();
    std::optional<OriginalText> original;
    if (documents && encoding.text.glyphs) original.emplace(name, encoding.moduleView, OriginalText::kPiece, viewed);
    const uint16_t readStatus = pump_tokens(session, *writer, settings.bufferSize,
                                            job.format != OutputFormat::Tokens, original ? &*original : nullptr,
                                            reflowed, &result.textBytes, prompt_cancelled, threaded);
    if (readStatus != 0) {
        out.flush();
        FileResult r = failure(read_error_message(name, readStatus, result.textBytes), readStatus);
        if (prompt_cancelled()) {
            r.outcome = Outcome::Cancelled;
            r.message = name + ": cancelled while its disk was asked for, after " + std::to_string(result.textBytes) +
                        " bytes of text; nothing was written";
        } else if (is_missing_file(readStatus)) {
            r.message = missing_file_message(name, result.textBytes);
        }
        r.opened = true;
        r.inputBytes = inputBytes;
        r.textBytes = result.textBytes;
        return r;
    }
    session.close();
    // The filter reads to the end of what is there: a file cut short or
    // rewritten meanwhile would end as if complete.
    if (const auto change = file_change(before, file_state(name))) {
        return failure(name + ": " + *change + " while it was imported" +
                       (toFile     ? "; its output is not written"
                        : toStdout ? "; what standard output received is incomplete"
                                   : ""));
    }
    writer->finish();
    if (!out.flush()) {
        return failure(name + ": cannot write " + (toStdout ? std::string("the standard output") : job.output) +
                       ": " + std::strerror(out.error()));
    }
    if (output && uncommitted != nullptr) {
        uncommitted->emplace(std::move(*output));
        return result;
    }
    if (output && !output->commit(&error)) return failure(name + ": " + error);
    return result;
}

}  // namespace ptx::host
