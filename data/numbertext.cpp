/*
 * Turns numbers into the default locale's text, and typed text back into plain numbers. Output
 * starts as a Decimal, read from stored text or from what std::to_chars writes for a double, has
 * its zeros trimmed and is then joined with the separators of a Format. Input goes the other way:
 * cText strips symbol, sign and exponent, checks the group separators and returns text with "." as
 * decimal point. Both directions read the same Format, kept per thread and rebuilt when the
 * default locale changes.
 */
#include "numbertext.h"

#include <QLocale>

#include <charconv>
#include <cmath>

namespace nubora::data::numbers {

namespace {

// What the default locale writes, read once for each locale in use.
struct Format {
    QLocale locale;
    QString decimal;
    QString group;
    bool spaceGroups = false; // a (no-break) blank separates the groups
    QString minus;
    QString plus;
    // Whole digits from which groups are written: 4 where the locale writes
    // "1,234", 5 where it writes 1234 but "12.345"; 0 where it never groups.
    int groupFrom = 0;
    // The currency text around the digits, for amounts of either sign;
    // unknown when the locale's currency text holds no digits of its own.
    bool moneyKnown = false;
    QString moneyBefore, moneyAfter, negativeBefore, negativeAfter;
    QString symbol;
};

bool isBlank(QChar c) { return c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F); }

Format formatOf(const QLocale& l)
{
    Format f;
    f.locale = l;
    f.decimal = l.decimalPoint();
    f.group = l.groupSeparator();
    f.spaceGroups = f.group.size() == 1 && isBlank(f.group.front());
    f.minus = l.negativeSign();
    f.plus = l.positiveSign();
    // An empty separator is skipped because contains() finds the empty string in every text, which
    // would set groupFrom to 4.
    if (!(l.numberOptions() & QLocale::OmitGroupSeparator) && !f.group.isEmpty()) {
        if (l.toString(1234.0, 'f', 0).contains(f.group))
            f.groupFrom = 4;
        else if (l.toString(12345.0, 'f', 0).contains(f.group))
            f.groupFrom = 5;
    }
    // Qt's own currency text around a number whose digits are known; Qt is
    // asked only for where the symbol and the sign go, and the digits are
    // nubora's (Qt 6.4 groups seven digits and more wrongly in es_ES).
    const QString one = l.toString(1.0, 'f', 2);
    const QString positive = l.toCurrencyString(1.0, QString(), 2);
    const QString negative = l.toCurrencyString(-1.0, QString(), 2);
    // The text of 1.00 is the marker that splits the currency text. With "-1,00 €" and the marker
    // "1,00", negativeAt is 1, so negativeBefore is "-" and negativeAfter is " €".
    const qsizetype at = positive.indexOf(one);
    const qsizetype negativeAt = negative.indexOf(one);
    if (!one.isEmpty() && at >= 0 && negativeAt >= 0) {
        f.moneyKnown = true;
        f.moneyBefore = positive.left(at);
        f.moneyAfter = positive.mid(at + one.size());
        f.negativeBefore = negative.left(negativeAt);
        f.negativeAfter = negative.mid(negativeAt + one.size());
    }
    f.symbol = l.currencySymbol(QLocale::CurrencySymbol);
    return f;
}

// The reference points into the thread's cache, so its content holds until a call on the same
// thread finds another default locale and overwrites it.
const Format& format()
{
    thread_local std::optional<Format> cached;
    const QLocale l;
    if (!cached || !(cached->locale == l))
        cached = formatOf(l);
    return *cached;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "-0012.50" as a Decimal; nothing for anything else.
std::optional<Decimal> plainDecimal(std::string_view t)
{
    Decimal d;
    size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+'))
        d.negative = t[i++] == '-';
    size_t start = i;
    while (i < t.size() && isDigit(t[i]))
        ++i;
    // Without its leading zeros; at least "0".
    std::string_view whole = t.substr(start, i - start);
    // For "000" find_first_not_of returns npos; min() limits that to the length, so the view ends
    // up empty and the next line puts "0".
    whole.remove_prefix(std::min(whole.find_first_not_of('0'), whole.size()));
    d.whole = whole.empty() ? std::string(1, '0') : std::string(whole);
    const bool digits = i > start;
    if (i < t.size() && t[i] == '.') {
        start = ++i;
        while (i < t.size() && isDigit(t[i]))
            ++i;
        d.fraction = std::string(t.substr(start, i - start));
    }
    // Leftover characters refuse the text, and so does a lack of digits on both sides of the
    // point: "5." and ".5" pass, "." and "-" do not.
    if (i != t.size() || (!digits && d.fraction.empty()))
        return std::nullopt;
    return d;
}

// Brings the fraction to at least 'keep' digits and removes nothing but zeros: with keep 2, "2.5"
// and "2.500" both become "2.50", while "2.125" stays.
void dropTrailingZeros(Decimal& d, size_t keep)
{
    while (d.fraction.size() > keep && d.fraction.back() == '0')
        d.fraction.pop_back();
    d.fraction.resize(std::max(d.fraction.size(), keep), '0');
    if (d.whole == "0" && d.fraction.find_first_not_of('0') == std::string::npos)
        d.negative = false; // no "-0"
}

QString grouped(const std::string& whole, const Format& f)
{
    if (f.groupFrom == 0 || int(whole.size()) < f.groupFrom)
        return QString::fromLatin1(whole);
    QString out;
    // The first group takes what is left over from threes: 7 digits give 1, so "1234567" splits
    // into 1, 234 and 567. A multiple of three starts with a full group, not an empty one.
    const size_t first = whole.size() % 3 == 0 ? 3 : whole.size() % 3;
    out += QString::fromLatin1(whole.substr(0, first));
    for (size_t i = first; i < whole.size(); i += 3)
        out += f.group + QString::fromLatin1(whole.substr(i, 3));
    return out;
}

QString written(const Decimal& d, const Format& f, bool groups)
{
    QString out = d.negative ? f.minus : QString();
    out += groups ? grouped(d.whole, f) : QString::fromLatin1(d.whole);
    if (!d.fraction.empty())
        out += f.decimal + QString::fromLatin1(d.fraction);
    return out;
}

bool containsDigit(QStringView text)
{
    for (QChar c : text)
        if (c >= u'0' && c <= u'9')
            return true;
    return false;
}

} // namespace

std::optional<double> parseDouble(std::string_view text)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text such as "12x", and isfinite refuses "inf" and "nan",
    // which from_chars reads as numbers.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<Decimal> decimalOf(std::string_view stored)
{
    if (auto d = plainDecimal(stored))
        return d;
    // A DOUBLE the server writes with an exponent ("1e20"), written out.
    const std::optional<double> value = parseDouble(stored);
    if (!value)
        return std::nullopt;
    char buffer[400];
    const auto [last, error] = std::to_chars(buffer, buffer + sizeof buffer, *value, std::chars_format::fixed);
    if (error != std::errc())
        return std::nullopt;
    return plainDecimal(std::string_view(buffer, size_t(last - buffer)));
}

QString shown(Decimal number)
{
    dropTrailingZeros(number, 0);
    return written(number, format(), true);
}

QString plain(Decimal number, int minDecimals)
{
    // A negative count is raised to 0 first; cast to size_t it would become a huge length to pad
    // to.
    dropTrailingZeros(number, size_t(std::max(minDecimals, 0)));
    return written(number, format(), false);
}

QString money(double amount)
{
    const Format& f = format();
    char buffer[400];
    const auto [end, ec] = std::isfinite(amount)
                               ? std::to_chars(buffer, buffer + sizeof buffer, amount, std::chars_format::fixed, 2)
                               : std::to_chars_result{buffer, std::errc::invalid_argument};
    std::optional<Decimal> d;
    if (ec == std::errc())
        d = plainDecimal(std::string_view(buffer, size_t(end - buffer)));
    if (!d || !f.moneyKnown)
        return f.locale.toCurrencyString(amount, QString(), 2);
    // An amount of -0.001 has been rounded to "-0.00" by now; its sign is dropped here, before it
    // is read, so that it shows as plain zero.
    dropTrailingZeros(*d, 2);
    const bool negative = d->negative;
    // The sign comes from the negative currency text, so written() must not add a second one.
    d->negative = false;
    return (negative ? f.negativeBefore : f.moneyBefore) + written(*d, f, true) +
           (negative ? f.negativeAfter : f.moneyAfter);
}

std::optional<std::string> cText(const QString& text, bool money)
{
    const Format& f = format();
    QString s = text;
    bool negative = false;
    if (money && !f.symbol.isEmpty()) {
        // The symbol stands before every digit or after them all.
        if (const qsizetype at = s.indexOf(f.symbol); at >= 0) {
            // Joining what surrounds the symbol keeps a sign that stands before it: "-$5.25" gives
            // "-" and "5.25".
            const QString before = s.left(at).trimmed();
            const QString after = s.mid(at + f.symbol.size()).trimmed();
            if (after.contains(f.symbol) || (containsDigit(before) && containsDigit(after)))
                return std::nullopt;
            s = before + after;
        }
        // The locale's negative amount in parentheses: "($5.25)".
        if (s.size() >= 2 && s.front() == u'(' && s.back() == u')') {
            // The parentheses are the sign, so a further "-" or "+" inside them is refused below.
            negative = true;
            s = s.mid(1, s.size() - 2).trimmed();
        }
    }
    QStringView v(s);
    const auto take = [&v](QStringView prefix) {
        // Every text starts with an empty prefix, so a locale without a sign text would otherwise
        // match here.
        if (prefix.isEmpty() || !v.startsWith(prefix))
            return false;
        v = v.mid(prefix.size());
        return true;
    };
    if (take(u"-") || take(u"\u2212") || take(f.minus)) {
        if (negative)
            return std::nullopt;
        negative = true;
    } else if (!negative) {
        if (!take(u"+"))
            take(f.plus);
    }
    // "1,5e3": an exponent after a number written without groups.
    std::string exponent;
    // The exponent is cut off first, so the loop below sees only the digits before it. Both
    // searches give -1 when there is no e, and the block is skipped.
    if (const qsizetype e = std::max(v.lastIndexOf(u'e'), v.lastIndexOf(u'E')); e >= 0) {
        QStringView power = v.mid(e + 1);
        v = v.left(e);
        if (!power.isEmpty() && (power.front() == u'-' || power.front() == u'+')) {
            exponent += char(power.front().unicode());
            power = power.mid(1);
        }
        if (power.isEmpty())
            return std::nullopt;
        for (QChar c : power) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            exponent += char(c.unicode());
        }
    }
    std::string whole, fraction;
    bool inFraction = false;
    int groupDigits = -1; // digits since the last group separator; -1 before the first one
    int leading = 0;      // digits before the first group separator
    while (!v.isEmpty()) {
        const QChar c = v.front();
        if (c >= u'0' && c <= u'9') {
            (inFraction ? fraction : whole) += char(c.unicode());
            // In "1.234,5" the 1 counts in leading, the separator sets groupDigits to 0, and 2, 3
            // and 4 raise it to 3, which lets the decimal point through. "12.34,5" reaches the
            // point with 2 and is refused.
            if (!inFraction)
                ++(groupDigits < 0 ? leading : groupDigits);
            v = v.mid(1);
        } else if (!inFraction && v.startsWith(f.decimal)) {
            if (groupDigits >= 0 && groupDigits != 3)
                return std::nullopt;
            inFraction = true;
            v = v.mid(f.decimal.size());
        } else if (!inFraction && exponent.empty() && (v.startsWith(f.group) || (f.spaceGroups && isBlank(c)))) {
            // A group separator after one to three digits, then three each.
            if (groupDigits < 0 ? (leading < 1 || leading > 3) : groupDigits != 3)
                return std::nullopt;
            groupDigits = 0;
            // With blank grouping the typed blank may differ from f.group, and then one character
            // is skipped.
            v = v.mid(v.startsWith(f.group) ? f.group.size() : 1);
        } else {
            return std::nullopt;
        }
    }
    // A text that ends in its whole part never met the check at the decimal point, so its last
    // group is checked here: "1.23" fails.
    if (!inFraction && groupDigits >= 0 && groupDigits != 3)
        return std::nullopt;
    if (whole.empty() && fraction.empty())
        return std::nullopt;
    std::string out = negative ? "-" : "";
    out += whole.empty() ? "0" : whole;
    if (!fraction.empty()) {
        out += '.';
        out += fraction;
    }
    if (!exponent.empty()) {
        out += 'e';
        out += exponent;
    }
    return out;
}

} // namespace nubora::data::numbers
