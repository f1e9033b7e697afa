/*
 * Puts the module's C callback and requests made for other processes through the same virtual
 * ask(), and turns exceptions into CannotAsk. The callback remembers a Cancel or CannotAsk until
 * begin_import() clears it, while ask_for() neither reads nor sets those flags.
 */
#include "module/file_prompt.h"

#include <exception>
#include <iostream>

#include "plaintx.h"

namespace ptx::host {

void FilePrompt::begin_import(const std::string& display, const std::string& ansi) {
    display_ = display;
    ansi_ = ansi;
    cancelled_ = false;
    cannotAsk_ = false;
}

FilePrompt::Answer FilePrompt::ask_for(const std::string& display, const std::string& ansi,
                                       const std::string& ansiText) {
    display_ = display;
    ansi_ = ansi;
    try {
        return ask(ansiText.c_str());
    } catch (const std::exception& e) {
        std::cerr << "plaintx: " << e.what() << "\n";
    } catch (...) {
    }
    return Answer::CannotAsk;
}

// Runs inside the filter: nothing may be thrown through it.
int FilePrompt::answer(void* ctx, const char* text, const char* /*fileName*/) {
    auto* self = static_cast<FilePrompt*>(ctx);
    // CannotAsk is remembered too, so a prompt that failed once is not tried again for each
    // further read.
    if (self->cancelled_ || self->cannotAsk_) return PTX_IDCANCEL;
    Answer a = Answer::CannotAsk;
    try {
        a = self->ask(text != nullptr ? text : "");
    } catch (const std::exception& e) {
        std::cerr << "plaintx: " << e.what() << "\n";
    } catch (...) {
    }
    if (a == Answer::Cancel) self->cancelled_ = true;
    if (a == Answer::CannotAsk) self->cannotAsk_ = true;
    // The module only learns Retry or Cancel; cancelled() still tells a real Cancel from a failure
    // to ask.
    return a == Answer::Retry ? PTX_IDRETRY : PTX_IDCANCEL;
}

}  // namespace ptx::host
