// The transaction object of the main window (ZZMySqlTransact1). nubora works
// in auto-commit: every posted row and every statement takes effect as soon
// as it has run, and no BEGIN, COMMIT or ROLLBACK is ever sent. The object
// only holds that setting for the connection; it sends nothing.
#pragma once

#include "connection.h"

namespace nubora::data {

class Transaction {
public:
    explicit Transaction(Connection& connection) : connection_(&connection) {}
    Connection& connection() const { return *connection_; }
    bool autoCommit() const { return true; }

private:
    Connection* connection_;
};

} // namespace nubora::data
