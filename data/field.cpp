/*
 * Converts between the text a dataset keeps for a column and the types and texts the program works
 * with. Reading goes through current(), which takes the cell of the current row and gives NULL its
 * own result in each getter. Writing ends in assign(), after the setter has checked that the
 * dataset is active and writable and the value has been brought into the stored form. Most setters
 * go by way of setAsString(), so the rules of valueFromText() for each kind apply to them as well.
 */
#include "field.h"

#include "dataset.h"
#include "error.h"
#include "latin1.h"
#include "messages.h"
#include "numbertext.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <limits>

namespace nubora::data {

QString fieldKindName(FieldKind kind)
{
    switch (kind) {
    case FieldKind::String:
        return QStringLiteral("String");
    case FieldKind::Integer:
        return QStringLiteral("Integer");
    case FieldKind::Float:
        return QStringLiteral("Float");
    case FieldKind::Date:
        return QStringLiteral("Date");
    case FieldKind::Time:
        return QStringLiteral("Time");
    case FieldKind::Memo:
        return QStringLiteral("Memo");
    case FieldKind::LargeInt:
        return QStringLiteral("LargeInt");
    case FieldKind::DateTime:
        return QStringLiteral("DateTime");
    case FieldKind::Blob:
        return QStringLiteral("Blob");
    case FieldKind::Bytes:
        return QStringLiteral("Bytes");
    case FieldKind::Unknown:
        break;
    }
    return QStringLiteral("Unknown");
}

namespace {

// The stored forms: the getters read dates and times with these, and the setters write them.
const QString kDate = QStringLiteral("yyyy-MM-dd");
const QString kTime = QStringLiteral("HH:mm:ss");
const QString kDateTime = QStringLiteral("yyyy-MM-dd HH:mm:ss");

using numbers::parseDouble;

// The fewest digits that read back as the same double, with a point whatever the locale: 0.1 gives
// "0.1". Large values may come with an exponent.
std::string shortest(double value)
{
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, ec == std::errc() ? end : buffer);
}

// 'value' as a DECIMAL column of 'scale' decimals keeps it: rounded half
// away from zero, as the server rounds a number with more decimals, and
// written with every decimal, as the server gives it back. Nothing when its
// whole part has more than 'integerDigits' digits.
std::optional<std::string> decimalText(double value, int scale, int integerDigits)
{
    char buffer[400]; // the largest double, written out whole, and its point
    // Without a precision this writes the shortest digits that identify the double, and the
    // rounding works on those. 1.005 is a little less in binary, but its text is "1.005", so two
    // decimals give 1.01.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc())
        return std::nullopt;
    std::string_view text(buffer, size_t(end - buffer));
    const bool negative = text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    const size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    std::string fraction(point == std::string_view::npos ? std::string_view() : text.substr(point + 1));
    // The first digit cut off decides. The sign is already gone, so halves round away from zero.
    // The resize also pads: "5" becomes "50" for two decimals.
    const bool roundUp = fraction.size() > size_t(scale) && fraction[size_t(scale)] >= '5';
    fraction.resize(size_t(scale), '0');
    std::string digits = std::string(whole) + fraction;
    // Adds one to the last digit and carries over nines. 9.996 with two decimals gives digits
    // "999", which turn into "000" and then "1000", read below as 10.00.
    if (roundUp) {
        size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9')
            digits[--i] = '0';
        if (i == 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[i - 1];
    }
    std::string integer = digits.substr(0, digits.size() - size_t(scale));
    integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size() - 1));
    // Tested after rounding: 99.996 with two decimals and two integer digits has become 100.00 and
    // is refused. A whole part of 0 passes even when integerDigits is 0.
    if (integer != "0" && int(integer.size()) > integerDigits)
        return std::nullopt;
    // What rounds to zero loses its sign: -0.001 with two decimals is "0.00".
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    std::string out = negative && !zero ? "-" : "";
    out += integer.empty() ? "0" : integer;
    if (scale > 0) {
        out += '.';
        out.append(digits, digits.size() - size_t(scale), size_t(scale));
    }
    return out;
}

std::optional<qint64> parseInteger(const QString& text, qint64 low, qint64 high)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

// Used for formatted dates and times; other text goes through latin1::encode(), which reports what
// it can't write.
std::string bytesOf(const QString& text) { return text.toLatin1().toStdString(); }

} // namespace

bool Field::isNumeric() const
{
    return kind_ == FieldKind::Integer || kind_ == FieldKind::LargeInt || kind_ == FieldKind::Float;
}

std::optional<std::string_view> Field::current() const
{
    dataset_->requireActive();
    return dataset_->currentValue(*this);
}

bool Field::isNull() const { return !current(); }

QString Field::textOf(const Value& value) { return value ? latin1::decode(*value) : QString(); }

QString Field::asString() const
{
    const auto cell = current();
    return cell ? latin1::decode(*cell) : QString();
}

QString moneyText(double amount) { return numbers::money(amount); }

QString Field::displayText() const { return displayTextOf(current()); }

// A cell that does not parse as a number is shown as it is stored. Currency applies to integer
// kinds too, whereas editText() formats Float alone.
QString Field::displayTextOf(std::optional<std::string_view> cell) const
{
    if (!cell)
        return QString();
    if (currency_ && isNumeric()) {
        if (const auto value = parseDouble(*cell))
            return moneyText(*value);
    } else if (kind_ == FieldKind::Float) {
        if (auto number = numbers::decimalOf(*cell))
            return numbers::shown(std::move(*number));
    }
    return latin1::decode(*cell);
}

QString Field::editText() const
{
    const auto cell = current();
    if (cell && kind_ == FieldKind::Float)
        if (auto number = numbers::decimalOf(*cell))
            return numbers::plain(std::move(*number), currency_ ? 2 : 0);
    return cell ? latin1::decode(*cell) : QString();
}

qint64 Field::asLargeInt() const
{
    const auto cell = current();
    if (!cell || cell->empty())
        return 0;
    qint64 value = 0;
    // Tried first because it is exact: 9007199254740993 would lose its last digit as a double. The
    // whole cell must be consumed, so "12.50" goes on to the next step.
    const auto [end, ec] = std::from_chars(cell->data(), cell->data() + cell->size(), value);
    if (ec == std::errc() && end == cell->data() + cell->size())
        return value;
    // Rounds halves away from zero, so "12.50" gives 13. The bound lies just below the largest
    // qint64, which keeps llround() within range.
    if (const auto d = parseDouble(*cell); d && std::abs(*d) < 9.2e18)
        return qint64(std::llround(*d));
    throw Error(messages::invalidIntegerForField(latin1::decode(*cell), name_));
}

int Field::asInteger() const
{
    const qint64 value = asLargeInt();
    // Raises an error instead of wrapping: 3000000000 does not fit an int.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw Error(messages::invalidIntegerForField(QString::number(value), name_));
    return int(value);
}

double Field::asFloat() const
{
    const auto cell = current();
    if (!cell || cell->empty())
        return 0;
    if (const auto value = parseDouble(*cell))
        return *value;
    throw Error(messages::invalidFloat(latin1::decode(*cell), name_));
}

QDate Field::asDate() const
{
    const auto cell = current();
    // The first ten characters are the date, so a DateTime cell works too.
    return cell ? QDate::fromString(latin1::decode(cell->substr(0, 10)), kDate) : QDate();
}

QTime Field::asTime() const
{
    const auto cell = current();
    if (!cell)
        return QTime();
    // In "2024-05-17 08:30:00" the time starts at 11. The size is tested first because substr()
    // throws when the start is past the end. Fractions of a second are cut off.
    const std::string_view text =
        kind_ == FieldKind::DateTime && cell->size() >= 19 ? cell->substr(11, 8) : cell->substr(0, 8);
    return QTime::fromString(latin1::decode(text), kTime);
}

QDateTime Field::asDateTime() const
{
    const auto cell = current();
    if (!cell)
        return QDateTime();
    // A date alone does not match the DateTime form, so midnight is added.
    if (kind_ == FieldKind::Date)
        return QDateTime(asDate(), QTime(0, 0));
    return QDateTime::fromString(latin1::decode(cell->substr(0, 19)), kDateTime);
}

Value Field::valueFromText(const QString& text) const
{
    // No column of the database takes a NUL as text.
    if (text.contains(QChar(u'\0')))
        throw Error(messages::nulInField(name_));
    // Numbers, dates and times ignore surrounding blanks; an empty text is NULL.
    const bool textual = kind_ == FieldKind::String || kind_ == FieldKind::Memo || kind_ == FieldKind::Blob ||
                         kind_ == FieldKind::Bytes || kind_ == FieldKind::Unknown;
    const QString t = textual ? QString() : text.trimmed();
    if (!textual && t.isEmpty())
        return std::nullopt;
    switch (kind_) {
    case FieldKind::Integer:
    case FieldKind::LargeInt: {
        const auto value =
            kind_ == FieldKind::Integer
                ? parseInteger(t, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())
                : parseInteger(t, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
        if (!value)
            throw Error(messages::invalidIntegerForField(text, name_));
        // Written anew from the number, so "007" is stored as "7" and typing it over a 7 is no
        // change.
        return std::to_string(*value);
    }
    case FieldKind::Float: {
        // The workstation's way of writing numbers ("1.234,5" or "1234,5"
        // in es_ES; a currency field also "1.234,50 €").
        std::optional<double> value;
        if (const auto plain = numbers::cText(t, currency_))
            value = parseDouble(*plain);
        if (!value)
            throw Error(messages::invalidFloat(text, name_));
        return floatValue(*value, text);
    }
    case FieldKind::Date: {
        // The stored form is tried first, then the short form of the locale.
        QDate date = QDate::fromString(t, kDate);
        if (!date.isValid())
            date = QLocale().toDate(t, QLocale::ShortFormat);
        if (!date.isValid())
            throw Error(messages::invalidDate(text, name_));
        return bytesOf(date.toString(kDate));
    }
    case FieldKind::Time: {
        // Seconds may be left out: "8:30" is stored as "08:30:00".
        QTime time = QTime::fromString(t, kTime);
        if (!time.isValid())
            time = QTime::fromString(t, QStringLiteral("H:mm"));
        if (!time.isValid())
            throw Error(messages::invalidTime(text, name_));
        return bytesOf(time.toString(kTime));
    }
    case FieldKind::DateTime: {
        // ISO text with a T between date and time is accepted as well and stored with a blank.
        QDateTime value = QDateTime::fromString(t, kDateTime);
        if (!value.isValid())
            value = QDateTime::fromString(t, Qt::ISODate);
        if (!value.isValid())
            throw Error(messages::invalidDateTime(text, name_));
        return bytesOf(value.toString(kDateTime));
    }
    case FieldKind::String:
    case FieldKind::Memo:
    case FieldKind::Blob:
    case FieldKind::Bytes:
    case FieldKind::Unknown:
        break;
    }
    // Only String is cut to width_, and not when that is 0 or less. The cut comes before encoding,
    // so a character beyond the width can't cause an error. Within it, one that Latin-1 lacks is
    // an error and is not replaced.
    const QString cut = kind_ == FieldKind::String && width_ > 0 ? text.left(width_) : text;
    std::string bytes;
    char32_t bad = 0;
    if (!latin1::encode(cut, bytes, &bad))
        throw Error(messages::notLatin1Field(name_, bad));
    return bytes;
}

Value Field::floatValue(double value, const QString& text) const
{
    // A DECIMAL column keeps the number as the server would store it, so
    // that what is shown before and after a save is what is stored.
    if (column_ >= 0 && scale_ >= 0) {
        // Tested before rounding, so -0.001 is refused even where it would be stored as zero.
        if (noNegatives_ && value < 0)
            throw Error(messages::negativeNumber(text, name_));
        const std::optional<std::string> stored = decimalText(value, scale_, integerDigits_);
        if (!stored)
            throw Error(messages::numberTooLarge(text, name_, integerDigits_, scale_));
        return *stored;
    }
    return shortest(value);
}

void Field::assign(Value value) { dataset_->assignCurrent(*this, std::move(value)); }

void Field::setAsString(const QString& text)
{
    // Checked before the conversion, so a closed or read-only dataset is reported ahead of a bad
    // text.
    dataset_->requireActive();
    dataset_->requireWritable();
    assign(valueFromText(text));
}

void Field::setAsInteger(int value) { setAsString(QString::number(value)); }

void Field::setAsFloat(double value)
{
    // A number, not a text: the workstation's way of writing does not apply.
    if (kind_ != FieldKind::Float || !std::isfinite(value)) {
        // The rules of the field's kind apply: an Integer field takes 3.0 as "3" and refuses 12.5.
        setAsString(QString::fromStdString(shortest(value)));
        return;
    }
    dataset_->requireActive();
    dataset_->requireWritable();
    assign(floatValue(value, QString::fromStdString(shortest(value))));
}

// Goes in as midnight: a DateTime or text field gets "00:00:00" after the date, and an invalid
// date becomes NULL.
void Field::setAsDate(const QDate& value) { setAsDateTime(QDateTime(value, QTime(0, 0))); }

void Field::setAsTime(const QTime& value)
{
    if (kind_ == FieldKind::Time) {
        dataset_->requireActive();
        dataset_->requireWritable();
        assign(value.isValid() ? Value(bytesOf(value.toString(kTime))) : std::nullopt);
        return;
    }
    // A DateTime field refuses this, as a time alone has no date.
    setAsString(value.toString(kTime));
}

void Field::setAsDateTime(const QDateTime& value)
{
    dataset_->requireActive();
    dataset_->requireWritable();
    if (!value.isValid()) {
        assign(std::nullopt);
        return;
    }
    switch (kind_) {
    case FieldKind::Date:
        assign(bytesOf(value.date().toString(kDate)));
        return;
    case FieldKind::Time:
        assign(bytesOf(value.time().toString(kTime))); // whole seconds: the fraction is cut off
        return;
    default:
        setAsString(value.toString(kDateTime));
    }
}

// Stores NULL for text fields too, where setAsString() with an empty text stores an empty value.
// checkRequired() treats both as missing in String and Memo fields.
void Field::clear()
{
    dataset_->requireActive();
    dataset_->requireWritable();
    assign(std::nullopt);
}

} // namespace nubora::data
