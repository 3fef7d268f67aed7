// Datasets: the rows of one statement, fetched whole, with a current row, a
// state and the editing operations every window uses. Query (read-only, runs
// its text) and Table (reads a whole table and writes its changes back)
// derive from Dataset. The rules they keep are listed in datalayer.h.
#pragma once

#include "connection.h"
#include "datasource.h"
#include "field.h"
#include "latin1.h"
#include "linkindex.h"
#include "rowstore.h"
#include "shownrows.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nubora::data {

class Dataset : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    ~Dataset() override;

    const QString& name() const { return name_; }
    Connection& connection() const { return *connection_; }
    virtual bool isReadOnly() const = 0;
    // Throw "name: ..." when the dataset is closed, or refuses changes.
    void requireActive() const;
    void requireWritable() const;

    // Opening and closing.
    void open();
    void close();
    bool isActive() const { return state_ != State::Inactive; }
    State state() const { return state_; }

    // Moving among the rows shown.
    void first();
    void last();
    void next();
    void prior();
    bool eof() const { return eof_; }             // next ran past the last row, or no rows
    bool bof() const { return bof_; }             // prior ran past the first row, or just opened
    int recordCount() const;                      // rows shown
    int currentIndex() const { return current_; } // -1 without rows
    void moveTo(int row);                         // row among those shown
    // Moves to the first row shown whose field equals 'value' as a whole;
    // with caseInsensitive both sides are compared in upper case. Not found:
    // the current row stays and the result is false.
    bool locate(const QString& field, const QString& value, bool caseInsensitive = false);

    // Fields. Declared fields (declareField, before the first open) are the
    // dataset's only fields: open fails when the result lacks one ("Field '%s'
    // not found") or has it of another kind ("Type mismatch for field '%s',
    // expecting: %s actual: %s"). Without declarations every column is a
    // field. A Field stays valid while the dataset lives.
    Field& declareField(const QString& name, FieldKind kind, int width = 0, bool required = false);
    const std::vector<Field*>& fields() const { return fields_; }
    Field& fieldByName(const QString& name) const; // "Field '%s' not found"
    Field* findField(const QString& name) const;

    // Editing.
    void insert();
    // Starts an edit of the current row (an empty dataset starts an insert; a
    // pending change stays as it is). A dataset that can read one row again
    // (a Table) first reads the current row from the server by its key and
    // takes those values as the ones last read: the edit shows what is
    // stored, and "changed" is judged against it. Details whose link value
    // the new values changed follow. A row the server no longer has keeps
    // the values last read (its save then fails, "Error while posting
    // updates"). A failure raises "name: text" and leaves the dataset
    // browsing.
    void edit();
    void post();
    void cancel();
    void deleteRecord(); // "Cannot perform this operation on an empty dataset"
    void refresh();      // runs the statement again, back to the row with the same key
    void completePending();
    bool isModified() const { return modified_; }

    // Master-detail link: 'link' is "detail_field=master_field". The rule
    // of following a master (datalayer.h, "Master-detail") is kept here,
    // in the dataset code, for every way a master changes: its row, its
    // opening or closing, its result replaced, or its data source given
    // another dataset.
    void setMaster(DataSource* master, const QString& link);
    DataSource* master() const { return master_; }

    // The details of 'master' follow the dataset it now shows (or none):
    // each completes its pending change and shows the rows of the new
    // master's current value, whatever another one's failure; the first
    // failure is returned. DataSource::setDataset asks for it when its
    // dataset is replaced.
    static std::exception_ptr detailsFollow(const DataSource& master);
    // The dataset code's bookkeeping, called by DataSource::setDataset and
    // the data source's destructor: 'source' is kept among the sources
    // showing this dataset while its dataset() is this one, and dropped
    // otherwise.
    void noteSource(DataSource& source);

    // The value of 'field' in the current row: the pending row's while
    // editing or inserting, NULL without a current row (what a Field reads).
    Cell currentValue(const Field& field) const { return currentCell(field.column_); }
    // Values of any row shown, for grids; 'row' counts the rows shown.
    Cell cellAt(int row, const Field& field) const;
    QString textAt(int row, const Field& field) const
    {
        // Browsing, the common case of a grid or an export, inline.
        if (state_ == State::Browse && row >= 0 && size_t(row) < shown_.size() && field.column_ >= 0) {
            const Cell cell = rows_.cell(shown_[size_t(row)], unsigned(field.column_));
            return cell ? latin1::decodeFast(*cell) : QString();
        }
        const Cell cell = cellAt(row, field);
        return cell ? latin1::decode(*cell) : QString();
    }

signals:
    void rowsReset();                                      // the rows shown were replaced
    void currentRowChanged();                              // another row is current
    void stateChanged();                                   // state changed; values may have changed
    void fieldChanged(const nubora::data::Field* field);   // a value of the current row was assigned
    void focusRequested(const nubora::data::Field* field); // the control of this field should take the focus
    // A pending row is about to be posted or completed: controls holding
    // typed text not yet assigned assign it now (a refusal stops the post).
    void updatingRecord();

protected:
    Dataset(Connection& connection, const QString& name, QObject* parent);

    // The statement open runs (latin1).
    virtual std::string selectStatement() const = 0;
    // Writing changes back (Table). 'row' may be updated (an assigned
    // auto-increment key); the statement must not change the dataset.
    virtual void writeInsert(std::vector<Value>& row);
    virtual void writeUpdate(const std::vector<Value>& original, const std::vector<Value>& row,
                             const std::vector<bool>& changed);
    virtual void writeDelete(const std::vector<Value>& original);
    // The pending row was dropped (cancelled, closed, or stored).
    virtual void pendingDropped() {}

    // The columns of the open result, as the server described them.
    struct Column {
        std::string name; // latin1
        FieldKind kind = FieldKind::Unknown;
        int width = 0;
        unsigned flags = 0;
        // A DECIMAL column: the digits it keeps after the point (-1 for any
        // other column) and before it.
        int scale = -1;
        int integerDigits = 0;
        bool noNegatives = false; // UNSIGNED
    };
    const std::vector<Column>& columns() const { return columns_; }
    int columnIndex(const QString& name) const;

    // How a row is found on the server, for refresh, UPDATE and DELETE
    // alike: by the primary key, else the first unique index, else every
    // column but long text and BLOBs, text then compared byte for byte (so
    // that "Ana" does not also find "ana"). Learnt once per open.
    struct RowKey {
        std::vector<int> columns;
        bool exactText = false;
    };
    const RowKey& rowKey();
    // The columns of the first unique index, as the server lists them; none
    // for a dataset without a table to ask about (a query).
    virtual std::vector<int> uniqueIndex() { return {}; }

    // Statements that read stored rows again (a Table), naming the open
    // result's columns in their order: the row with the key of 'row'
    // (rowKey()), and the rows whose 'column' holds 'value' (never NULL).
    // Empty for a dataset that does not read single rows (a query).
    virtual std::string rowStatement(const std::vector<Value>& row);
    virtual std::string linkStatement(int column, const Value& value);

    // A detail whose master's current value has no rows here reads them from
    // the server (linkStatement) and keeps them with the others; see
    // Table::setFetchMissingRows.
    void setFetchMissing(bool fetch) { fetchMissing_ = fetch; }
    bool fetchesMissing() const { return fetchMissing_; }

    // The statement of the open dataset was replaced: its result takes the
    // place of the rows shown. It ends as close() then open() would leave
    // it (pending changes of the details completed first, its own dropped,
    // on the first row; closed when the new statement fails), but its
    // details and controls follow once, from the old rows to the new, and
    // never see it closed in between.
    void replaceResult();

    [[noreturn]] void fail(const QString& text) const; // throws "name: text"

private:
    // The one way in for a field: its setters store the value they converted.
    friend void Field::assign(Value value);

    Cell currentCell(int column) const;
    void assignCurrent(const Field& field, Value value);
    // The result of the dataset's statement; then the rows it holds.
    st_mysql_res* readResult(const std::string& sql);
    void keep(st_mysql_res* result);
    void describeColumns(st_mysql_res* result);
    void bindFields();
    // 'field' reads and writes 'column' of the open result, as described.
    void bindField(Field& field, int column);
    void showAll();
    // The result's columns described, the fields bound to them and the
    // link field found; throws when a declared field or the link is missing.
    void takeColumns(st_mysql_res* result);
    // Closes (the rows released) and tells the details and controls: the
    // end of close(), and of a new result the dataset cannot stand on.
    void closeAndTell();
    // The master moved: show its rows. A failure (missing rows that could
    // not be read) leaves the rows it has for the value shown (none), on a
    // valid current row, its own details followed and its controls told,
    // and is then raised.
    void follow();
    // The rows of the master's current value become the rows shown; one
    // with no rows here is looked for on the server (fetchMissing_).
    // Throws a failed look with none shown.
    void computeShown();
    void fetchMissing(const Cell& value);
    // The rows 'sql' returns, each with the open result's columns.
    std::vector<std::vector<Value>> readRows(const std::string& sql);
    // The live row holding the key of 'values'; -1 when there is none.
    int storedRow(const std::vector<Value>& values);
    // The edit's first step: the current row as the server holds it now.
    void rereadCurrent();
    // Another row becomes current: details complete their pending changes
    // first (prepare), then follow (moved). prepare may throw; moved may
    // then only fail in a detail that reads missing rows, after every
    // detail followed and the controls were told.
    void prepareDetails();
    // What a move leaves: bof and eof as they read afterwards, and whether
    // the rows shown were replaced (announced even when the current row
    // keeps its number).
    struct Move {
        bool bof = false;
        bool eof = false;
        bool rowsReplaced = false;
    };
    void moved(int current, Move move);
    // Every detail follows, whatever another one's failure; the first
    // failure is returned.
    std::exception_ptr notifyDetails();
    // f(detail) for each open detail of this dataset's data sources, or of
    // one data source.
    template <typename F>
    void forEachDetail(F&& f);
    template <typename F>
    static void forEachDetailOf(const DataSource& master, F&& f);
    int findRow(const std::vector<int>& keyColumns, const std::vector<Value>& key) const;
    void checkRequired();
    void writePending(); // post, once the controls have assigned their text
    void dropPending();
    void release();

    Connection* connection_;
    QString name_;
    State state_ = State::Inactive;

    std::vector<Column> columns_;
    std::optional<RowKey> rowKey_;                    // learnt when first needed
    std::vector<std::unique_ptr<Field>> ownedFields_; // every Field ever made; never freed early
    std::vector<Field*> fields_;
    bool declared_ = false;

    RowStore rows_;
    ShownRows shown_; // the rows shown, by row number
    int current_ = -1;
    bool eof_ = true;
    bool bof_ = true;

    std::vector<Value> buffer_;   // the pending row
    std::vector<Value> original_; // its values as last read (edit)
    std::vector<bool> assigned_;
    bool modified_ = false;
    int returnTo_ = -1; // current row before an insert

    QPointer<DataSource> master_;
    QString linkField_, masterField_;
    int linkColumn_ = -1;
    LinkIndex index_;
    bool fetchMissing_ = false;
    std::vector<QPointer<DataSource>> sources_; // the data sources showing this dataset
};

template <typename F>
void Dataset::forEachDetail(F&& f)
{
    // A copy: a detail may change the list while it follows.
    const auto sources = sources_;
    for (const auto& source : sources)
        if (source)
            forEachDetailOf(*source, f);
}

template <typename F>
void Dataset::forEachDetailOf(const DataSource& master, F&& f)
{
    // A copy: a detail may change the list while it follows.
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is the point
    const auto details = master.details();
    for (const auto& detail : details)
        if (detail && detail->isActive())
            f(*detail);
}

} // namespace nubora::data
