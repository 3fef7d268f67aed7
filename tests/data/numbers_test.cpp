// Numbers as a workstation writes them, one locale at a time: how a float
// and a money amount are shown and edited, which typed texts are numbers,
// and that the server still gets the plain number with "." whatever the
// workstation's way.
#include "data_fixture.h"
#include "table.h"

#include <QLocale>

#include <utility>
#include <vector>

using nubora::data::Field;
using nubora::data::FieldKind;
using nubora::data::moneyText;
using nubora::data::Table;
using nubora::test::DataTest;
using nubora::test::errorOf;

namespace {

// The rows of the fixture, by id, in the columns cantidad DECIMAL(14,3),
// saldo DECIMAL(14,2) (money) and medida DOUBLE.
const char* const kRows = "(1, 368.000, 150000.00, 1e20, 12345), (2, 2.500, 1234.50, 2.5, -7), "
                          "(3, 1234567.125, -5.25, NULL, 0), (4, -0.125, 1234567.50, -0.001, NULL)";
// Must equal the number of tuples in kRows, since it sizes the arrays of LocaleCase. The ids run
// from 1 in order, so array index 0 belongs to the row with id 1.
constexpr int kRowCount = 4;

// For money the two differ in more than the sign: in es_ES the first row shows as 150.000,00 € but
// is edited as 150000,00, without separators.
struct Shown {
    const char* display; // outside editing
    const char* edit;    // while typed into
};

// The stored text carries the full scale of the DECIMAL column, whatever was typed: 2.5 in
// cantidad comes back as 2.500, and +2 as 2.000.
struct Typed {
    const char* field;
    const char* text;
    const char* stored; // as the server keeps it
};

// The entry "" in medida belongs to row 3, whose value is NULL. The accepted texts are posted to
// row 1 one after another, so each one overwrites the one before it in the same column.
struct LocaleCase {
    const char* locale;
    Shown cantidad[kRowCount];
    Shown saldo[kRowCount];
    const char* medida[kRowCount];
    std::vector<Typed> accepted;
    std::vector<std::pair<const char*, const char*>> refused; // field, text
};

// GoogleTest finds this function by its signature and prints the locale name for a failing
// parameter. Without it the struct would be dumped as raw bytes.
void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.locale; }

const QString kNbsp(QChar(0x00A0));

// The order inside the arrays is the order of kRows. In es_ES a whole part of four digits is shown
// ungrouped (1234,50 €) while one of six is grouped (150.000,00 €), yet 1.234 is still accepted
// when typed. A negative amount also differs by locale: en_US writes ($5.25), es_MX $-5.25.
const LocaleCase kCases[] = {
    {"C",
     {{"368", "368"}, {"2.5", "2.5"}, {"1234567.125", "1234567.125"}, {"-0.125", "-0.125"}},
     {{"150000.00", "150000.00"}, {"1234.50", "1234.50"}, {"-5.25", "-5.25"}, {"1234567.50", "1234567.50"}},
     {"100000000000000000000", "2.5", "", "-0.001"},
     {{"cantidad", "2.5", "2.500"},
      {"cantidad", "1e3", "1000.000"},
      {"cantidad", "+2", "2.000"},
      {"cantidad", ".5", "0.500"},
      {"saldo", "1234.5", "1234.50"},
      {"saldo", "-5.25", "-5.25"}},
     {{"cantidad", "12,5"}, {"cantidad", "1,2,3"}, {"cantidad", "2.5.1"}, {"saldo", "$5"}, {"saldo", "- 5"}}},
    {"en_US",
     {{"368", "368"}, {"2.5", "2.5"}, {"1,234,567.125", "1234567.125"}, {"-0.125", "-0.125"}},
     {{"$150,000.00", "150000.00"}, {"$1,234.50", "1234.50"}, {"($5.25)", "-5.25"}, {"$1,234,567.50", "1234567.50"}},
     {"100,000,000,000,000,000,000", "2.5", "", "-0.001"},
     {{"cantidad", "1,234,567.125", "1234567.125"},
      {"cantidad", "1234.5", "1234.500"},
      {"cantidad", "1,234", "1234.000"},
      {"saldo", "$1,234.50", "1234.50"},
      {"saldo", "$ 1234.5", "1234.50"},
      {"saldo", "($5.25)", "-5.25"},
      {"saldo", "-$5.25", "-5.25"}},
     {{"cantidad", "2,5"},
      {"cantidad", "1,23"},
      {"cantidad", "1,2345"},
      {"cantidad", "$5"},
      {"saldo", "1.234,50"},
      {"saldo", "5 $ 5"},
      {"saldo", "(-5.25)"},
      {"saldo", "€5"}}},
    {"es_ES",
     {{"368", "368"}, {"2,5", "2,5"}, {"1.234.567,125", "1234567,125"}, {"-0,125", "-0,125"}},
     {{"150.000,00 €", "150000,00"}, {"1234,50 €", "1234,50"}, {"-5,25 €", "-5,25"}, {"1.234.567,50 €", "1234567,50"}},
     {"100.000.000.000.000.000.000", "2,5", "", "-0,001"},
     {{"cantidad", "2,5", "2.500"},
      {"cantidad", "1.234.567,125", "1234567.125"},
      {"cantidad", "1234567,125", "1234567.125"},
      // What es_ES shows for 1234 thousand-grouped or not, it reads as 1234.
      {"cantidad", "1.234", "1234.000"},
      {"cantidad", "12.345", "12345.000"},
      {"saldo", "1.234,50", "1234.50"},
      {"saldo", "1.234,50 €", "1234.50"},
      {"saldo", "1234,50€", "1234.50"},
      {"saldo", "150.000,00 €", "150000.00"},
      {"saldo", "-5,25 €", "-5.25"}},
     // "." only separates thousands here: a decimal point is no number.
     {{"cantidad", "2.5"},
      {"cantidad", "1234.5"},
      {"cantidad", "1.23"},
      {"cantidad", "1.234.5"},
      {"cantidad", "2,5 €"},
      {"saldo", "1.234.50"},
      {"saldo", "12,5,0"},
      {"saldo", "$5"},
      {"saldo", "1,5 € 2"}}},
    {"es_MX",
     {{"368", "368"}, {"2.5", "2.5"}, {"1,234,567.125", "1234567.125"}, {"-0.125", "-0.125"}},
     {{"$150,000.00", "150000.00"}, {"$1,234.50", "1234.50"}, {"$-5.25", "-5.25"}, {"$1,234,567.50", "1234567.50"}},
     {"100,000,000,000,000,000,000", "2.5", "", "-0.001"},
     {{"cantidad", "1,234.5", "1234.500"}, {"saldo", "$1,234.50", "1234.50"}, {"saldo", "$-5.25", "-5.25"}},
     {{"cantidad", "2,5"}, {"cantidad", "1.234,5"}, {"saldo", "1.234,50 €"}}},
};

// GoogleTest builds a new fixture for each test and each locale, so the table is created again
// every time and no test sees what another one posted.
class NumbersTest : public DataTest, public ::testing::WithParamInterface<LocaleCase> {
protected:
    // The members are built before this body runs, so workstation_ has already copied the earlier
    // default when setDefault replaces it below.
    NumbersTest()
    {
        sql.exec("DROP TABLE IF EXISTS numeros");
        sql.exec("CREATE TABLE numeros (id INT PRIMARY KEY, cantidad DECIMAL(14,3), saldo DECIMAL(14,2), "
                 "medida DOUBLE, n INT)");
        // The explicit std::string is needed because two plain character pointers cannot be joined
        // with +.
        sql.exec(std::string("INSERT INTO numeros (id, cantidad, saldo, medida, n) VALUES ") + kRows);
        // The default locale belongs to the whole process, not to this fixture, which is why the
        // destructor has to put the old one back.
        QLocale::setDefault(QLocale(QString::fromLatin1(GetParam().locale)));
        t1.declareField(QStringLiteral("id"), FieldKind::Integer);
        t1.declareField(QStringLiteral("cantidad"), FieldKind::Float);
        // Only this field is marked as money. That is why saldo takes $5.25 with a sign in en_US
        // while cantidad, also a Float, refuses $5.
        t1.declareField(QStringLiteral("saldo"), FieldKind::Float).setCurrency(true);
        t1.declareField(QStringLiteral("medida"), FieldKind::Float);
        t1.declareField(QStringLiteral("n"), FieldKind::Integer);
        t1.setTableName(QStringLiteral("numeros"));
        t1.open();
    }
    // Runs after a failed assertion too, so a failing case does not leave its locale behind for
    // the tests that follow.
    ~NumbersTest() override { QLocale::setDefault(workstation_); }

    Field& field(const char* name) { return t1.fieldByName(QString::fromLatin1(name)); }
    // ASSERT_TRUE returns from this helper only: when the id is not found the failure is recorded,
    // but the calling test goes on with whichever row is current.
    void toRow(int id) { ASSERT_TRUE(t1.locate(QStringLiteral("id"), QString::number(id))); }
    std::string stored(const char* column, int id)
    {
        // Asks the server with a statement instead of reading the dataset, so a value that never
        // left the dataset would be noticed. NULL is given as a word to tell it from an empty
        // text.
        return sql.scalar("SELECT " + std::string(column) + " FROM numeros WHERE id = " + std::to_string(id))
            .value_or("NULL");
    }

    QLocale workstation_; // the default before the test
    Table t1{db1, QStringLiteral("t1")};
};

// The table above is written with ordinary spaces, but the money texts hold a no-break space
// before the euro sign. Only the pair of space and sign is replaced: 1234,50€ and $ 1234.5 pass
// unchanged.
QString utf8(const char* text) { return QString::fromUtf8(text).replace(QStringLiteral(" €"), kNbsp + u'€'); }

TEST_P(NumbersTest, FloatsShowInTheLocaleAndIntegersAsDigits)
{
    const LocaleCase& c = GetParam();
    for (int row = 0; row < kRowCount; ++row) {
        SCOPED_TRACE(row + 1);
        // field() reads the current row, so the row has to be found before its texts are compared.
        toRow(row + 1);
        EXPECT_EQ(field("cantidad").displayText(), utf8(c.cantidad[row].display));
        EXPECT_EQ(field("cantidad").editText(), utf8(c.cantidad[row].edit));
        EXPECT_EQ(field("saldo").displayText(), utf8(c.saldo[row].display));
        EXPECT_EQ(field("saldo").editText(), utf8(c.saldo[row].edit));
        EXPECT_EQ(field("medida").displayText(), utf8(c.medida[row]));
        // A grid reads any row through the same field.
        EXPECT_EQ(field("saldo").displayTextOf(t1.cellAt(row, field("saldo"))), utf8(c.saldo[row].display));
        // Integers stay plain digits in every locale: an id is no amount.
        EXPECT_EQ(field("n").displayText(), field("n").asString());
        EXPECT_EQ(field("n").editText(), field("n").asString());
    }
    // 1234.4999 rounds to 1234.50, the saldo of row 2, so the expected text is that row's:
    // $1,234.50 in en_US. The function gets no field and takes the form from the default locale.
    EXPECT_EQ(moneyText(1234.4999), utf8(c.saldo[1].display)) << "rounded to cents";
}

TEST_P(NumbersTest, WhatAFieldShowsItTakesBackUnchanged)
{
    // Every text a window shows for a number, shown or being edited, read
    // back is the stored value again: nothing a user leaves as it is
    // changes, and nothing is refused.
    for (int id = 1; id <= kRowCount; ++id) {
        toRow(id);
        for (const char* name : {"cantidad", "saldo", "medida", "n"}) {
            SCOPED_TRACE(std::string(name) + " of row " + std::to_string(id));
            Field& f = field(name);
            const QString before = f.asString();
            // Both texts are taken before the first edit starts, so the second is not affected by
            // assigning the first.
            for (const QString& text : {f.displayText(), f.editText()}) {
                t1.edit();
                f.setAsString(text);
                EXPECT_EQ(f.asString().toDouble(), before.toDouble()) << text.toStdString();
                // An empty text also converts to 0, so the comparison above cannot tell NULL from
                // zero. Row 3 has n = 0 and row 4 has n NULL.
                EXPECT_EQ(f.isNull(), before.isEmpty());
                // Drops the edit, so the next text starts from the stored value again.
                t1.cancel();
            }
        }
    }
}

TEST_P(NumbersTest, TypedNumbersReachTheServerAsPlainNumbers)
{
    const LocaleCase& c = GetParam();
    toRow(1);
    for (const Typed& typed : c.accepted) {
        SCOPED_TRACE(std::string(typed.field) + " typed " + typed.text);
        t1.edit();
        // A refusal is raised by the assignment itself, before post; errorOf returns "(no error)"
        // when nothing was thrown.
        EXPECT_EQ(errorOf([&] { field(typed.field).setAsString(utf8(typed.text)); }), "(no error)");
        t1.post();
        EXPECT_EQ(stored(typed.field, 1), typed.stored);
    }
    for (const auto& [name, text] : c.refused) {
        SCOPED_TRACE(std::string(name) + " typed " + text);
        t1.edit();
        const QString before = field(name).asString();
        // A lambda cannot capture structured bindings in C++17, hence the copies made in the
        // capture list.
        EXPECT_EQ(errorOf([&, name = name, text = text] { field(name).setAsString(utf8(text)); }),
                  "'" + utf8(text).toStdString() + "' is not a valid floating point value for field '" + name + "'");
        EXPECT_EQ(field(name).asString(), before) << "a refused text changes nothing";
        t1.cancel();
    }
    // An integer takes plain digits only, grouped in no locale.
    t1.edit();
    // The same text is accepted by cantidad in es_ES, where it means 12345. The refusal leaves the
    // edit open, and the assignments below go on in it.
    EXPECT_EQ(errorOf([&] { field("n").setAsString(QStringLiteral("12.345")); }),
              "'12.345' is not a valid integer value for field 'n'");
    field("n").setAsString(QStringLiteral("-12345"));
    // A number assigned as a number is no text in any locale.
    field("medida").setAsFloat(-2.5);
    t1.post();
    EXPECT_EQ(stored("n", 1), "-12345");
    EXPECT_EQ(stored("medida", 1), "-2.5");
}

// Runs the three tests once for each of the four locales, twelve runs in all.
INSTANTIATE_TEST_SUITE_P(Locales, NumbersTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LocaleCase>& info) {
                             // The name becomes part of the test's name, so it has to be unique
                             // and made of letters, digits and underscores, as es_MX is.
                             return std::string(info.param.locale);
                         });

} // namespace
