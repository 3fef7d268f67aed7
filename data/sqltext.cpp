/*
 * Turns names, stored values and parameters into SQL text. bind walks the statement once, copying
 * quoted parts and comments unchanged and putting a quoted literal in place of each remaining '?'.
 * Escaping of values is left to Connection::quote, which is why literal and bind need the
 * connection.
 */
#include "sqltext.h"

#include "latin1.h"

namespace nubora::data::sql {

std::string identifier(std::string_view name)
{
    std::string out = "`";
    for (char c : name) {
        out.push_back(c);
        if (c == '`')
            out.push_back('`');
    }
    out.push_back('`');
    return out;
}

namespace {
// A stored number is sent as it stands only when it is one.
bool isPlainNumber(std::string_view text)
{
    if (text.empty())
        return false;
    bool digit = false;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != '-' && c != '+' && c != '.' && c != 'e' && c != 'E')
            return false;
    }
    // Signs, points and exponents need a digit beside them: "-1.5e3" passes, "-" and "e" do not.
    return digit;
}
} // namespace

std::string literal(const Connection& connection, FieldKind kind, const Value& value)
{
    if (!value)
        return "NULL";
    const bool numeric = kind == FieldKind::Integer || kind == FieldKind::LargeInt || kind == FieldKind::Float;
    // Text of a numeric kind that fails the test is quoted like any other, so it cannot add SQL of
    // its own.
    if (numeric && isPlainNumber(*value))
        return *value;
    return connection.quote(*value);
}

bool bind(const Connection& connection, std::string_view text, const QStringList& parameters, std::string& out,
          BindProblem& problem)
{
    out.clear();
    out.reserve(text.size());
    int used = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'' || c == '"' || c == '`') {
            // A quoted string or name runs to its closing quote; a doubled
            // quote, or in strings a backslash, does not end it.
            size_t j = i + 1;
            for (; j < text.size(); ++j) {
                // Steps over the escaped character too, so the middle quote in 'a\'?' does not end
                // the string. Backslash has no such meaning inside backquotes.
                if (c != '`' && text[j] == '\\') {
                    ++j;
                    continue;
                }
                if (text[j] == c) {
                    if (j + 1 < text.size() && text[j + 1] == c) {
                        ++j;
                        continue;
                    }
                    break;
                }
            }
            // Without a closing quote j ends at or past the end of the text; the minimum keeps the
            // copy within it.
            const size_t end = std::min(j + 1, text.size());
            out.append(text.substr(i, end - i));
            // The loop's own increment then lands on the first character after the copied part.
            i = end - 1;
        } else if (c == '#' || (c == '-' && text.substr(i, 3) == "-- ")) {
            // The newline is left for the next pass. When there is none, find gives npos and the
            // comment runs to the end.
            const size_t end = std::min(text.find('\n', i), text.size());
            out.append(text.substr(i, end - i));
            i = end - 1;
        } else if (c == '/' && text.substr(i, 2) == "/*") {
            const size_t close = text.find("*/", i + 2);
            const size_t end = close == std::string_view::npos ? text.size() : close + 2;
            out.append(text.substr(i, end - i));
            i = end - 1;
        } else if (c == '?') {
            if (used >= parameters.size()) {
                // Counted from 1: a second '?' with only one parameter reports 2.
                problem.missingParameter = used + 1;
                return false;
            }
            if (parameters[used].contains(QChar(u'\0'))) {
                problem.nul = true;
                return false;
            }
            std::string bytes;
            if (!latin1::encode(parameters[used], bytes, &problem.unmappable))
                return false;
            // The value goes straight to the output and is not scanned, so a '?' inside a
            // parameter stays text.
            out += connection.quote(bytes);
            ++used;
        } else {
            out.push_back(c);
        }
    }
    // Parameters left over are an error as well: one '?' with three parameters reports 2, the
    // first surplus one.
    if (used != parameters.size()) {
        problem.missingParameter = used + 1;
        return false;
    }
    return true;
}

} // namespace nubora::data::sql
