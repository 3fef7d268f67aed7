/*
 * Keeps a statement's text with its parameters and turns them into the Latin-1 SQL that is sent.
 * selectStatement does the encoding and binding, and execSql runs what it returns, so both follow
 * the same rules for parameters and characters.
 */
#include "query.h"

#include "latin1.h"
#include "messages.h"
#include "sqltext.h"

#include <utility>

namespace nubora::data {

Query::Query(Connection& connection, const QString& name, QObject* parent) : Dataset(connection, name, parent) {}

void Query::setSql(const QString& text, const QStringList& parameters)
{
    // Closing comes first: if it throws, the old text and parameters are still in place.
    close();
    sql_ = text;
    parameters_ = parameters;
}

void Query::reopen(const QString& text, const QStringList& parameters)
{
    if (!isActive()) {
        setSql(text, parameters);
        open();
        return;
    }
    QString before = std::exchange(sql_, text);
    QStringList beforeParameters = std::exchange(parameters_, parameters);
    try {
        replaceResult();
    } catch (...) {
        // Still open: a detail refused to complete its pending change, as
        // close() would have been refused, and the query keeps its text.
        if (isActive()) {
            // The old rows are still shown, so the old text goes back with them; a query that
            // ended up closed keeps the new text.
            sql_ = std::move(before);
            parameters_ = std::move(beforeParameters);
        }
        throw;
    }
}

std::string Query::selectStatement() const
{
    if (sql_.trimmed().isEmpty())
        return {};
    std::string text;
    char32_t bad = 0;
    if (!latin1::encode(sql_, text, &bad))
        fail(messages::notLatin1Text(bad));
    // Text with neither parameters nor '?' goes out unchanged; a '?' without a parameter still
    // reaches bind(), which reports its number.
    if (parameters_.isEmpty() && !text.empty() && text.find('?') == std::string::npos)
        return text;
    std::string bound;
    sql::BindProblem problem;
    if (!sql::bind(connection(), text, parameters_, bound, problem)) {
        if (problem.nul)
            fail(messages::nulInText());
        if (problem.unmappable)
            fail(messages::notLatin1Text(problem.unmappable));
        fail(messages::missingParameter(problem.missingParameter));
    }
    return bound;
}

void Query::execSql()
{
    const std::string sql = selectStatement();
    if (sql.empty())
        fail(messages::noStatement());
    connection().execute(sql, name());
}

} // namespace nubora::data
