// The part of the connection that only the data layer sees: statements
// whose rows come back as the client library's stored result. Datasets
// read their rows through it; a window never includes this header.
#pragma once

#include "connection.h"

#include <mysql.h>

#include <optional>
#include <string>
#include <string_view>

namespace nubora::data {

// One statement, one round trip. The result (nullptr for a statement
// without rows) is the caller's to free. Failures read "who: server text".
MYSQL_RES* query(Connection& connection, std::string_view sql, const QString& who);

// The text of 'column' of the statement's first row ("" for NULL);
// nothing when the statement gives no row. Failures as query().
std::optional<std::string> firstValue(Connection& connection, std::string_view sql, const QString& who,
                                      unsigned column = 0);

// The client library's or server's number of the last failure of a
// statement or connect of 'connection'; 0 before any.
unsigned lastErrorNumber(const Connection& connection);

} // namespace nubora::data
