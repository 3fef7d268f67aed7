// The dataset exporter over real datasets of the test server: the page line
// by line for a table of datasets and settings, what the callback is given,
// the failures that write nothing, and the dataset gone before its exporter.
#include "data_fixture.h"
#include "field.h"
#include "kds2html.h"
#include "latin1.h"
#include "query.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using nubora::TKDataSetToHTML;
using nubora::data::Query;
using nubora::test::errorOf;
using Lines = std::vector<QString>;

namespace {

// The lines written around the table when no header or footer is set. SetHeader() replaces the
// whole of kOpening and SetFooter() the whole of kClosing, as the cases that set just one of them
// show.
const Lines kOpening = {"<html>", "<head> <title> DataSet </title> </head>", "<body>"};
const Lines kClosing = {"</body>", "</html>"};

// The rows attribute counts the records alone: 0 for an empty dataset and 2 for two records,
// although the heading is a table row too.
QString tableLine(int rows)
{
    return QStringLiteral("<table border = \"1\" rows = \"%1\" bordercolor=\"#000000\" cellspacing=\"0\" "
                          "cellpadding=\"2\">")
        .arg(rows);
}

// Lets the expected pages be written as sums of line lists. The left side comes in by value, so
// appending to it leaves kOpening as it is.
Lines operator+(Lines a, const Lines& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A page's lines: every line ends in CR LF, the last one too, and the text
// is latin1.
Lines pageLines(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
    Lines lines;
    // Splitting at LF leaves the CR at the end of each piece, and it is cut after decoding:
    // "a\r\nb\r\n" gives "a\r", "b\r" and an empty piece.
    for (const QByteArray& line : bytes.split('\n'))
        lines.push_back(nubora::data::latin1::decode(std::string_view(line.constData(), size_t(line.size())))
                            .chopped(line.endsWith('\r') ? 1 : 0));
    lines.pop_back(); // after the last CR LF
    return lines;
}

// Each test gets its own temporary folder, a query and an exporter, with the default locale
// switched to es_MX for its duration. The locale matters because the amounts on the page are
// written in its form.
class ExporterTest : public nubora::test::DataTest {
protected:
    ExporterTest()
    {
        kexport.setObjectName(QStringLiteral("kexport"));
        // A shop's workstation: Mexican Spanish, whose money reads "$1,234.50".
        QLocale::setDefault(QLocale(QStringLiteral("es_MX")));
    }
    ~ExporterTest() override { QLocale::setDefault(workstation_); }

    QString path(const QString& name) const { return folder.filePath(name); }
    QStringList files() const
    {
        // Hidden entries are listed too, so that a temporary file left behind would show up in the
        // comparisons.
        return QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // Filled before the constructor's body runs, since a default QLocale copies the current
    // default; it therefore still holds the locale to go back to when the body changes it.
    QLocale workstation_; // the default before the test
    QTemporaryDir folder;
    Query q1{db1, QStringLiteral("q1")};
    TKDataSetToHTML kexport;
};

struct Case {
    const char* name;
    const char* sql;
    std::function<void(TKDataSetToHTML&, Query&)> setup; // after q1 opened
    Lines lines;
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

TEST_F(ExporterTest, ThePageLineByLine)
{
    const auto none = [](TKDataSetToHTML&, Query&) {};
    // The callback is called for the heading row too, so column 2 gets its colour there as well.
    // Hiding a field takes it out of the count: of a, hidden, c and d, column 2 is c.
    const auto colourSecond = [](TKDataSetToHTML& k, Query& q) {
        q.fieldByName("hidden").setVisible(false);
        k.SetOnFormatCell([](TKDataSetToHTML*, int, int CellColumn, const QString&, QString& CustomAttrs, QString&) {
            if (CellColumn == 2)
                CustomAttrs = QStringLiteral("bgcolor=\"#FFFF00\"");
        });
    };
    // In the expected lines the callback's attributes stand between two spaces, so a cell without
    // them shows both spaces side by side, and each text is followed by one space. Null and empty
    // values become "&nbsp" without a semicolon, except that a null in a currency field reads as a
    // zero amount, $0.00. A stored "&nbsp" is escaped to "&amp;nbsp" and so stays distinct from
    // the filler.
    const Case cases[] = {
        {"an empty dataset", "SELECT 'x' AS a, 'y' AS b FROM DUAL WHERE FALSE", none,
         kOpening + Lines{tableLine(0), "<tr>", "<th  >a </th>", "<th  >b </th>", "</tr>", "</table>"} + kClosing},
        {"no visible field", "SELECT 1 AS a, 2 AS b UNION ALL SELECT 3, 4",
         [](TKDataSetToHTML&, Query& q) {
             // With no field left to show, each record still gives the opening and the closing
             // line of its row.
             for (nubora::data::Field* f : q.fields())
                 f->setVisible(false);
         },
         kOpening + Lines{tableLine(2), "<tr>", "</tr>", "<tr>", "</tr>", "<tr>", "</tr>", "</table>"} + kClosing},
        {"a header and a footer of empty lines", "SELECT 'v' AS a",
         [](TKDataSetToHTML& k, Query&) {
             k.SetHeader({"", ""});
             k.SetFooter({""});
         },
         Lines{"", "", tableLine(1), "<tr>", "<th  >a </th>", "</tr>", "<tr>", "<td nowrap  >v </td>", "</tr>",
               "</table>", ""}},
        {"null and empty values, a label", "SELECT 'a' AS t, NULL AS n, '' AS e, 0 AS z",
         [](TKDataSetToHTML&, Query& q) { q.fieldByName("t").setDisplayLabel("Título"); },
         kOpening +
             Lines{tableLine(1), "<tr>", "<th  >Título </th>", "<th  >n </th>", "<th  >e </th>", "<th  >z </th>",
                   "</tr>", "<tr>", "<td nowrap  >a </td>", "<td nowrap  >&nbsp </td>", "<td nowrap  >&nbsp </td>",
                   "<td nowrap  >0 </td>", "</tr>", "</table>"} +
             kClosing},
        // The same amounts once as money, once as plain numbers, both as the
        // workstation writes them.
        {"currency",
         "SELECT CAST(1234.5 AS DOUBLE) AS precio, CAST(1234.5 AS DOUBLE) AS plain "
         "UNION ALL SELECT NULL, NULL",
         [](TKDataSetToHTML&, Query& q) { q.fieldByName("precio").setCurrency(true); },
         kOpening +
             Lines{tableLine(2), "<tr>", "<th  >precio </th>", "<th  >plain </th>", "</tr>", "<tr>",
                   "<td nowrap  >$1,234.50 </td>", "<td nowrap  >1,234.5 </td>", "</tr>", "<tr>",
                   "<td nowrap  >$0.00 </td>", "<td nowrap  >&nbsp </td>", "</tr>", "</table>"} +
             kClosing},
        // Columns count the visible fields only: c is the second.
        {"a callback colouring column 2",
         "SELECT 'a' AS a, 'h' AS hidden, 'c' AS c, 'd' AS d "
         "UNION ALL SELECT 'e', 'h', '', 'g'",
         colourSecond,
         kOpening +
             Lines{tableLine(2), "<tr>", "<th  >a </th>", "<th bgcolor=\"#FFFF00\" >c </th>", "<th  >d </th>", "</tr>",
                   "<tr>", "<td nowrap  >a </td>", "<td nowrap bgcolor=\"#FFFF00\" >c </td>", "<td nowrap  >d </td>",
                   "</tr>", "<tr>", "<td nowrap  >e </td>", "<td nowrap bgcolor=\"#FFFF00\" >&nbsp </td>",
                   "<td nowrap  >g </td>", "</tr>", "</table>"} +
             kClosing},
        // Stored text never becomes markup; the window's own lines do.
        {"values and labels with markup",
         "SELECT '<script>alert(1)</script>' AS `<b>`, 'a&b' AS v, "
         "'\"q\" ''x''' AS w, '&nbsp' AS z",
         [](TKDataSetToHTML& k, Query&) { k.SetHeader({"<h1 class='t'>Log &amp; más</h1>"}); },
         Lines{"<h1 class='t'>Log &amp; más</h1>", tableLine(1), "<tr>", "<th  >&lt;b&gt; </th>", "<th  >v </th>",
               "<th  >w </th>", "<th  >z </th>", "</tr>", "<tr>",
               "<td nowrap  >&lt;script&gt;alert(1)&lt;/script&gt; </td>", "<td nowrap  >a&amp;b </td>",
               "<td nowrap  >&quot;q&quot; &#39;x&#39; </td>", "<td nowrap  >&amp;nbsp </td>", "</tr>", "</table>"} +
             kClosing},
        {"accents", "SELECT 'José Núñez' AS `año`, '¿Qué? á é ñ' AS nota",
         [](TKDataSetToHTML& k, Query&) { k.SetFooter({"Fin del año"}); },
         kOpening + Lines{tableLine(1), "<tr>", "<th  >año </th>", "<th  >nota </th>", "</tr>", "<tr>",
                          "<td nowrap  >José Núñez </td>", "<td nowrap  >¿Qué? á é ñ </td>", "</tr>", "</table>",
                          "Fin del año"}},
        // Latin1 has no byte for these: the browser still shows them.
        {"characters beyond latin1", "SELECT 'x' AS a",
         [](TKDataSetToHTML& k, Query& q) {
             // The numbers on the page are the code points in decimal: U+2713 is 10003, and
             // U+1F642 is 128578 as one reference, although a QString holds it as two units. The €
             // in the header has a byte in this latin1 and is written as that byte.
             q.fieldByName("a").setDisplayLabel(QString::fromUtf8("Pagó ✓ 🙂"));
             k.SetHeader({QString::fromUtf8("€ ✓")});
         },
         Lines{"€ &#10003;", tableLine(1), "<tr>", "<th  >Pagó &#10003; &#128578; </th>", "</tr>", "<tr>",
               "<td nowrap  >x </td>", "</tr>", "</table>"} +
             kClosing},
    };
    for (const Case& c : cases) {
        Query q(db1, QStringLiteral("q1")); // fields keep their settings: a new query each
        TKDataSetToHTML exporter;
        exporter.SetDataSet(&q);
        q.setSql(QString::fromUtf8(c.sql));
        q.open();
        c.setup(exporter, q);
        // Every case writes over the same page, so a longer page before must leave nothing in a
        // shorter one after it.
        const QString file = path("page.html");
        exporter.ExportToFile(file);
        EXPECT_EQ(pageLines(file), c.lines) << c;
        EXPECT_TRUE(q.eof()) << c; // the walk ends at the end
    }
    // The accents are latin1 bytes, one each.
    QFile file(path("page.html"));
    // Reads the page the last case left. That has to be the one with "Pagó", so a new case belongs
    // before it.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("Pag\xf3 &#10003;"));
}

TEST_F(ExporterTest, TheCallbackSeesEachCellAsPreparedAndItsTextIsWritten)
{
    q1.setSql("SELECT 'a<b' AS x, 'skip' AS hidden, '' AS y UNION ALL SELECT 'c', 's', 'd'");
    q1.open();
    q1.fieldByName("hidden").setVisible(false);
    q1.fieldByName("y").setDisplayLabel("Y & co");
    kexport.SetDataSet(&q1);
    std::vector<std::string> calls;
    // Each call is noted as row, column, field name and text. Row 1 is the heading, so the second
    // record is row 3, and y is column 2 because the hidden field has no number. The text arrives
    // already escaped, or as the filler for an empty value, and what the callback leaves in
    // CellData is written without further escaping.
    kexport.SetOnFormatCell([&](TKDataSetToHTML* Sender, int CellRow, int CellColumn, const QString& FieldName,
                                QString& CustomAttrs, QString& CellData) {
        EXPECT_EQ(Sender, &kexport);
        EXPECT_TRUE(CustomAttrs.isEmpty());
        calls.push_back(std::to_string(CellRow) + "," + std::to_string(CellColumn) + "," + FieldName.toStdString() +
                        "," + CellData.toStdString());
        if (CellRow == 3 && FieldName == "y")
            CellData = "<b>" + CellData + "</b>";
    });
    kexport.ExportToFile(path("page.html"));
    EXPECT_EQ(calls, (std::vector<std::string>{"1,1,x,x", "1,2,y,Y &amp; co", "2,1,x,a&lt;b", "2,2,y,&nbsp", "3,1,x,c",
                                               "3,2,y,d"}));
    EXPECT_EQ(pageLines(path("page.html"))[14], "<td nowrap  ><b>d</b> </td>");
}

// A page that cannot be written leaves the folder as it was, a page
// written before of that name included.
TEST_F(ExporterTest, AFailureWritesNothing)
{
    q1.setSql("SELECT 'a' AS x UNION ALL SELECT 'b' UNION ALL SELECT 'c'");
    q1.open();
    kexport.SetDataSet(&q1);
    const QString missing = path("missing/page.html");
    ASSERT_TRUE(QDir(folder.path()).mkdir("folder.html"));
    {
        QFile old(path("old.html"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("before\r\n");
    }
    // A message ending in ". " is only the start of what is expected, since the reason after it is
    // not fixed here; any other has to match whole.
    const struct {
        const char* name;
        QString file;
        std::function<void()> setup;
        std::string message; // a cannot-create one without its reason
    } failures[] = {
        // The path as the user's system writes it (backslashes on Windows).
        {"a folder that does not exist", missing, [] {},
         "Cannot create file \"" + QDir::toNativeSeparators(missing).toStdString() + "\". "},
        {"a folder of the name", path("folder.html"), [] {},
         "Cannot create file \"" + QDir::toNativeSeparators(path("folder.html")).toStdString() + "\". "},
        {"a callback that fails", path("old.html"),
         [&] {
             // Failing at row 3, the second record, means that cells before it have already been
             // prepared. The callback stays set on kexport, so this case comes last.
             kexport.SetOnFormatCell([](TKDataSetToHTML*, int CellRow, int, const QString&, QString&, QString&) {
                 if (CellRow == 3)
                     throw nubora::Error("la celda no va");
             });
         },
         "la celda no va"},
    };
    const QStringList before = files();
    for (const auto& f : failures) {
        f.setup();
        const std::string message = errorOf([&] { kexport.ExportToFile(f.file); });
        if (f.message.ends_with(". ")) { // the file, then the reason
            EXPECT_EQ(message.substr(0, f.message.size()), f.message) << f.name;
            EXPECT_GT(message.size(), f.message.size()) << f.name;
        } else {
            EXPECT_EQ(message, f.message) << f.name;
        }
        EXPECT_EQ(files(), before) << f.name;
    }
    EXPECT_FALSE(QFileInfo::exists(path("missing")));
    EXPECT_TRUE(QFileInfo(path("folder.html")).isDir());
    EXPECT_EQ(pageLines(path("old.html")), Lines{"before"});
}

// A page larger than the pieces it is written in: a failure near its end,
// after the first pieces went to the temporary file, still leaves the page
// written before as it was; without one the page is whole.
TEST_F(ExporterTest, ALargePageIsWholeOrNotWrittenAtAll)
{
    // Four copies of the ten digits, the thousands limited to 0 to 3, give i from 1 to 4000, each
    // with a text of 100 characters.
    q1.setSql("WITH d(n) AS (SELECT 0 UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL "
              "SELECT 4 UNION ALL SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8 UNION ALL "
              "SELECT 9) SELECT a.n * 1000 + b.n * 100 + c.n * 10 + e.n + 1 AS i, REPEAT('x', 100) AS t "
              "FROM d a, d b, d c, d e WHERE a.n < 4 ORDER BY i");
    q1.open();
    TKDataSetToHTML kexport;
    kexport.SetDataSet(&q1);
    kexport.ExportToFile(path("old.html"));
    const Lines whole = pageLines(path("old.html"));
    // Each record takes four lines: the start and end of its row and two cells.
    ASSERT_GT(whole.size(), 4000u * 4);
    EXPECT_NE(std::find(whole.begin(), whole.end(), QString("<td nowrap  >4000 </td>")), whole.end());

    kexport.SetOnFormatCell([](TKDataSetToHTML*, int CellRow, int, const QString&, QString&, QString&) {
        // The heading is row 1, so row 4000 is record 3999, the last but one.
        if (CellRow == 4000)
            throw nubora::Error("la celda no va");
    });
    const QStringList before = files();
    EXPECT_EQ(errorOf([&] { kexport.ExportToFile(path("old.html")); }), "la celda no va");
    EXPECT_EQ(files(), before);
    EXPECT_EQ(pageLines(path("old.html")), whole);
}

// A stored value far longer than a piece of the page, its HTML characters
// and latin1 bytes at every offset (the unit's length is prime), is
// written whole, and the cells after it as well.
TEST_F(ExporterTest, AValueLongerThanAPieceIsWrittenWhole)
{
    q1.setSql("SELECT REPEAT('x<é&''\"', 20000) AS big, 'fin' AS after "
              "UNION ALL SELECT 'corto', REPEAT('>', 70000)");
    q1.open();
    kexport.SetDataSet(&q1);
    kexport.ExportToFile(path("big.html"));
    const QString unit = QStringLiteral("x&lt;é&amp;&#39;&quot;");
    const Lines expected = kOpening +
                           Lines{tableLine(2),
                                 "<tr>",
                                 "<th  >big </th>",
                                 "<th  >after </th>",
                                 "</tr>",
                                 "<tr>",
                                 "<td nowrap  >" + unit.repeated(20000) + " </td>",
                                 "<td nowrap  >fin </td>",
                                 "</tr>",
                                 "<tr>",
                                 "<td nowrap  >corto </td>",
                                 "<td nowrap  >" + QStringLiteral("&gt;").repeated(70000) + " </td>",
                                 "</tr>",
                                 "</table>"} +
                           kClosing;
    EXPECT_EQ(pageLines(path("big.html")), expected);
    QFile file(path("big.html"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("&lt;\xe9&amp;"));
}

TEST_F(ExporterTest, WithoutAnOpenDatasetItRaisesAndWritesNothing)
{
    const std::string noDataset = "kexport: no hay ningún conjunto de datos que exportar";
    EXPECT_EQ(errorOf([&] { kexport.ExportToFile(path("page.html")); }), noDataset);

    q1.setSql("SELECT 'a' AS x");
    kexport.SetDataSet(&q1);
    // A dataset that is set but not open fails with the dataset's own error, under its name q1.
    EXPECT_EQ(errorOf([&] { kexport.ExportToFile(path("page.html")); }),
              "q1: Cannot perform this operation on a closed dataset");

    // A window owns the exporter and a dataset; the dataset goes first.
    QObject window;
    // Both objects belong to window. Deleting q2 by hand takes it out of its parent's children, so
    // the window does not delete it again, and the exporter must then have let go of it by itself.
    auto* q2 = new Query(db1, QStringLiteral("q2"), &window);
    auto* owned = new TKDataSetToHTML(&window);
    owned->setObjectName(QStringLiteral("kexport"));
    owned->SetDataSet(q2);
    q2->setSql("SELECT 'a' AS x");
    q2->open();
    delete q2;
    EXPECT_EQ(owned->DataSet(), nullptr);
    EXPECT_EQ(errorOf([&] { owned->ExportToFile(path("page.html")); }), noDataset);
    // None of the three failures above made a page or left a temporary file.
    EXPECT_TRUE(files().isEmpty());
}

} // namespace
