// Pieces of SQL text that the data layer builds: quoted names, literals for
// stored values, and '?' parameters bound as quoted text. Everything that
// comes from outside the program reaches the server only as a literal
// escaped by the client library.
#pragma once

#include "connection.h"
#include "field.h"

#include <QString>
#include <QStringList>

#include <string>
#include <string_view>

namespace nubora::data::sql {

// `name`, with any backquote doubled.
std::string identifier(std::string_view name);

// NULL, a plain number (numeric kinds; "." as decimal point), or a quoted,
// escaped string (every other kind: text, dates as 'YYYY-MM-DD', times as
// 'HH:MM:SS').
std::string literal(const Connection& connection, FieldKind kind, const Value& value);

// 'text' with each '?' outside quotes, quoted names and comments replaced by
// the next parameter as a quoted literal. Returns false with the number of
// the parameter that is missing (or the first surplus one) in 'problem', or
// with the unmappable character of a parameter, or a NUL in one.
struct BindProblem {
    int missingParameter = 0;
    char32_t unmappable = 0;
    bool nul = false; // a parameter holds a NUL
};
bool bind(const Connection& connection, std::string_view text, const QStringList& parameters, std::string& out,
          BindProblem& problem);

} // namespace nubora::data::sql
