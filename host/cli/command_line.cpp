/*
 * Builds the CLI11 parser for the four commands, runs it over argv and leaves the outcome in the
 * caller's CommandLine. The options write straight into that object through references held by
 * their callbacks, so it may be partly filled when a refusal is returned. Single values are judged
 * in callbacks that throw ValidationError, clashes between options are declared with excludes, and
 * empty names are left to check_names, which runs last, once the command is known.
 */
#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <iostream>

#include "cli/exit_status.h"
#include "cli/printable.h"
#include "cli/usage_errors.h"
#include "encoding/code_page_lookup.h"

#ifndef PLAINTX_VERSION
// Stands in when the build defines no version. It has to be a string, as --version appends it to
// one.
#define PLAINTX_VERSION "0"
#endif

namespace ptx::host {

namespace {

// A count option's value, checked here so that the refusal says what the
// option wants.
std::function<void(const std::string&)> count_option(const char* option, unsigned lo, unsigned hi,
                                                     const char* unit, std::function<void(unsigned)> set) {
    // Captures by copy, because the parser calls this after count_option has returned. Only the
    // pointer in option is copied, so callers pass a literal.
    return [=](const std::string& v) {
        unsigned long n = 0;
        std::size_t used = 0;
        try {
            // used receives how many characters were read, which is how trailing text is found:
            // "12k" gives n = 12 but used = 2 of 3.
            n = std::stoul(v, &used);
        } catch (const std::exception&) {
            // No digits, or a number too big for unsigned long: both join the refusal below.
            used = 0;
        }
        // The sign needs its own test because stoul accepts it and wraps around: with a 64-bit
        // unsigned long, "-18446744073709551615" would come out as 1 and pass the range.
        if (used == 0 || used != v.size() || v[0] == '-' || n < lo || n > hi) {
            // unit brings its own trailing space, or is empty: "--buffer N: N is a number of bytes
            // from 1 to 65535, not 0", but "--jobs N: N is a number from 1 to 1024, not 0".
            throw CLI::ValidationError(std::string(option) + " N: N is a number " + unit + "from " +
                                       std::to_string(lo) + " to " + std::to_string(hi) + ", not " + v);
        }
        set(static_cast<unsigned>(n));
    };
}

// The first word that is not an option nor an option's value: the command.
std::string first_word(int argc, char** argv) {
    // Works on the raw arguments, since it is needed after the parser has given up on them.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // The path after --module is not the command: "--module x.so imprt" gives "imprt". Written
        // as --module=x.so it is one word, and the dash test below passes over it.
        if (a == "--module") {
            ++i;
            continue;
        }
        if (!a.empty() && a[0] != '-') return a;
    }
    return {};
}

// Serves both the help and the refusal of --codepage, so the two name the same pages. 1252 is
// added by hand here and tested by hand in parse_code_page; keep them in step.
std::string code_page_list() {
    std::string list;
    for (uint16_t cp : dos_code_pages()) list += (list.empty() ? "" : ", ") + std::to_string(cp);
    return list + ", 1252 (a Windows file)";
}

// A DOS code page the host knows, or 0.
uint16_t parse_code_page(const std::string& v) {
    // With one to five digits and nothing else, stoul below cannot throw. A sign, a blank or a
    // letter gives 0.
    if (v.empty() || v.size() > 5 || v.find_first_not_of("0123456789") != std::string::npos) return 0;
    const auto n = static_cast<uint16_t>(std::stoul(v));
    return is_dos_code_page(n) || n == 1252 ? n : 0;
}

// Shared by import and preview. The callbacks keep a reference to c, which therefore has to
// outlive the parse.
void add_encoding_options(CLI::App* cmd, CommandLine& c) {
    cmd->add_option_function<std::string>(
              "--codepage",
              [&c](const std::string& v) {
                  if (v == "auto") {
                      // 0 means guess from the file, which is why parse_code_page can use 0 for a
                      // refusal: no page is numbered so.
                      c.codePage.codePage = 0;
                      return;
                  }
                  const uint16_t n = parse_code_page(v);
                  if (n == 0) throw CLI::ValidationError("--codepage", "must be auto or one of " + code_page_list());
                  c.codePage.codePage = n;
              },
              "The file's DOS code page: auto (the default: guessed from the file, 437 when in doubt) or one of " +
                  code_page_list())
        ->type_name("N|auto");
    cmd->add_flag("--ansi", c.codePage.ansi,
                  "Write the filter's ANSI text as it is (box drawing as + - |) instead of the file's characters");
    cmd->add_option_function<std::string>(
              "--line-ends",
              [&c](const std::string& v) {
                  if (v != "dos" && v != "as-is") throw CLI::ValidationError("--line-ends", "must be dos or as-is");
                  c.lineEndsAsIs = v == "as-is";
              },
              "dos: a file whose lines end in LF alone is read with CR LF line ends (the default); "
              "as-is: read as it is, its lines run together")
        ->type_name("MODE");
}

// c is a pointer that the callbacks copy; what it points to has to outlive the parse.
void add_conversion_options(CLI::App* cmd, ConversionOptions* c, bool withDialog = true) {
    cmd->add_flag("--strip-cr", c->stripCr, "Remove extra carriage returns: join the lines of each paragraph");
    cmd->add_flag("--keep-tables", c->keepTables, "Keep tables, lists and indents as is (with --strip-cr)");
    // Kept as the text given, unlike the counts that count_option turns into numbers.
    cmd->add_option_function<std::string>(
           "--spaces", [c](const std::string& v) { c->spaces = v; },
           "Replace runs of N or more spaces with a tab (N from 3 to 79)")
        ->type_name("N");
    cmd->add_flag("--mono", c->mono, "Monospace: import as Courier");
    if (!withDialog) return;
    // Comes after the options it excludes: CLI11 looks each name up at once and throws when it is
    // not there yet. The exclusion works both ways, whichever option is typed first.
    auto* dialog = cmd->add_option_function<std::string>(
        "--dialog", [c](const std::string& v) { c->dialogScript = v; },
        "Answer the options dialog with SCRIPT, e.g. \"click 3; click 5; type 6 4; click 1\"");
    dialog->type_name("SCRIPT")->excludes("--strip-cr")->excludes("--keep-tables")->excludes("--spaces")->excludes(
        "--mono");
}

}  // namespace

namespace {

// What the parser cannot see: names that name nothing.
std::optional<std::string> check_names(const CommandLine& c, bool outputGiven, bool outputDirGiven) {
    // info takes no files, so there are no names to check.
    if (c.command == Command::Info) return std::nullopt;
    for (const auto& input : c.inputs) {
        if (input.empty()) return std::string("a FILE to import is an empty name");
    }
    if (c.command == Command::Import) {
        // The parser does not mark the files as required, since --files-from can take their place;
        // with neither, the refusal is made here.
        if (c.inputs.empty() && !c.filesFrom) return std::string("import needs a FILE to import (or --files-from LIST)");
        if (c.filesFrom && c.filesFrom->empty()) return std::string("--files-from needs a file name (- for standard input)");
        if (c.nulSeparated && !c.filesFrom) return std::string("-0 is for the names of --files-from LIST");
        // An empty c.output alone could also mean that -o was never typed, so the caller says
        // whether it was.
        if (outputGiven && c.output.empty()) return std::string("-o needs a file name (- for standard output)");
        if (outputDirGiven && c.outputDir.empty()) return std::string("--output-dir needs a directory name");
    }
    return std::nullopt;
}

}  // namespace

// nullopt means go on with *out; a value is the exit status to end with, the help, version or
// refusal having been printed already.
std::optional<int> parse_command_line(int argc, char** argv, CommandLine* out) {
    CLI::App app{"plaintx - import DOS-era text files (code page 437, CR LF, hard-wrapped paragraphs)\n"
                 "into RTF, HTML or UTF-8 text through the plaintx filter module.",
                 "plaintx"};
    app.set_version_flag("--version", std::string("plaintx ") + PLAINTX_VERSION);
    // Exactly one command. With none, the parser throws the text that is compared further down.
    app.require_subcommand(1);
    app.footer(std::string("\nWith no import option and a terminal on standard input and output, the options\n"
                           "dialog appears in the terminal.\n\n") +
               kExitStatusHelp);
    // Belongs to the program, not to a command, so it is typed before the command's name.
    // first_word knows it by name in order to skip its value; another option with a value added at
    // this level has to be skipped there too.
    app.add_option("--module", out->modulePath, "The filter module to load (default: PLAINTX_MODULE, "
                                                "then beside the program, then the installed one)")
        ->type_name("PATH");

    CommandLine& c = *out;
    auto* tokens = app.add_subcommand("tokens", "Write the import tokens of FILE as JSON Lines");
    // c.inputs is a list, shared with import, so expected(1) is what holds this command to one
    // file.
    tokens->add_option("file", c.inputs, "The file to import")->required()->expected(1)->type_name("FILE");
    // The upper bound of 65535 is what lets the value fit the uint16_t it is cast to.
    tokens->add_option_function<std::string>(
              "--buffer", count_option("--buffer", 1, 65535, "of bytes ", [&c](unsigned v) { c.buffer = static_cast<uint16_t>(v); }),
              "The host's token buffer size in bytes (default 4096)")
        ->type_name("N");
    add_conversion_options(tokens, &c.conversion);

    auto* import = app.add_subcommand("import", "Import FILE... into RTF, HTML, text or tokens");
    import->add_option("files", c.inputs, "Files (and with --recursive, directories) to import")
        ->type_name("FILE");
    import->add_option_function<std::string>(
              "--files-from", [&c](const std::string& v) { c.filesFrom = v; },
              "Import the files named in LIST, one a line (- for standard input)")
        ->type_name("LIST");
    import->add_flag("-0,--null", c.nulSeparated, "The names in LIST end with a zero byte, as find -print0 writes them");
    // The pointer is kept for two uses: --output-dir and --discard exclude this option, and
    // count() later tells whether it was typed.
    auto* output = import->add_option("-o,--output", c.output, "The output file; - for standard output")
                       ->type_name("OUT");
    auto* outputDir = import->add_option("--output-dir", c.outputDir, "Write each output into DIR")
                          ->type_name("DIR")
                          ->excludes(output);
    auto* format = import->add_option_function<std::string>(
        "--format",
        [&c](const std::string& v) {
            // c.format is written only after parse_format has accepted the name.
            OutputFormat f{};
            if (!parse_format(v, &f)) throw CLI::ValidationError("--format FORMAT: FORMAT is rtf, html, text or tokens, not " + v);
            c.format = f;
        },
        "rtf, html, text or tokens (default: from the output's extension, else rtf)");
    format->type_name("FORMAT");
    // Has to come before --reflow, which excludes four of these options by name, --dialog among
    // them.
    add_conversion_options(import, &c.conversion);
    import->add_flag("--reflow", c.conversion.reflow,
                     "Paragraphs from the layout: join the lines of each paragraph, keep headings, lists, "
                     "tables, code and art line for line (the best text for a word processor)")
        ->excludes("--strip-cr")
        ->excludes("--keep-tables")
        ->excludes("--spaces")
        ->excludes("--dialog");
    add_encoding_options(import, c);
    import->add_flag("--force", c.force, "Replace outputs that exist");
    import->add_option_function<std::string>("--jobs,-j", count_option("--jobs", 1, 1024, "", [&c](unsigned v) { c.jobs = v; }),
                       "Import in N worker processes (default: one per processor)")
        ->type_name("N");
    import->add_flag("--recursive,-r", c.recursive, "Import the files below directories given");
    import->add_option("--removable", c.removable,
                       "Treat files below DIR as on removable media (closed between reads, "
                       "asked for again when missing)")
        ->type_name("DIR");
    import->add_flag("--discard", c.discard, "Import and throw the text away (measures the filter alone)")
        ->excludes(output)
        ->excludes(outputDir)
        ->excludes(format);
    import->add_option_function<std::string>(
              "--buffer", count_option("--buffer", 82, 65535, "of bytes ", [&c](unsigned v) { c.buffer = static_cast<uint16_t>(v); }),
              "The host's token buffer size in bytes (default 32768)")
        ->type_name("N");


    auto* preview = app.add_subcommand(
        "preview", "Write a page that shows FILE as a DOS screen did beside the document the options give, "
                   "with what became of each line end and why");
    preview->add_option("file", c.inputs, "The file to preview")->required()->expected(1)->type_name("FILE");
    preview->add_option("-o,--output", c.output,
                        "The page (default: FILE's name with .preview.html); a long file's further pages "
                        "go beside it as NAME-2.html, NAME-3.html, ...")
        ->type_name("PAGE");
    // false leaves --dialog out, so --reflow below must not name it among its exclusions: CLI11
    // would throw while the parser is being built, whatever was typed.
    add_conversion_options(preview, &c.conversion, false);
    preview->add_flag("--reflow", c.conversion.reflow,
                      "Show the paragraphs the host's reflow finds from the layout, and the rule behind each "
                      "line end")
        ->excludes("--strip-cr")
        ->excludes("--keep-tables")
        ->excludes("--spaces");
    add_encoding_options(preview, c);
    // Both bounds are accepted. They are given as size_t so that Range compares in that type.
    preview->add_option("--lines-per-page", c.linesPerPage, "Lines of the file on one page (default 1000)")
        ->check(CLI::Range(std::size_t{10}, std::size_t{100000}))
        ->type_name("N");
    // Shows the variants side by side, so it refuses the options that would pick one. It comes
    // after --reflow because it names it; --mono is not excluded and may go with it.
    preview->add_flag("--compare", c.compare,
                      "Preview the file as is, with --strip-cr, with --strip-cr --keep-tables and with --reflow, "
                      "each beside the others, and lead to them from PAGE")
        ->excludes("--strip-cr")
        ->excludes("--keep-tables")
        ->excludes("--spaces")
        ->excludes("--reflow");
    preview->add_flag("--force", c.force, "Replace pages that exist");

    auto* info = app.add_subcommand("info", "Show the filter module's name, description, exports and heap");

    // Help and version requests also arrive as exceptions. CLI11 derives them from ParseError, so
    // their handlers have to stand before that one, or --help would be reported as a usage error.
    // app.exit prints what was asked for and gives the status.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        const std::string word = first_word(argc, argv);
        std::string message = usage_error_message(e.what(), word);
        // Compares CLI11's own wording, so a change of that text in the library would silently
        // turn this case off. "plaintx imprt a.txt" gets "imprt is not a command: ..."; plain
        // "plaintx" has no word to name and keeps the general message.
        if (std::string(e.what()) == "A subcommand is required" && !word.empty()) {
            message = word + " is not a command: use import, preview, tokens or info (see plaintx --help)";
        }
        say(message);
        return kExitUsage;
    }
    // Exactly one of these holds, since the parser demanded one command. It has to be settled
    // before check_names, which goes by c.command.
    if (tokens->parsed()) c.command = Command::Tokens;
    else if (import->parsed()) c.command = Command::Import;
    else if (info->parsed()) c.command = Command::Info;
    else if (preview->parsed()) c.command = Command::Preview;
    // Both counts come from import's own options; preview's -o is a separate option that writes
    // the same field.
    if (const auto refusal = check_names(c, output->count() > 0, outputDir->count() > 0)) {
        say(*refusal);
        return kExitUsage;
    }
    return std::nullopt;
}

}  // namespace ptx::host
