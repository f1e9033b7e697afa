/*
 * Rewords parser errors by matching the whole stock text against patterns and placing the captured
 * names and numbers in a new sentence. It depends on the parser's exact wording: text that matches
 * nothing comes back unchanged, so a changed phrase loses its rewording but not its message.
 */
#include "cli/usage_errors.h"

#include <regex>

namespace ptx::host {

namespace {

// The command's FILE arguments are what the parser calls "file" or "files".
bool is_file_argument(const std::string& name) { return name == "file" || name == "files"; }

}  // namespace

// The patterns are compiled once, on the first call. The groups in g point into m, so they are
// good only while m lives.
std::string usage_error_message(const std::string& m, const std::string& command) {
    static const std::regex kAtMost(R"((\S+): At Most (\d+) required but received (\d+))");
    static const std::regex kMissing(R"((\S+): (\d+) required (\S+) missing)");
    static const std::regex kExcludes(R"((\S+) excludes (\S+))");
    static const std::regex kExtras(R"(The following arguments? (?:was|were) not expected: (.*))");
    static const std::regex kRequired(R"((\S+) is required)");
    static const std::regex kConversion(R"(Could not convert: (\S+) = (.*))");
    std::smatch g;
    if (m == "A subcommand is required") return "no command given: use import, preview, tokens or info (see plaintx --help)";
    if (std::regex_match(m, g, kAtMost)) {
        const std::string name = g[1];
        if (is_file_argument(name)) return command + " takes one FILE, but " + g[3].str() + " were given";
        // "--buffer: At Most 1 required but received 3" becomes "--buffer is given 3 times: give
        // it once".
        return name + " is given " + g[3].str() + " times: give it once";
    }
    if (std::regex_match(m, g, kMissing)) return g[1].str() + " needs a value: " + g[1].str() + " " + g[3].str();
    if (std::regex_match(m, g, kExcludes)) return g[2].str() + " and " + g[1].str() + " cannot be used together";
    if (std::regex_match(m, g, kExtras)) {
        const std::string extra = g[1];
        // The pattern lets the list of extras be empty, hence the test before extra[0]. The first
        // character of the first extra decides for the whole list.
        if (!extra.empty() && extra[0] == '-') return "unknown option " + extra + " (see plaintx --help)";
        return "unexpected argument " + extra + " (see plaintx --help)";
    }
    // g[1] is filled only after a match, so the order of the two tests matters. A required
    // argument other than the file falls through to the stock text.
    if (std::regex_match(m, g, kRequired) && is_file_argument(g[1])) return command + " needs a FILE to import";
    if (std::regex_match(m, g, kConversion)) return g[1].str() + ": " + g[2].str() + " is not a number";
    return m;
}

}  // namespace ptx::host
