// Fuzz target: the dataset exporter (TKDataSetToHTML) on rows that the
// real server returns, against the page its format makes of them.
//
// The input gives the dataset's columns (a label of any UTF-16 text, shown
// or hidden, text or money), its rows (any bytes as latin1 text, NULL, or a
// number of cents), the Header and Footer lines and a callback that adds
// attributes to some cells and replaces the text of others. The rows come
// from one SELECT of literals (hex text, digits), so nothing of the input
// becomes statement text. The page written must be, byte for byte, the one
// the format makes: each line ended by CR LF; labels and values with the
// five HTML characters as references; an empty value "&nbsp"; a money value
// as moneyText, NULL as zero; text latin1 has no byte for as "&#N;".
//
// It needs the test server of tools/test (NUBORA_TEST_HOST and the rest;
// tools/fuzz starts one for it), and no database on it.
#include "fuzzcheck.h"

#include "datalayer.h"
#include "kds2html.h"
#include "latin1.h"
#include "testdb.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace nubora;

namespace {

struct Column {
    QString label; // empty: the field's name
    bool money = false;
    bool hidden = false;
};

// A cell: nullopt for NULL; bytes for a text column, cents for money.
struct CellValue {
    std::optional<std::string> text;
    long long cents = 0;
    bool null = false;
};

data::Connection& connection()
{
    static data::Connection* db = [] {
        const test::ServerAccess access = test::ServerAccess::fromEnvironment();
        auto* c = new data::Connection;
        c->setHost(QString::fromStdString(access.host));
        c->setPort(QString::number(access.port));
        c->setLogin(QString::fromStdString(access.user));
        c->setPassword(QString::fromStdString(access.password));
        // The rows are literals: no database needed, so that jobs side by
        // side share nothing.
        c->open();
        return c;
    }();
    return *db;
}

const QString& pagePath()
{
    static const auto folder = [] {
        const QString shm = QStringLiteral("/dev/shm");
        auto dir = QFileInfo(shm).isWritable()
                       ? std::make_unique<QTemporaryDir>(shm + QStringLiteral("/nubora-fuzz-XXXXXX"))
                       : std::make_unique<QTemporaryDir>();
        NUBORA_FUZZ_CHECK(dir->isValid(), "a folder for the page");
        return dir;
    }();
    static const QString path = folder->filePath(QStringLiteral("page.html"));
    return path;
}

// ---- the page as the format makes it ------------------------------------

int byteOf(char16_t unit)
{
    static const std::array<short, 65536> bytes = [] {
        std::array<short, 65536> b;
        b.fill(-1);
        for (int i = 0; i < 256; ++i) {
            const char c = char(i);
            b[data::latin1::decode(std::string_view(&c, 1))[0].unicode()] = short(i);
        }
        return b;
    }();
    return bytes[unit];
}

// A line of the page: latin1, "&#N;" for what latin1 has no byte for.
std::string encoded(const QString& text)
{
    std::string out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += "&#" + std::to_string(QChar::surrogateToUcs4(unit, text[i + 1].unicode())) + ";";
            ++i;
        } else if (const int b = byteOf(unit); b >= 0) {
            out += char(b);
        } else {
            out += "&#" + std::to_string(unsigned(unit)) + ";";
        }
    }
    return out;
}

QString escapedText(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'"':
            out += QStringLiteral("&quot;");
            break;
        case u'\'':
            out += QStringLiteral("&#39;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string centsText(long long cents)
{
    const unsigned long long whole = cents < 0 ? 0ull - static_cast<unsigned long long>(cents) : cents;
    std::string fraction = std::to_string(whole % 100);
    if (fraction.size() < 2)
        fraction = "0" + fraction;
    return (cents < 0 ? "-" : "") + std::to_string(whole / 100) + "." + fraction;
}

// The callback: attributes on some cells, another text in some. The same
// rule makes the page expected.
struct Callback {
    std::uint8_t every = 0; // 0: no callback
    QString attrs;
    QString replacement;
    bool replaces = false;

    bool touches(int row, int column) const { return every && (row * 7 + column) % every == 0; }
};

std::string hexLiteral(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out = "_latin1 x'";
    for (const unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out + "'";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    const int columnCount = 1 + input.byte() % 4;
    const int rowCount = input.byte() % 4;
    std::vector<Column> columns(static_cast<size_t>(columnCount));
    for (Column& c : columns) {
        const std::uint8_t flags = input.byte();
        c.money = flags & 1;
        c.hidden = flags & 2;
        if (flags & 4)
            c.label = input.text(12);
    }
    std::vector<std::vector<CellValue>> rows(static_cast<size_t>(rowCount));
    for (auto& row : rows) {
        for (const Column& c : columns) {
            CellValue& v = row.emplace_back();
            const std::uint8_t flags = input.byte();
            v.null = flags & 1;
            if (c.money) {
                long long cents = 0;
                for (int i = 0; i < 5; ++i)
                    cents = (cents << 8) | input.byte();
                v.cents = (flags & 2) ? -cents : cents;
            } else {
                v.text = input.bytes(24);
            }
        }
    }
    QStringList header, footer;
    for (int n = input.byte() % 3; n > 0; --n)
        header << input.text(12);
    for (int n = input.byte() % 3; n > 0; --n)
        footer << input.text(12);
    Callback callback;
    callback.every = input.byte() % 4;
    if (callback.every) {
        callback.attrs = input.text(8);
        callback.replaces = input.byte() & 1;
        callback.replacement = input.text(8);
    }

    // The rows, from the server.
    std::string sql;
    for (int r = 0; r < std::max(rowCount, 1); ++r) {
        sql += r ? " UNION ALL SELECT " : "SELECT ";
        for (int c = 0; c < columnCount; ++c) {
            if (c)
                sql += ", ";
            const CellValue* v = rowCount ? &rows[size_t(r)][size_t(c)] : nullptr;
            // A money column is DECIMAL whatever its values, NULL included.
            if (columns[size_t(c)].money)
                sql += v && v->null ? "CAST(NULL AS DECIMAL(30,2))"
                                    : "CAST('" + centsText(v ? v->cents : 0) + "' AS DECIMAL(30,2))";
            else if (v && v->null)
                sql += "NULL";
            else
                sql += hexLiteral(v ? *v->text : std::string());
            if (!r)
                sql += " AS f" + std::to_string(c);
        }
        if (!rowCount)
            sql += " FROM DUAL WHERE FALSE";
    }
    data::Query q1(connection(), QStringLiteral("q1"));
    q1.setSql(QString::fromLatin1(sql));
    q1.open();
    NUBORA_FUZZ_CHECK(q1.recordCount() == rowCount, "the server returns the rows");
    for (int c = 0; c < columnCount; ++c) {
        data::Field& field = q1.fieldByName(QStringLiteral("f%1").arg(c));
        if (!columns[size_t(c)].label.isEmpty())
            field.setDisplayLabel(columns[size_t(c)].label);
        field.setCurrency(columns[size_t(c)].money);
        field.setVisible(!columns[size_t(c)].hidden);
    }

    TKDataSetToHTML kexport;
    kexport.SetDataSet(&q1);
    kexport.SetHeader(header);
    kexport.SetFooter(footer);
    if (callback.every)
        kexport.SetOnFormatCell(
            [&callback](TKDataSetToHTML*, int row, int column, const QString&, QString& attrs, QString& text) {
                if (!callback.touches(row, column))
                    return;
                attrs = callback.attrs;
                if (callback.replaces)
                    text = callback.replacement;
            });
    kexport.ExportToFile(pagePath());
    NUBORA_FUZZ_CHECK(q1.eof(), "the walk ends at the end");

    // The page the format makes.
    std::string page;
    const auto line = [&page](const std::string& bytes) { page += bytes + "\r\n"; };
    const auto cell = [&](int row, int column, const char* open, const QString& text, const char* close) {
        QString attrs, shown = text;
        if (callback.touches(row, column)) {
            attrs = callback.attrs;
            if (callback.replaces)
                shown = callback.replacement;
        }
        line(open + encoded(attrs) + " >" + encoded(shown) + close);
    };
    if (header.isEmpty())
        for (const char* text : {"<html>", "<head> <title> DataSet </title> </head>", "<body>"})
            line(text);
    for (const QString& text : header)
        line(encoded(text));
    line("<table border = \"1\" rows = \"" + std::to_string(rowCount) +
         "\" bordercolor=\"#000000\" cellspacing=\"0\" cellpadding=\"2\">");
    line("<tr>");
    int shownColumn = 1;
    for (int c = 0; c < columnCount; ++c) {
        if (columns[size_t(c)].hidden)
            continue;
        const QString label =
            columns[size_t(c)].label.isEmpty() ? QStringLiteral("f%1").arg(c) : columns[size_t(c)].label;
        cell(1, shownColumn++, "<th ", escapedText(label), " </th>");
    }
    line("</tr>");
    for (int r = 0; r < rowCount; ++r) {
        line("<tr>");
        shownColumn = 1;
        for (int c = 0; c < columnCount; ++c) {
            if (columns[size_t(c)].hidden)
                continue;
            const CellValue& v = rows[size_t(r)][size_t(c)];
            QString text;
            if (columns[size_t(c)].money)
                text = data::moneyText(v.null ? 0.0 : std::stod(centsText(v.cents)));
            else if (!v.null)
                text = escapedText(data::latin1::decode(*v.text));
            if (text.isEmpty())
                text = QStringLiteral("&nbsp");
            cell(r + 2, shownColumn++, "<td nowrap ", text, " </td>");
        }
        line("</tr>");
    }
    line("</table>");
    if (footer.isEmpty())
        for (const char* text : {"</body>", "</html>"})
            line(text);
    for (const QString& text : footer)
        line(encoded(text));

    QFile file(pagePath());
    NUBORA_FUZZ_CHECK(file.open(QIODevice::ReadOnly), "the page is there");
    const QByteArray written = file.readAll();
    const QByteArray expected = QByteArray::fromStdString(page);
    if (written != expected) {
        // The line where they part, both ways.
        qsizetype at = 0;
        while (at < written.size() && at < expected.size() && written[at] == expected[at])
            ++at;
        const qsizetype from = written.lastIndexOf('\n', at - 1) + 1;
        std::fprintf(stderr, "written:  %s\nexpected: %s\n",
                     written.mid(from, at - from + 40).toPercentEncoding(" <>&=\"/").constData(),
                     expected.mid(from, at - from + 40).toPercentEncoding(" <>&=\"/").constData());
    }
    NUBORA_FUZZ_CHECK(written == expected, "the page is the one the format makes");
    return 0;
}
