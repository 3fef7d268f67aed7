// Numbers as the workstation writes them: the one place that decides how a
// float is shown, how it is written while it is typed into, and which typed
// texts are numbers.
//
// The workstation's way is the default locale, QLocale(): the system's
// (LANG, LC_NUMERIC, LC_MONETARY) unless QLocale::setDefault chose another.
// With it, in es_ES:
//   shown      368, 2,5, 12.345,5 (a group separator from five whole digits,
//              as the locale groups), no trailing zeros the value lacks;
//   money      150.000,00 €, -5,25 €: the locale's currency text, two
//              decimals;
//   editing    368, 2,5, 12345,5, money 150000,00: plain digits, no groups,
//              no symbol;
//   typed      any of those, a group separator before every three whole
//              digits or none at all ("1.234,50" and "1234,50"), money
//              with its symbol or without. "." is then only the group
//              separator: "1.234" is 1234, and "2.5", which the locale
//              does not write, is no number.
// What goes to the server is never this text: the stored form stays the
// plain number with "." (field.cpp).
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace nubora::data::numbers {

// A number written out in decimal: its sign, the digits of its whole part
// (at least one, no leading zeros) and of its fraction.
struct Decimal {
    bool negative = false;
    std::string whole;
    std::string fraction;
};

// A plain number as the server and the data layer write it ("-2.5",
// "+3", "1e20"), whole and finite; nothing for any other text.
std::optional<double> parseDouble(std::string_view text);

// The number a stored value holds ("368.000", "-2.5", "1e20"); nothing when
// it holds none.
std::optional<Decimal> decimalOf(std::string_view stored);

// 'number' as shown outside editing: the locale's separators, its groups,
// no trailing zeros.
QString shown(Decimal number);
// 'number' while it is typed into: the locale's decimal point, no groups,
// no trailing zeros past 'minDecimals'.
QString plain(Decimal number, int minDecimals);
// An amount in the locale's currency text, with two decimals.
QString money(double amount);

// The typed 'text' (already trimmed) as a plain number with "." as decimal
// point ("-1234.5", "1e3"), ready for std::from_chars; nothing when the
// locale reads no number in it. 'money' also takes the currency symbol and
// the locale's negative money form ("($5.25)").
std::optional<std::string> cText(const QString& text, bool money);

} // namespace nubora::data::numbers
