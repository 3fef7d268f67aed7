// One column of a dataset, and the values of that column in the dataset's
// current row.
//
// A field has a kind, taken from the server's column type: string (of a
// width in characters), integer (at most 32 bits), float (FLOAT, DOUBLE,
// DECIMAL), date, time, memo (long text); other server types get a kind of
// their own (LargeInt, DateTime, Blob, Bytes, Unknown) so that a window that
// declares a field of another kind is told which kind it found.
//
// Values stay as the server sent them, in latin1 text, until they are read.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nubora::data {

class Dataset;

enum class FieldKind { String, Integer, Float, Date, Time, Memo, LargeInt, DateTime, Blob, Bytes, Unknown };

// The kind's name as messages give it: "String", "Integer", "Float", ...
QString fieldKindName(FieldKind kind);

// A money amount in the workstation's currency format (its symbol and where
// it goes, its separators, its negative form), with two decimals. The
// workstation's way of writing numbers is the default locale, QLocale()
// (data/numbertext.h).
QString moneyText(double amount);

// A value as stored: latin1 bytes, or nullopt for NULL.
using Value = std::optional<std::string>;

class Field {
public:
    const QString& name() const { return name_; }
    FieldKind kind() const { return kind_; }
    QString kindName() const { return fieldKindName(kind_); }
    // Characters a string field holds; 0 for the other kinds.
    int width() const { return width_; }
    bool isNumeric() const;

    // Settings that windows give their fields.
    bool required() const { return required_; }
    void setRequired(bool required) { required_ = required; }
    QString displayLabel() const { return label_.isEmpty() ? name_ : label_; }
    void setDisplayLabel(const QString& label) { label_ = label; }
    bool visible() const { return visible_; }
    void setVisible(bool visible) { visible_ = visible; }
    bool currency() const { return currency_; }
    void setCurrency(bool currency) { currency_ = currency; }

    // What the server told about the column.
    bool isPrimaryKey() const { return primaryKey_; }
    bool isAutoIncrement() const { return autoIncrement_; }

    Dataset& dataset() const { return *dataset_; }

    // Reads of the current row. With no current row (an empty dataset) a
    // field is NULL, and reads as empty text, 0 or an invalid date.
    bool isNull() const;
    QString asString() const; // the value as stored; NULL is ""
    // The value as shown outside editing: a currency field in the
    // workstation's money format, a float as the workstation writes
    // numbers ("2,5" and "12.345" in es_ES, no trailing zeros), any other
    // as asString. NULL is "".
    QString displayText() const;
    // The same for a value of any row ('cell' as Dataset::cellAt gives it).
    QString displayTextOf(std::optional<std::string_view> cell) const;
    // The value while it is typed into: a float in the workstation's plain
    // digits, no groups and no symbol ("1234,5"; money with at least two
    // decimals), any other as asString. What setAsString takes back.
    QString editText() const;
    int asInteger() const;
    qint64 asLargeInt() const;
    double asFloat() const;
    QDate asDate() const;
    QTime asTime() const;
    QDateTime asDateTime() const;

    // Writes to the pending row (the dataset must be in edit or insert
    // state). A text goes through the field's kind: a string is cut to the
    // width; a float must be a number as the workstation writes it, shown
    // or plain (a currency field also with its symbol), else "'%s' is not a
    // valid floating point value for field '%s'"; an integer is plain
    // digits; an empty text makes a number, date or time NULL. A character
    // that latin1 cannot hold is refused and nothing changes.
    void setAsString(const QString& text);
    void setAsInteger(int value);
    void setAsFloat(double value);
    void setAsDate(const QDate& value);
    void setAsTime(const QTime& value);
    // A date column keeps the day, a time column the time of day in whole
    // seconds; a string column gets the text.
    void setAsDateTime(const QDateTime& value);
    void clear(); // NULL

    // The stored form of 'text' for this field (what setAsString stores);
    // throws the field's conversion messages.
    Value valueFromText(const QString& text) const;
    // The text of a stored value (asString of that value).
    static QString textOf(const Value& value);

private:
    // A dataset makes its fields and binds them to its columns at each open.
    friend class Dataset;
    Field(Dataset* dataset, QString name) : dataset_(dataset), name_(std::move(name)) {}
    std::optional<std::string_view> current() const;
    void assign(Value value);
    // The stored form of a float; 'text' is what the messages name.
    Value floatValue(double value, const QString& text) const;

    Dataset* dataset_;
    QString name_;
    FieldKind kind_ = FieldKind::Unknown;
    int width_ = 0;
    bool required_ = false;
    bool visible_ = true;
    bool currency_ = false;
    QString label_;
    bool declared_ = false;
    // Filled at open from the server's description of the column.
    int column_ = -1;
    bool primaryKey_ = false;
    bool autoIncrement_ = false;
    // A DECIMAL column: the digits it keeps after the point (-1 for any
    // other column) and before it, and whether it is UNSIGNED.
    int scale_ = -1;
    int integerDigits_ = 0;
    bool noNegatives_ = false;
};

} // namespace nubora::data
