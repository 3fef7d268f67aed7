// The login log window against the real server, opened from the menu of a
// signed-in main window: the grid and its columns, "Exportar a HTML" (the
// page, a second export, an empty log, a page that cannot be written),
// "Salir", and the exported page as a real browser reads it.
#include "boxprint.h"
#include "data_fixture.h"
#include "datagrid.h"
#include "forms.h"
#include "latin1.h"
#include "menu.h"
#include "messagebox.h"
#include "parts.h"
#include "qtprint.h"
#include "signed_in_main.h"
#include "ulogs.h"
#include "umain.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

using nubora::Tlogs;
using nubora::test::part;
using nubora::widgets::DataGrid;
using Texts = std::vector<std::string>;

namespace {

constexpr const char* kPage = "nubora-registro.html";

// A log row: usuario, fe_login, time_in, fe_exit, time_out, nhost, ip.
using LogRow = std::vector<std::string>;

const std::vector<LogRow> kLog = {
    {"root", "2024-03-01", "08:00:00", "2024-03-01", "17:30:05", "CAJA-1", "10.0.0.1"},
    {"ana", "2024-03-01", "09:15:00", "2024-03-01", "09:15:00", "CAJA-2", "10.0.0.2"},
    {"José", "2024-02-28", "10:00:00", "2024-02-28", "18:30:00", "BODEGA-Ñ", "10.0.0.3"},
};

QString pageText(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = file.readAll();
    return nubora::data::latin1::decode(std::string_view(bytes.constData(), size_t(bytes.size())));
}

// The page the window writes for 'rows'.
QString expectedPage(const std::vector<LogRow>& rows)
{
    QStringList lines = {"", "Generado desde nubora - The Open Source POS System", ""};
    lines << QStringLiteral("<table border = \"1\" rows = \"%1\" bordercolor=\"#000000\" cellspacing=\"0\" "
                            "cellpadding=\"2\">")
                 .arg(rows.size());
    lines << "<tr>";
    for (const char* name : {"usuario", "fe_login", "time_in", "fe_exit", "time_out", "nhost", "ip"})
        lines << QStringLiteral("<th  >%1 </th>").arg(name);
    lines << "</tr>";
    for (const LogRow& row : rows) {
        lines << "<tr>";
        for (const std::string& value : row)
            lines << QStringLiteral("<td nowrap  >%1 </td>").arg(QString::fromStdString(value));
        lines << "</tr>";
    }
    lines << "</table>"
          << ""
          << "nubora - The Open Source POS System"
          << ""
          << "";
    return lines.join("\r\n") + "\r\n";
}

class LogsTest : public ::testing::Test {
protected:
    LogsTest() : sql(nubora::test::TestDatabase::instance().connect("utf8mb4"))
    {
        sql.exec("DELETE FROM log");
        seed(kLog);
        // The page goes to the working directory: one of the test's own.
        previousDirectory = QDir::currentPath();
        QDir::setCurrent(folder.path());
        main.open();
    }

    ~LogsTest() override
    {
        main.end();
        QDir::setCurrent(previousDirectory);
    }

    static void settle() { nubora::test::settle(); }

    void seed(const std::vector<LogRow>& rows)
    {
        for (const LogRow& r : rows) {
            std::string values;
            for (const std::string& v : r)
                values += sql.quote(v) + ", ";
            sql.exec("INSERT INTO log (usuario, fe_login, time_in, fe_exit, time_out, nhost, ip, estado) VALUES (" +
                     values + "'NO')");
        }
    }

    std::vector<Tlogs*> windows() const { return nubora::test::childrenOf<Tlogs>(*main); }

    // "Herramientas" > "Registro de usuarios": the window it opened.
    Tlogs* openLog() { return nubora::test::openFromMenu<Tlogs>(*main, "registrodeusuarios1"); }

    static void exportPage(Tlogs* w)
    {
        QTest::mouseClick(part<QPushButton>(w, "Button2"), Qt::LeftButton);
        settle();
    }

    static Texts column(const DataGrid* grid, int c)
    {
        Texts texts;
        const QAbstractItemModel* model = grid->model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts.push_back(model->index(row, c).data().toString().toStdString());
        return texts;
    }

    QStringList files() const
    {
        return QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    nubora::test::SqlConnection sql; // a second session, for fixtures
    QTemporaryDir folder;
    QString previousDirectory;
    nubora::test::SignedInMain main; // connected and shown, without a login record
    nubora::widgets::BoxRecorder& boxes = main.boxes();
};

TEST_F(LogsTest, TheMenuOpensTheWholeLogInSixColumns)
{
    Tlogs* w = openLog();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Registro de usuarios");
    auto* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isMaximized());

    const DataGrid* grid = part<DataGrid>(w, "DBGrid1");
    const QAbstractItemModel* model = grid->model();
    const Texts titles = {"Usuario", "Fecha de Ingreso", "Hora de entrada", "Fecha de salida", "Hora de salida", "IP"};
    const std::vector<int> widths = {103, 113, 94, 107, 83, 83};
    ASSERT_EQ(model->columnCount(), 6);
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString().toStdString(), titles[size_t(c)]);
        // The designed width, or the title's where that is wider in the font in use.
        EXPECT_EQ(grid->columnWidth(c), std::max(widths[size_t(c)], grid->horizontalHeader()->sectionSizeHint(c)))
            << titles[size_t(c)];
    }
    // Every row, in the server's order; nhost is not shown.
    const int fieldOf[] = {0, 1, 2, 3, 4, 6};
    for (int c = 0; c < 6; ++c) {
        Texts expected;
        for (const LogRow& r : kLog)
            expected.push_back(r[size_t(fieldOf[c])]);
        EXPECT_EQ(column(grid, c), expected) << titles[size_t(c)];
    }

    // The strip: "Salir" at the left, "Exportar a HTML" further right.
    EXPECT_EQ(part<QWidget>(w, "Panel1")->height(), 49);
    const auto* salir = part<QPushButton>(w, "Button1");
    const auto* exportar = part<QPushButton>(w, "Button2");
    EXPECT_EQ(salir->text(), "Salir");
    EXPECT_EQ(exportar->text(), "Exportar a HTML");
    EXPECT_LT(salir->mapTo(w, QPoint()).x(), 20);
    EXPECT_GT(exportar->mapTo(w, QPoint()).x(), w->width() / 2);

    // Each command a window of its own; "Salir" closes one and leaves the other.
    Tlogs* second = openLog();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, w);
    QPointer<Tlogs> first = w;
    auto* q1 = part<nubora::data::Query>(w, "q1");
    QObject::connect(q1, &nubora::data::Dataset::stateChanged, q1,
                     [q1] { EXPECT_FALSE(q1->isActive()) << "Salir closes q1 before the window"; });
    QTest::mouseClick(part<QPushButton>(w, "Button1"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(windows(), std::vector<Tlogs*>{second});
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(LogsTest, ExportWritesTheWholeLogAndASecondExportReplacesIt)
{
    // An older, longer page of that name.
    {
        QFile old(kPage);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100000, 'x'));
    }
    Tlogs* w = openLog();
    ASSERT_NE(w, nullptr);
    exportPage(w);
    EXPECT_EQ(pageText(folder.filePath(kPage)), expectedPage(kLog));
    EXPECT_TRUE(boxes.boxes().empty());
    // The walk leaves the grid on the last row.
    EXPECT_EQ(part<DataGrid>(w, "DBGrid1")->currentIndex().row(), int(kLog.size()) - 1);

    // Sign-ins after the window opened are not in its page.
    seed({{"beto", "2024-03-02", "07:00:00", "2024-03-02", "07:00:00", "CAJA-3", "10.0.0.4"}});
    exportPage(w);
    EXPECT_EQ(pageText(folder.filePath(kPage)), expectedPage(kLog));
    EXPECT_EQ(files(), QStringList{kPage});
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(LogsTest, AnEmptyLogExportsTheHeadingsAlone)
{
    sql.exec("DELETE FROM log");
    Tlogs* w = openLog();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(part<DataGrid>(w, "DBGrid1")->model()->rowCount(), 0);
    exportPage(w);
    EXPECT_EQ(pageText(folder.filePath(kPage)), expectedPage({}));
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(LogsTest, APageThatCannotBeWrittenIsReportedAndNothingIsLeft)
{
    ASSERT_TRUE(QDir(folder.path()).mkdir(kPage)); // a folder holds the name
    Tlogs* w = openLog();
    ASSERT_NE(w, nullptr);
    exportPage(w);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    const QString prefix = QStringLiteral("Cannot create file \"%1\". ").arg(QDir(folder.path()).filePath(kPage));
    EXPECT_TRUE(boxes.boxes()[0].text.startsWith(prefix)) << boxes.boxes()[0].text.toStdString();
    EXPECT_GT(boxes.boxes()[0].text.size(), prefix.size());
    EXPECT_EQ(boxes.boxes()[0].icon, nubora::widgets::BoxIcon::Error);
    EXPECT_EQ(files(), QStringList{kPage});
    EXPECT_TRUE(QFileInfo(folder.filePath(kPage)).isDir());
    // The window goes on.
    EXPECT_TRUE(part<nubora::data::Query>(w, "q1")->isActive());
}

// The page as a browser makes it: its elements, then the table cell by
// cell. The serialised document escapes "&", "<" and ">" in text and
// writes a no-break space as "&nbsp;".
struct Document {
    std::set<std::string> elements;
    std::vector<std::vector<std::string>> rows; // cell texts; headings first
    std::vector<std::string> cellAttributes;    // of every cell
};

std::string unescape(QString text)
{
    text.replace("&lt;", "<").replace("&gt;", ">").replace("&nbsp;", QChar(0xA0)).replace("&quot;", "\"");
    return text.replace("&amp;", "&").toStdString();
}

Document readDocument(const QString& dom)
{
    Document d;
    static const QRegularExpression tag(R"(<([a-zA-Z][a-zA-Z0-9]*))");
    for (const auto& m : tag.globalMatch(dom))
        d.elements.insert(m.captured(1).toLower().toStdString());
    static const QRegularExpression row(R"(<tr>(.*?)</tr>)", QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression cell(R"(<t([hd])([^>]*)>([^<]*)</t\1>)");
    for (const auto& r : row.globalMatch(dom)) {
        std::vector<std::string> cells;
        for (const auto& c : cell.globalMatch(r.captured(1))) {
            cells.push_back(unescape(c.captured(3)));
            d.cellAttributes.push_back(c.captured(1).toStdString() + c.captured(2).toStdString());
        }
        d.rows.push_back(cells);
    }
    return d;
}

// The document Chromium makes of 'file' (headless, a profile of its own).
QString browse(const QString& file)
{
    const QString chromium = QStandardPaths::findExecutable("chromium");
    if (chromium.isEmpty()) {
        ADD_FAILURE() << "chromium is not installed: tools/setup installs it";
        return {};
    }
    QTemporaryDir profile;
    QProcess browser;
    browser.start(chromium, {"--headless", "--no-sandbox", "--disable-gpu", "--user-data-dir=" + profile.path(),
                             "--dump-dom", QUrl::fromLocalFile(file).toString()});
    EXPECT_TRUE(browser.waitForFinished(60000)) << browser.errorString().toStdString();
    EXPECT_EQ(browser.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(browser.exitCode(), 0) << browser.readAllStandardError().toStdString();
    return QString::fromUtf8(browser.readAllStandardOutput());
}

TEST_F(LogsTest, ABrowserShowsEveryRowWithItsAccentsAndNoMarkupFromTheLog)
{
    const std::vector<LogRow> hostile = {
        {"<script>alert(1)</script>", "2024-03-03", "11:00:00", "2024-03-03", "11:05:00",
         "<img src=x onerror=alert(1)>", "a&b"},
        {"\"q\" 'x' ¿ñ?", "2024-03-04", "12:00:00", "2024-03-04", "12:00:00", "", "</td></tr>"},
        {"Ángel Núñez", "2024-03-05", "13:00:00", "2024-03-05", "13:00:00", "&nbsp;&amp;", "10.0.0.5"},
    };
    seed(hostile);
    std::vector<LogRow> all = kLog;
    all.insert(all.end(), hostile.begin(), hostile.end());

    Tlogs* w = openLog();
    ASSERT_NE(w, nullptr);
    exportPage(w);
    ASSERT_TRUE(boxes.boxes().empty());
    const QString dom = browse(folder.filePath(kPage));
    ASSERT_FALSE(dom.isEmpty());
    const Document d = readDocument(dom);

    // Only the page's own elements: nothing the values hold became one.
    EXPECT_EQ(d.elements, (std::set<std::string>{"html", "head", "body", "table", "tbody", "tr", "th", "td"}));
    EXPECT_TRUE(dom.contains("Generado desde nubora - The Open Source POS System"));
    ASSERT_EQ(d.rows.size(), all.size() + 1);
    EXPECT_EQ(d.rows[0], (Texts{"usuario ", "fe_login ", "time_in ", "fe_exit ", "time_out ", "nhost ", "ip "}));
    for (size_t r = 0; r < all.size(); ++r) {
        Texts expected;
        for (const std::string& value : all[r])
            expected.push_back((value.empty() ? std::string("\u00a0") : value) + " ");
        EXPECT_EQ(d.rows[r + 1], expected) << "row " << r + 1;
    }
    // No attribute came from a value either.
    for (const std::string& attributes : d.cellAttributes)
        EXPECT_TRUE(attributes == "h" || attributes == "d nowrap=\"\"") << attributes;
}

} // namespace
