/*
 * Writes each token as one line of JSON, with its code, name and payload in hex. Strings also get
 * a readable text and errors a status, while the hex keeps the exact bytes.
 */
#include "writers/token_json_writer.h"

#include <cstdio>

#include "import/ansi_text.h"
#include "writers/output_buffer.h"
#include "plaintx.h"
#include "writers/token_names.h"

namespace ptx::host {

std::string json_quote(std::string_view utf8) {
    std::string out = "\"";
    for (char32_t cp : decode_utf8_lossy(utf8)) {
        switch (cp) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (cp < 0x20 || cp == 0x7F) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(cp));
                out += esc;
            } else {
                append_utf8(out, cp);
            }
        }
    }
    out += '"';
    return out;
}

TokenJsonWriter::TokenJsonWriter(OutputBuffer& out) : out_(out) {}

void TokenJsonWriter::token(const Token& t) {
    const uint16_t code = t.code;
    const auto payload = t.payload;
    static const char kHex[] = "0123456789abcdef";
    line_ = "{\"code\":" + std::to_string(code) + ",\"name\":\"" + token_name(code) + "\",\"hex\":\"";
    for (uint8_t b : payload) {
        // High digit first: 0x6f becomes "6f".
        line_.push_back(kHex[b >> 4]);
        line_.push_back(kHex[b & 15]);
    }
    line_ += '"';
    if (code == IT_STRING) {
        line_ += ",\"text\":";
        line_ += json_quote(ansi_to_utf8(std::string_view(reinterpret_cast<const char*>(payload.data()),
                                                          payload.size())));
    } else if (code == IT_ERROR && payload.size() >= 2) {
        // The status is stored low byte first, so bytes 02 01 read as 258; a payload under two
        // bytes gets no status field.
        line_ += ",\"status\":" + std::to_string(payload[0] | (payload[1] << 8));
    }
    line_ += "}\n";
    out_.write(line_);
}

}  // namespace ptx::host
