// Reads the filter's module definition (plaintx.def) and the public header,
// and writes what the build needs from them:
//
//   gen_module_def DEF HEADER VERSION_SCRIPT EXTERN_SCRIPT PROPERTIES_CPP
//
//   VERSION_SCRIPT  the linker version script: the EXPORTS of DEF and the
//                   ptxplat_* functions declared in HEADER are global,
//                   everything else is local
//   EXTERN_SCRIPT   a linker script that names the same symbols as EXTERN,
//                   so that archive members defining them are linked in
//   PROPERTIES_CPP  a C++ source that places the module properties, as
//                   "key=value" lines, in the ELF section .plaintx_module
//
// Exits 0 on success, 1 on a malformed definition, 2 on a usage or I/O error.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Export {
    int ordinal = 0;
    std::string name;
};

// What parseDefinition collects. Name, description, heapsize and at least one export are
// guaranteed once it returns; exetype and data may stay empty. The optional heapsize tells a
// missing statement from HEAPSIZE 0.
struct ModuleDefinition {
    std::string name;
    std::string description;
    std::string exetype;
    std::optional<unsigned> heapsize;
    std::string data;  // SINGLE, MULTIPLE or NONE
    std::vector<Export> exports;
};

// Strips '\r' as well, since files are read in binary mode and CRLF line ends would otherwise stay
// on the last word.
std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

std::string upper(std::string s) {
    // The cast matters: std::toupper is undefined for negative values, which a signed char can
    // hold.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool isIdentifier(const std::string& s) {
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// One complaint about the definition, with its line, then failure.
[[noreturn]] void malformed(const std::string& file, int line, const std::string& what) {
    std::cerr << file << ":" << line << ": " << what << "\n";
    std::exit(1);
}

// Returns the bytes unchanged, which lets writeFile compare old and new contents exactly. An empty
// file gives an empty string; nullopt means it could not be opened.
std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The words that begin a statement. parseDefinition looks here before it considers list entries,
// so an entry whose first word is one of these, in either case, is taken as a statement and ends
// the list. STACKSIZE, CODE and STUB are accepted without effect.
const std::set<std::string> kStatements = {"NAME",     "LIBRARY",  "DESCRIPTION", "EXETYPE",
                                           "HEAPSIZE", "STACKSIZE", "DATA",       "CODE",
                                           "SEGMENTS", "EXPORTS",  "IMPORTS",     "STUB"};

// Reads line by line, with section as the only state carried between lines: a line that starts
// with a keyword is a statement, and other lines are entries of the open list. The first error
// ends the program through malformed, so a caller only ever gets a complete definition.
ModuleDefinition parseDefinition(const std::string& file, const std::string& text) {
    ModuleDefinition def;
    std::istringstream lines(text);
    std::string raw;
    int lineNo = 0;
    std::string section;  // the list statement whose entries follow
    std::set<int> ordinals;
    std::set<std::string> names;
    while (std::getline(lines, raw)) {
        ++lineNo;
        // A ';' starts a comment, except inside the quoted description.
        std::string line;
        // Reset for each line, so a quoted text cannot run over a line end. For DESCRIPTION 'a;b'
        // ; note, the first ';' is kept and the second cuts the line.
        bool quoted = false;
        for (char c : raw) {
            if (c == '\'') quoted = !quoted;
            if (c == ';' && !quoted) break;
            line += c;
        }
        line = trim(line);
        if (line.empty()) continue;
        std::istringstream words(line);
        std::string first;
        words >> first;
        // The line is already trimmed, so the first word starts at offset 0 and its length is
        // where the rest begins.
        std::string rest = trim(line.substr(first.size()));
        const std::string keyword = upper(first);
        if (!kStatements.count(keyword)) {
            if (section == "EXPORTS") {
                // NAME @ordinal [RESIDENTNAME|NONAME]
                std::smatch m;
                // Foo @12 RESIDENTNAME gives the name Foo and ordinal 12; spaces around '@' are
                // optional. Trailing words are accepted but not stored.
                static const std::regex entry(R"(^([A-Za-z_][A-Za-z0-9_]*)\s*@\s*([0-9]+)(\s+\w+)*$)");
                if (!std::regex_match(line, m, entry)) malformed(file, lineNo, "bad export: " + line);
                const Export e{std::stoi(m[2].str()), m[1].str()};
                if (e.ordinal <= 0) malformed(file, lineNo, "ordinals start at 1");
                // insert reports false in second when the value was already there, so one call
                // both checks and records it.
                if (!ordinals.insert(e.ordinal).second) malformed(file, lineNo, "ordinal used twice");
                if (!names.insert(e.name).second) malformed(file, lineNo, "name exported twice");
                def.exports.push_back(e);
            } else if (section == "SEGMENTS" || section == "IMPORTS") {
                // Segment attributes and imports shape nothing on this platform.
            } else {
                malformed(file, lineNo, "unknown statement " + first);
            }
            continue;
        }
        // Every statement closes the open list; entries after, say, a HEAPSIZE line need a new
        // EXPORTS line above them.
        section.clear();
        if (keyword == "NAME" || keyword == "LIBRARY") {
            std::istringstream r(rest);
            r >> def.name;
            if (!isIdentifier(def.name)) malformed(file, lineNo, "NAME needs a module name");
        } else if (keyword == "DESCRIPTION") {
            if (rest.size() < 2 || rest.front() != '\'' || rest.back() != '\'') {
                malformed(file, lineNo, "DESCRIPTION needs a text in single quotes");
            }
            def.description = rest.substr(1, rest.size() - 2);
            if (def.description.find('\n') != std::string::npos) malformed(file, lineNo, "bad text");
        } else if (keyword == "EXETYPE") {
            def.exetype = rest;
        } else if (keyword == "HEAPSIZE") {
            // The order of these tests counts: std::stoul runs only on one to five digits, so it
            // can neither throw nor overflow. 65535 passes; 65536 has five digits too and is
            // stopped by the last comparison.
            if (rest.empty() || !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }) || rest.size() > 5 ||
                std::stoul(rest) > 0xFFFF) {
                malformed(file, lineNo, "HEAPSIZE needs a number up to 65535");
            }
            def.heapsize = static_cast<unsigned>(std::stoul(rest));
        } else if (keyword == "DATA") {
            std::istringstream r(rest);
            std::string attr;
            while (r >> attr) {
                attr = upper(attr);
                // Other attributes are skipped, and if several of these three appear the last one
                // wins.
                if (attr == "SINGLE" || attr == "MULTIPLE" || attr == "NONE") def.data = attr;
            }
        } else if (keyword == "SEGMENTS" || keyword == "EXPORTS" || keyword == "IMPORTS") {
            section = keyword;
            if (!rest.empty()) malformed(file, lineNo, "entries go on the lines below " + keyword);
        }
    }
    // Statements may come in different orders, so missing ones can only be detected after the
    // whole text is read. The line reported is then the last one.
    if (def.name.empty()) malformed(file, lineNo, "no NAME");
    if (def.description.empty()) malformed(file, lineNo, "no DESCRIPTION");
    if (!def.heapsize) malformed(file, lineNo, "no HEAPSIZE");
    if (def.exports.empty()) malformed(file, lineNo, "no EXPORTS");
    // Makes the generated files independent of the order of entries in the definition. Ordinals
    // are unique by now, so there are no ties.
    std::sort(def.exports.begin(), def.exports.end(),
              [](const Export& a, const Export& b) { return a.ordinal < b.ordinal; });
    return def;
}

// The platform-configuration functions a host may call: every declaration
// "name(" of an identifier that begins with ptxplat_.
std::vector<std::string> platformExports(const std::string& header) {
    std::vector<std::string> found;
    // The first group demands a line of text start or a non-identifier character before the name,
    // so the tail of my_ptxplat_x( does not match. The name itself is group 2.
    static const std::regex decl(R"((^|[^A-Za-z0-9_])(ptxplat_[A-Za-z0-9_]+)\s*\()");
    for (auto it = std::sregex_iterator(header.begin(), header.end(), decl); it != std::sregex_iterator();
         ++it) {
        const std::string name = (*it)[2].str();
        // A linear search instead of a set keeps the header's order while dropping repeats.
        if (std::find(found.begin(), found.end(), name) == found.end()) found.push_back(name);
    }
    return found;
}

bool writeFile(const std::string& path, const std::string& text) {
    // Written only when changed, so that nothing downstream rebuilds for nothing.
    if (auto old = readFile(path); old && *old == text) return true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

// Flattens the definition into the text that propertiesSource embeds. Empty exetype and data get
// no line at all, while heapsize is dereferenced unchecked because parseDefinition insists on it.
// An export with ordinal 3 becomes "export=3 Foo".
std::string properties(const ModuleDefinition& def) {
    std::string text;
    text += "name=" + def.name + "\n";
    text += "description=" + def.description + "\n";
    if (!def.exetype.empty()) text += "exetype=" + def.exetype + "\n";
    text += "heapsize=" + std::to_string(*def.heapsize) + "\n";
    if (!def.data.empty()) text += "data=" + def.data + "\n";
    for (const auto& e : def.exports) text += "export=" + std::to_string(e.ordinal) + " " + e.name + "\n";
    return text;
}

// Goes over the text twice: first line by line as readable comments, then byte by byte as the
// array. Hex values spare the array any string escaping, and a brace list adds no terminating NUL,
// so the emitted sizeof equals the text's length.
std::string propertiesSource(const std::string& text) {
    std::string src =
        "// Generated by gen_module_def from plaintx.def; edit that file instead.\n"
        "#include \"module_info.h\"\n\n"
        "// The module properties, one \"key=value\" line each:\n";
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);) src += "//   " + l + "\n";
    // The used attribute makes the compiler keep the array even if no code refers to it.
    src += "__attribute__((section(\".plaintx_module\"), used)) const char kPlaintxModuleInfo[] = {";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i % 12 == 0) src += "\n   ";
        char hex[8];
        // The cast keeps a negative char from being widened to eight hex digits. Each item, such
        // as " 0x6e,", takes six characters and a NUL, which fits the buffer.
        std::snprintf(hex, sizeof hex, " 0x%02x,", static_cast<unsigned char>(text[i]));
        src += hex;
    }
    src += "\n};\nconst std::size_t kPlaintxModuleInfoSize = sizeof kPlaintxModuleInfo;\n";
    return src;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: gen_module_def DEF HEADER VERSION_SCRIPT EXTERN_SCRIPT PROPERTIES_CPP\n";
        return 2;
    }
    const auto defText = readFile(argv[1]);
    const auto headerText = readFile(argv[2]);
    if (!defText || !headerText) {
        std::cerr << "gen_module_def: cannot read " << (defText ? argv[2] : argv[1]) << "\n";
        return 2;
    }
    // Parsing finishes before the first output is written, so a malformed definition exits with 1
    // and leaves earlier outputs as they were.
    const ModuleDefinition def = parseDefinition(argv[1], *defText);
    std::vector<std::string> globals;
    // Both scripts are built from this one list, which keeps the symbols made global and those
    // pulled in by EXTERN the same.
    for (const auto& e : def.exports) globals.push_back(e.name);
    for (const auto& p : platformExports(*headerText)) globals.push_back(p);

    std::string version = "/* Generated by gen_module_def from plaintx.def and plaintx.h. */\n{\n  global:\n";
    std::string externs = "/* Generated by gen_module_def: the exported symbols, linked in. */\nEXTERN(";
    for (const auto& g : globals) {
        version += "    " + g + ";\n";
        externs += " " + g;
    }
    // The wildcard hides each symbol not named under global.
    version += "  local:\n    *;\n};\n";
    externs += " )\n";

    // Stops at the first failure; outputs before it may already be updated.
    if (!writeFile(argv[3], version) || !writeFile(argv[4], externs) ||
        !writeFile(argv[5], propertiesSource(properties(def)))) {
        std::cerr << "gen_module_def: cannot write the outputs\n";
        return 2;
    }
    return 0;
}
