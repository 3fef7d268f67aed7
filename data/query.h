// A read-only dataset over the result of its statement.
#pragma once

#include "dataset.h"

#include <QStringList>

namespace nubora::data {

class Query : public Dataset {
    Q_OBJECT
public:
    Query(Connection& connection, const QString& name, QObject* parent = nullptr);

    // Replacing the text closes the query; the next open runs the new text.
    // Each '?' of the text takes the next parameter, sent as a quoted text
    // literal escaped by the client library, so that a parameter is only
    // ever a value.
    void setSql(const QString& text, const QStringList& parameters = {});
    const QString& sql() const { return sql_; }
    // setSql then open in one step: an open query runs the new text in
    // place of the old one, so that its details and the grids showing it
    // go from the old rows to the new at once (a search run again at every
    // keystroke). A closed query just opens. A failure leaves it closed.
    void reopen(const QString& text, const QStringList& parameters = {});

    // Runs the text as one statement that returns no rows.
    void execSql();

    bool isReadOnly() const override { return true; }

protected:
    std::string selectStatement() const override;

private:
    QString sql_;
    QStringList parameters_;
};

} // namespace nubora::data
