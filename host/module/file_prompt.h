// Who asks the person for a file whose removable disk has gone, during one
// import. One Cancel ends the import: the filter tries the read again on the
// next token call, and is answered Cancel without asking again.
#pragma once

#include <string>

namespace ptx::host {

class FilePrompt {
public:
    enum class Answer { Retry, Cancel, CannotAsk };

    virtual ~FilePrompt() = default;

    // A new import of the file the person calls `display` and the filter
    // knows as `ansi`: an earlier Cancel is forgotten.
    void begin_import(const std::string& display, const std::string& ansi);
    // The person cancelled the prompt during this import.
    bool cancelled() const { return cancelled_; }

    // Asks for a file another process imports, named as it names it.
    // Nothing is thrown: a failure to ask is CannotAsk.
    Answer ask_for(const std::string& display, const std::string& ansi, const std::string& ansiText);

    // The prompt as the module calls it (PtxFilePrompt), ctx a FilePrompt.
    static int answer(void* ctx, const char* text, const char* fileName);

protected:
    // Shows the filter's text (ANSI); the file as the person knows it is
    // display_name(), as the text names it ansi_name().
    virtual Answer ask(const char* ansiText) = 0;
    const std::string& display_name() const { return display_; }
    const std::string& ansi_name() const { return ansi_; }

private:
    std::string display_;
    std::string ansi_;
    bool cancelled_ = false;
    bool cannotAsk_ = false;
};

}  // namespace ptx::host
