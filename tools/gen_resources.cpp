// gen_resources: compiles a resource script (dialog templates and a string
// table) into a C++ source that defines the module's ModuleResources.
//
//     gen_resources SCRIPT.rc OUTPUT.cpp SYMBOL HEADER
//     gen_resources --ids SCRIPT.rc OUTPUT.h
//
// SYMBOL is the name of the ModuleResources object to define and HEADER the
// header that declares it (included by the output, so the definition is
// checked against the declaration). With --ids the output is a header of the
// script's #define names, so that the code that uses the resources (the
// dialog procedure, a host driving the dialog) names their ids without a
// second definition of the numbers.
//
// The script language is the usual one, cut down to what a module of ours
// needs:
//
//     ID DIALOG x, y, cx, cy
//     STYLE style-expression
//     CAPTION "text"                    (optional)
//     BEGIN
//         CONTROL "text", id, "class", style-expression, x, y, cx, cy
//     END
//
//     STRINGTABLE
//     BEGIN
//         id, "text"                    (the comma may be left out)
//     END
//
//     #define NAME number               (a name for any number below)
//
// `{` and `}` may stand for BEGIN and END; keywords are case-insensitive;
// comments are // and /* */. Wherever a number stands, a #define name or
// IDOK, IDCANCEL may stand instead. A style expression is numbers and the
// style names of window_styles.h joined by `|`. Classes are "static", "button" and
// "edit". CONTROL takes the style exactly as written: nothing is added to it,
// so a template shows every bit its controls are created with. Strings know
// the escapes \r \n \t \a \\ \" \xHH and \ooo, and "" for a quote.
//
// Errors are reported as SCRIPT:LINE: message, with exit status 1; no output
// is written then.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "plaintx.h"
#include "win_types.h"

namespace {

// Turns a resource script into C++ text in one forward pass. Lexer cuts the source into tokens,
// Parser pulls them one at a time and fills a Script, and main checks the Script's sizes and hands
// it to emit or emit_ids. Both build the whole output as a string, so nothing is written until the
// script has been accepted. Errors in the script travel as ScriptError, which carries the line to
// report, from any depth up to the single handler in main. Since there is one pass, a #define must
// come before its first use.
struct ScriptError : std::runtime_error {
    int line;
    ScriptError(int l, const std::string& what) : std::runtime_error(what), line(l) {}
};

enum class Tok { End, Word, Number, String, Comma, Bar, LBrace, RBrace, Define };

// The default kind is End, so a Token returned untouched marks the end of the input. Only the
// field that fits the kind is filled: text for Word and String, value for Number.
struct Token {
    Tok kind = Tok::End;
    std::string text;   // word or decoded string
    int64_t value = 0;  // number
    int line = 1;
};

// Holds the script text, a read position and the current line. The three move together: code that
// steps over a newline must also raise line_, or later errors name the wrong line.
class Lexer {
public:
    explicit Lexer(std::string src) : src_(std::move(src)) {}

    // Picks the token's kind from its first character. At the end of the source it returns an End
    // token, and does so again on further calls, so the parser can test for End without having to
    // stop reading.
    Token next() {
        skipBlanks();
        Token t;
        // Taken after the blanks are skipped, so it is the line where the token itself starts.
        // parseDefine relies on this to check that a name and its number share a line.
        t.line = line_;
        if (pos_ >= src_.size()) return t;
        char c = src_[pos_];
        if (c == ',') return ++pos_, t.kind = Tok::Comma, t;
        if (c == '|') return ++pos_, t.kind = Tok::Bar, t;
        if (c == '{') return ++pos_, t.kind = Tok::LBrace, t;
        if (c == '}') return ++pos_, t.kind = Tok::RBrace, t;
        if (c == '"') return t.kind = Tok::String, t.text = readString(), t;
        if (c == '#') {
            ++pos_;
            std::string word;
            while (pos_ < src_.size() && std::isalpha(static_cast<unsigned char>(src_[pos_]))) word += src_[pos_++];
            // The word must follow the # directly and in lower case. In "# define" the collected
            // word is empty, which is refused here too.
            if (word != "define") throw ScriptError(line_, "unknown directive '#" + word + "'");
            t.kind = Tok::Define;
            return t;
        }
        // A minus sign is part of the number, not an operator, so "-1" is one token and "- 1"
        // fails as malformed.
        if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
            t.kind = Tok::Number;
            t.value = readNumber();
            return t;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            t.kind = Tok::Word;
            while (pos_ < src_.size() &&
                   (std::isalnum(static_cast<unsigned char>(src_[pos_])) || src_[pos_] == '_'))
                t.text += src_[pos_++];
            return t;
        }
        throw ScriptError(line_, std::string("unexpected character '") + c + "'");
    }

private:
    void skipBlanks() {
        while (pos_ < src_.size()) {
            char c = src_[pos_];
            if (c == '\n') {
                // Newlines outside block comments are counted here. The // branch stops in front
                // of its newline and leaves it to this one, so it is counted once.
                ++line_;
                ++pos_;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++pos_;
            } else if (src_.compare(pos_, 2, "//") == 0) {
                while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
            } else if (src_.compare(pos_, 2, "/*") == 0) {
                std::size_t end = src_.find("*/", pos_ + 2);
                if (end == std::string::npos) throw ScriptError(line_, "unterminated comment");
                // The jump to the end of the comment bypasses the newline branch above, so the
                // lines inside are counted here. The unterminated case is thrown before this, and
                // so names the line where the comment opens.
                for (std::size_t i = pos_; i < end; ++i)
                    if (src_[i] == '\n') ++line_;
                pos_ = end + 2;
            } else {
                break;
            }
        }
    }

    // Reads an optional minus, an optional 0x, digits and an optional L suffix. A leading zero
    // does not mean octal: 010 is ten. The magnitude is limited to 32 bits and the sign applied
    // last, so results run from -0xFFFFFFFF to 0xFFFFFFFF; callers narrow them further.
    int64_t readNumber() {
        bool negative = false;
        if (src_[pos_] == '-') {
            negative = true;
            ++pos_;
        }
        int base = 10;
        if (src_.compare(pos_, 2, "0x") == 0 || src_.compare(pos_, 2, "0X") == 0) {
            base = 16;
            pos_ += 2;
        }
        int64_t v = 0;
        int digits = 0;
        while (pos_ < src_.size()) {
            int c = std::tolower(static_cast<unsigned char>(src_[pos_]));
            int d = std::isdigit(c) ? c - '0' : (base == 16 && c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
            if (d < 0) break;
            v = v * base + d;
            // Checked after each digit, so v is at most 0xFFFFFFFF before the next multiplication
            // and the 64-bit value cannot overflow, however long the digit string is.
            if (v > 0xFFFFFFFFLL) throw ScriptError(line_, "number too large");
            ++digits;
            ++pos_;
        }
        // Catches a lone minus sign and a 0x with no hex digit behind it.
        if (digits == 0) throw ScriptError(line_, "malformed number");
        if (pos_ < src_.size() && (src_[pos_] == 'L' || src_[pos_] == 'l')) ++pos_;
        return negative ? -v : v;
    }

    // Expects pos_ on the opening quote and leaves it behind the closing one. Returns the decoded
    // bytes, which may include zero bytes, as from \0. A string cannot run over a line end, so a
    // forgotten quote is reported on its own line.
    std::string readString() {
        ++pos_;  // opening quote
        std::string out;
        for (;;) {
            if (pos_ >= src_.size() || src_[pos_] == '\n')
                throw ScriptError(line_, "unterminated string");
            char c = src_[pos_++];
            if (c == '"') {
                // Two quotes in a row stand for one quote and the string goes on: "a""b" gives
                // a"b. A quote followed by anything else ends it.
                if (pos_ < src_.size() && src_[pos_] == '"') {
                    out += '"';
                    ++pos_;
                    continue;
                }
                return out;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= src_.size()) throw ScriptError(line_, "unterminated string");
            char e = src_[pos_++];
            switch (e) {
            case 'r': out += '\r'; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'a': out += '\a'; break;
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case 'x': {
                int v = 0, n = 0;
                // At most two hex digits are taken, so \x41B is the byte 0x41 followed by the
                // letter B, and v stays within a byte.
                while (n < 2 && pos_ < src_.size() && std::isxdigit(static_cast<unsigned char>(src_[pos_]))) {
                    char h = static_cast<char>(std::tolower(static_cast<unsigned char>(src_[pos_++])));
                    v = v * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : h - 'a' + 10);
                    ++n;
                }
                if (n == 0) throw ScriptError(line_, "\\x without hex digits");
                out += static_cast<char>(v);
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    int v = e - '0', n = 1;
                    // Up to three octal digits, counting the one already read in e: \101 gives 1,
                    // then 8, then 65, the letter A.
                    while (n < 3 && pos_ < src_.size() && src_[pos_] >= '0' && src_[pos_] <= '7') {
                        v = v * 8 + (src_[pos_++] - '0');
                        ++n;
                    }
                    // Three octal digits can exceed a byte: \400 is 256 and is refused, while \377
                    // is 255 and passes.
                    if (v > 0xFF) throw ScriptError(line_, "octal escape out of range");
                    out += static_cast<char>(v);
                } else {
                    throw ScriptError(line_, std::string("unknown escape \\") + e);
                }
            }
        }
    }

    std::string src_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

// One CONTROL line. The id is signed, so -1 can be written for a control; classId holds one of the
// PTX_CLASS_ values chosen in parseDialog.
struct Item {
    int16_t id;
    uint16_t classId;
    std::string text;
    int16_t x, y, cx, cy;
    uint32_t style;
};

// The position and size have no defaults and are set by parseDialog. Without a STYLE line the
// style stays 0, and without CAPTION the caption stays empty.
struct Dialog {
    uint16_t id;
    int16_t x, y, cx, cy;
    uint32_t style = 0;
    std::string caption;
    std::vector<Item> items;
};

// The parser's result and the only thing the emitters see. The strings sit in a map, so they come
// out in ascending id order whatever their order in the script, while names and dialogs keep the
// script's order.
struct Script {
    std::vector<std::pair<std::string, int64_t>> names;  // #define, in order
    std::vector<Dialog> dialogs;
    std::map<uint16_t, std::string> strings;
};

std::string upper(std::string s) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 0x7F can be.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The keys are upper case and the lookup is exact, so callers pass the name through upper first.
// The table is built on the first call and shared afterwards.
const std::map<std::string, uint32_t>& styleNames() {
    static const std::map<std::string, uint32_t> names = {
        {"WS_POPUP", WS_POPUP},         {"WS_CHILD", WS_CHILD},
        {"WS_VISIBLE", WS_VISIBLE},     {"WS_DISABLED", WS_DISABLED},
        {"WS_BORDER", WS_BORDER},       {"WS_DLGFRAME", WS_DLGFRAME},
        {"WS_GROUP", WS_GROUP},         {"WS_TABSTOP", WS_TABSTOP},
        {"BS_PUSHBUTTON", BS_PUSHBUTTON}, {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON},
        {"BS_AUTOCHECKBOX", BS_AUTOCHECKBOX}, {"SS_LEFT", SS_LEFT},
        {"SS_BLACKRECT", SS_BLACKRECT}, {"ES_LEFT", ES_LEFT},
    };
    return names;
}

// A recursive descent parser with one token of lookahead, cur_. The parse methods start with cur_
// on their first token and return with it on the first token they did not use. Code that needs
// something from cur_ must take it before calling advance.
class Parser {
public:
    // Loads the first token, so it can already throw ScriptError; main therefore constructs the
    // parser inside its try block.
    explicit Parser(std::string src) : lex_(std::move(src)) { advance(); }

    Script parse() {
        Script s;
        while (cur_.kind != Tok::End) {
            if (cur_.kind == Tok::Define) {
                advance();
                parseDefine(s);
            } else if (isWord("STRINGTABLE")) {
                advance();
                parseStringTable(s);
            } else if (cur_.kind == Tok::Number || isName()) {
                // The line is kept because the range and duplicate checks run after cur_ has moved
                // on, and the error should point at the id.
                int line = cur_.line;
                int64_t id = value();
                advance();
                if (!isWord("DIALOG")) fail("expected DIALOG after resource id");
                if (id < 1 || id > 0xFFFF) throw ScriptError(line, "resource id out of range");
                advance();
                for (const Dialog& d : s.dialogs)
                    if (d.id == id) throw ScriptError(line, "dialog " + std::to_string(id) + " defined twice");
                s.dialogs.push_back(parseDialog(static_cast<uint16_t>(id)));
            } else {
                fail("expected a resource id or STRINGTABLE");
            }
        }
        return s;
    }

private:
    // Reports the line of the current token. Where the faulty token has already been passed, the
    // callers throw ScriptError with a saved line instead.
    [[noreturn]] void fail(const std::string& what) { throw ScriptError(cur_.line, what); }
    void advance() { cur_ = lex_.next(); }
    // Only the token is converted, so w must be given in upper case.
    bool isWord(std::string_view w) const { return cur_.kind == Tok::Word && upper(cur_.text) == w; }

    void expectComma() {
        if (cur_.kind != Tok::Comma) fail("expected ','");
        advance();
    }
    void expectBegin() {
        if (isWord("BEGIN") || cur_.kind == Tok::LBrace) return advance();
        fail("expected BEGIN");
    }
    // Does not match the closer to the opener: a block begun with BEGIN may end with a brace. It
    // is false at the end of the input, where the block loops then fail on the unexpected token
    // instead of spinning.
    bool atEnd() const { return isWord("END") || cur_.kind == Tok::RBrace; }

    // A number, written out or by a name the script or the platform gives it.
    bool isName() const { return cur_.kind == Tok::Word && names_.count(cur_.text) != 0; }
    // Call only when cur_ is a Number or isName() holds. For another token at() would throw
    // std::out_of_range, which main does not catch.
    int64_t value() const { return cur_.kind == Tok::Number ? cur_.value : names_.at(cur_.text); }

    // Coordinates, sizes and control ids pass through here. The value must fit a signed 16-bit
    // field: 32767 is accepted, 32768 is an error rather than wrapping to -32768. The parameter
    // what only names the value in messages.
    int16_t number16(const char* what) {
        if (cur_.kind != Tok::Number && !isName()) fail(std::string("expected ") + what);
        const int64_t v = value();
        if (v < -32768 || v > 32767) fail(std::string(what) + " out of range");
        advance();
        return static_cast<int16_t>(v);
    }

    void parseDefine(Script& s) {
        if (cur_.kind != Tok::Word) fail("expected a name after #define");
        const std::string name = cur_.text;
        const int line = cur_.line;
        // Script names are case-sensitive but style names are not, hence the upper for the second
        // lookup. Without it a #define of ws_child would hide the style, because style() tries
        // script names first. IDOK and IDCANCEL are in names_ from the start and cannot be
        // redefined either.
        if (names_.count(name) != 0 || styleNames().count(upper(name)) != 0) fail("'" + name + "' defined twice");
        advance();
        // A definition is one line, as the preprocessor reads it.
        if ((cur_.kind != Tok::Number && !isName()) || cur_.line != line) {
            throw ScriptError(line, "expected the number of '" + name + "'");
        }
        const int64_t v = value();
        advance();
        // Stored as a plain number, so a later definition may build on it: after #define A 5,
        // #define B A makes B 5 as well. The copy in s.names keeps the order for emit_ids and
        // leaves out the two built-in names.
        names_[name] = v;
        s.names.emplace_back(name, v);
    }

    std::string string(const char* what) {
        if (cur_.kind != Tok::String) fail(std::string("expected ") + what);
        std::string v = cur_.text;
        advance();
        return v;
    }

    // Combines the operands by OR until one is not followed by a bar: 0x10 | 3 gives 0x13. A bar
    // with nothing usable behind it fails as a missing style.
    uint32_t style() {
        uint32_t v = 0;
        for (;;) {
            if (cur_.kind == Tok::Number || isName()) {
                // With negatives refused and the lexer's 32-bit limit above, the cast below loses
                // no bits.
                if (value() < 0) fail("negative style");
                v |= static_cast<uint32_t>(value());
            } else if (cur_.kind == Tok::Word) {
                auto it = styleNames().find(upper(cur_.text));
                if (it == styleNames().end()) fail("unknown style '" + cur_.text + "'");
                v |= it->second;
            } else {
                fail("expected a style");
            }
            advance();
            if (cur_.kind != Tok::Bar) return v;
            advance();
        }
    }

    Dialog parseDialog(uint16_t id) {
        Dialog d;
        d.id = id;
        d.x = number16("x");
        expectComma();
        d.y = number16("y");
        expectComma();
        d.cx = number16("width");
        expectComma();
        d.cy = number16("height");
        // STYLE and CAPTION may come in either order or not at all. A repeated one replaces the
        // earlier value; styles are not merged across lines.
        for (;;) {
            if (isWord("STYLE")) {
                advance();
                d.style = style();
            } else if (isWord("CAPTION")) {
                advance();
                d.caption = string("caption text");
            } else {
                break;
            }
        }
        expectBegin();
        while (!atEnd()) {
            if (!isWord("CONTROL")) fail("expected CONTROL or END");
            advance();
            Item it;
            it.text = string("control text");
            expectComma();
            it.id = number16("control id");
            expectComma();
            std::string cls = upper(string("control class"));
            if (cls == "STATIC") it.classId = PTX_CLASS_STATIC;
            else if (cls == "BUTTON") it.classId = PTX_CLASS_BUTTON;
            else if (cls == "EDIT") it.classId = PTX_CLASS_EDIT;
            else fail("unknown control class '" + cls + "'");
            expectComma();
            it.style = style();
            expectComma();
            it.x = number16("x");
            expectComma();
            it.y = number16("y");
            expectComma();
            it.cx = number16("width");
            expectComma();
            it.cy = number16("height");
            d.items.push_back(std::move(it));
        }
        advance();  // END
        return d;
    }

    // Adds to the one map in Script, so several STRINGTABLE blocks are merged and an id repeated
    // in a later block is also an error. Unlike a dialog id, a string id may be 0.
    void parseStringTable(Script& s) {
        expectBegin();
        while (!atEnd()) {
            int line = cur_.line;
            if (cur_.kind != Tok::Number && !isName()) fail("expected a string id");
            int64_t id = value();
            if (id < 0 || id > 0xFFFF) fail("string id out of range");
            advance();
            if (cur_.kind == Tok::Comma) advance();
            std::string text = string("string text");
            // emplace leaves an existing entry alone and returns false in second, which is how a
            // duplicate shows.
            if (!s.strings.emplace(static_cast<uint16_t>(id), std::move(text)).second)
                throw ScriptError(line, "string " + std::to_string(id) + " defined twice");
        }
        advance();  // END
    }

    Lexer lex_;
    Token cur_;
    std::map<std::string, int64_t> names_ = {{"IDOK", IDOK}, {"IDCANCEL", IDCANCEL}};
};

// A C++ string literal for any bytes: printable ASCII as is, the rest as
// three-digit octal escapes (which never swallow a following digit).
std::string literal(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F && c != '?') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

// Pads to eight digits and adds a u suffix, so the constant is unsigned: 0x13 becomes 0x00000013u.
std::string hex32(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08Xu", v);
    return buf;
}

// Writes the item arrays first, then the dialogs that point to them, then the strings, and last
// the object that points to both tables. The order matters, since the generated C++ must declare a
// name before using it.
std::string emit(const Script& s, const std::string& source, const std::string& symbol,
                 const std::string& header) {
    std::ostringstream o;
    o << "// Generated from " << source << " by gen_resources; edit the script, not this file.\n"
      << "#include \"" << header << "\"\n\n"
      << "namespace {\n\n";
    for (const Dialog& d : s.dialogs) {
        // An array of unknown size cannot have an empty initializer in C++, so a dialog without
        // controls gets no array; its entry below holds nullptr and a count of 0. The array names
        // are distinct because parse refuses a repeated dialog id.
        if (d.items.empty()) continue;
        o << "const ptx::plat::DialogItemTemplate kDialog" << d.id << "Items[] = {\n";
        for (const Item& it : d.items)
            o << "    {" << it.id << ", " << it.classId << ", " << literal(it.text) << ", " << it.x << ", "
              << it.y << ", " << it.cx << ", " << it.cy << ", " << hex32(it.style) << "},\n";
        o << "};\n\n";
    }
    if (!s.dialogs.empty()) {
        o << "const ptx::plat::DialogTemplate kDialogs[] = {\n";
        for (const Dialog& d : s.dialogs) {
            o << "    {" << d.id << ", " << d.x << ", " << d.y << ", " << d.cx << ", " << d.cy << ", "
              << hex32(d.style) << ", " << literal(d.caption) << ", " << d.items.size() << ", ";
            if (d.items.empty()) o << "nullptr";
            else o << "kDialog" << d.id << "Items";
            o << "},\n";
        }
        o << "};\n\n";
    }
    if (!s.strings.empty()) {
        o << "const ptx::plat::StringResource kStrings[] = {\n";
        for (const auto& [id, text] : s.strings) o << "    {" << id << ", " << literal(text) << "},\n";
        o << "};\n\n";
    }
    // The definition stands outside the unnamed namespace and carries extern, because a const
    // object at namespace scope otherwise has internal linkage and other units could not link to
    // it.
    o << "}  // namespace\n\n"
      << "extern const ptx::plat::ModuleResources " << symbol << " = {\n"
      << "    " << (s.dialogs.empty() ? "nullptr" : "kDialogs") << ", " << s.dialogs.size() << ",\n"
      << "    " << (s.strings.empty() ? "nullptr" : "kStrings") << ", " << s.strings.size() << ",\n"
      << "};\n";
    return o.str();
}

// Writes just the #define names; ids given as bare numbers do not appear. main has already checked
// that the values fit int16_t.
std::string emit_ids(const Script& s, const std::string& source) {
    std::ostringstream o;
    o << "// Generated from " << source << " by gen_resources; edit the script, not this file.\n"
      << "// The ids of the module's resources, by the names the script gives them.\n"
      << "#pragma once\n\n"
      << "#include <cstdint>\n\n";
    for (const auto& [name, v] : s.names) o << "inline constexpr int16_t " << name << " = " << v << ";\n";
    return o.str();
}

}  // namespace

int main(int argc, char** argv) {
    const bool ids = argc == 4 && std::string_view(argv[1]) == "--ids";
    if (argc != 5 && !ids) {
        std::cerr << "usage: gen_resources SCRIPT.rc OUTPUT.cpp SYMBOL HEADER\n"
                     "       gen_resources --ids SCRIPT.rc OUTPUT.h\n";
        return 2;
    }
    // Steps over the option so that argv[1] and argv[2] are the script and the output in both
    // forms. argv[3] and argv[4] are then read only in the other form.
    if (ids) ++argv;
    const std::string input = argv[1], output = argv[2];
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::cerr << input << ": cannot read\n";
        return 1;
    }
    std::stringstream buf;
    buf << in.rdbuf();
    std::string text;
    try {
        Script s = Parser(buf.str()).parse();
        if (s.dialogs.size() > 0xFFFF || s.strings.size() > 0xFFFF) throw ScriptError(1, "too many resources");
        for (const Dialog& d : s.dialogs)
            if (d.items.size() > 0xFFFF) throw ScriptError(1, "too many controls");
        // Applies in both modes, so a name with the value 32768 stops the run even when no id
        // header is asked for.
        for (const auto& [n, v] : s.names)
            if (v < -32768 || v > 32767) throw ScriptError(1, "'" + n + "' is no 16-bit id");
        // Drops the directory, so the generated text does not depend on where the script lies:
        // res/app.rc gives app.rc. Without a slash, npos + 1 wraps to 0 and the whole name is
        // kept.
        std::string name = input.substr(input.find_last_of('/') + 1);
        text = ids ? emit_ids(s, name) : emit(s, name, argv[3], argv[4]);
    } catch (const ScriptError& e) {
        std::cerr << input << ":" << e.line << ": " << e.what() << "\n";
        return 1;
    }
    // Written through a temporary so that a failed run never leaves a
    // half-written source behind for the next build to compile.
    const std::string tmp = output + ".tmp";
    {
        // The enclosing block ends the stream's life, so the file is flushed and closed before the
        // rename.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) {
            std::cerr << output << ": cannot write\n";
            return 1;
        }
    }
    if (std::rename(tmp.c_str(), output.c_str()) != 0) {
        std::cerr << output << ": cannot write\n";
        return 1;
    }
    return 0;
}
