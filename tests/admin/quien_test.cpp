// The connected-users window and its reason dialogs against the real
// server: the lists and their looks, "Actualizar Lista", blocking (the
// administrators refused, the dialog, the row written, failures), lifting a
// block, and a dialog's life bound to its window's. It runs on nubora's
// tables and again on a shop's key-less users and reboot
// (quien_test_keyless).
#include "boxprint.h"
#include "data_fixture.h"
#include "datagrid.h"
#include "messagebox.h"
#include "messages.h"
#include "parts.h"
#include "qtprint.h"
#include "ucomentarios.h"
#include "uquien.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using nubora::Tcomentarios;
using nubora::Tquien;
using nubora::test::part;
using nubora::widgets::BoxIcon;
using nubora::widgets::DataGrid;
using Texts = std::vector<std::string>;

namespace {

// Four users, in this order: an administrator, a user of a group named
// "admin" in lower case, a salesman and a user without a group. ana is
// signed in at two workstations; beto's session has ended.
constexpr const char* kSeedSql[] = {
    "INSERT INTO users (usuario, password, grupo) VALUES "
    "('root', 'x', 'Admin'), ('ana', 'x', 'admin'), ('beto', 'x', 'Vendedor'), ('carla', 'x', NULL)",
    "INSERT INTO log (usuario, fe_login, time_in, fe_exit, time_out, nhost, ip, estado) VALUES "
    "('root', '2024-03-01', '08:00:00', '2024-03-01', '08:00:00', 'CAJA-1', '10.0.0.1', 'SI'),"
    "('ana', '2024-03-01', '09:15:00', '2024-03-01', '09:15:00', 'CAJA-2', '10.0.0.2', 'SI'),"
    "('beto', '2024-02-28', '10:00:00', '2024-02-28', '18:30:00', 'CAJA-3', '10.0.0.3', 'NO'),"
    "('ana', '2024-03-01', '09:40:30', '2024-03-01', '09:40:30', 'BODEGA', '10.0.0.9', 'SI')",
};

struct QuienParts {
    QPushButton* Button1; // "Bloquear usuario"
    QPushButton* Button2; // "Desbloquear Usuario"
    QPushButton* Button3; // "Actualizar Lista"
    DataGrid* DBGrid1;    // connected
    DataGrid* DBGrid2;    // users
    DataGrid* DBGrid3;    // blocked
};

QuienParts parts(const Tquien* w)
{
    return {part<QPushButton>(w, "Button1"), part<QPushButton>(w, "Button2"), part<QPushButton>(w, "Button3"),
            part<DataGrid>(w, "DBGrid1"),    part<DataGrid>(w, "DBGrid2"),    part<DataGrid>(w, "DBGrid3")};
}

class QuienTest : public ::testing::Test {
protected:
    QuienTest() : sql(nubora::test::TestDatabase::instance().connect("utf8mb4"))
    {
        // A test that hid reboot gives it back to the next one.
        sql.exec("RENAME TABLE IF EXISTS reboot_hidden TO reboot");
        for (const char* table : {"users", "log", "reboot"})
            sql.exec(std::string("DELETE FROM ") + table);
        if (nubora::test::shapeHasUserKeys()) {
            // A test of a database from before user names were unique drops
            // the index; a shop's key-less users never had one.
            sql.exec("ALTER TABLE users ADD UNIQUE KEY IF NOT EXISTS users_usuario (usuario)");
            sql.exec("ALTER TABLE reboot AUTO_INCREMENT = 1");
        }
        for (const char* statement : kSeedSql)
            sql.exec(statement);
        nubora::test::configure(db1, nubora::test::TestDatabase::instance().name());
        db1.open();
        main.setCentralWidget(area);
        main.resize(1000, 600);
        activate(main);
    }

    ~QuienTest() override { settle(); }

    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Shows 'w' and makes it the active window: only then do focus and
    // shortcuts work on the offscreen platform.
    static void activate(QWidget& w)
    {
        w.show();
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    }

    Tquien* openWindow()
    {
        Tquien* w = Tquien::open(db1, *area);
        settle();
        return w;
    }

    // The texts of one column of a grid, row by row.
    static Texts column(const DataGrid* grid, int c = 0)
    {
        Texts texts;
        const QAbstractItemModel* model = grid->model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts.push_back(model->index(row, c).data().toString().toStdString());
        return texts;
    }

    // Clicks the user's row in the users list.
    static void select(const Tquien* w, const char* user)
    {
        DataGrid* grid = parts(w).DBGrid2;
        const Texts users = column(grid);
        const auto found = std::find(users.begin(), users.end(), user);
        ASSERT_NE(found, users.end()) << user;
        const QModelIndex index = grid->model()->index(int(found - users.begin()), 0);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
        ASSERT_EQ(grid->currentIndex().row(), index.row());
    }

    // The reason dialogs shown.
    static std::vector<Tcomentarios*> dialogs()
    {
        std::vector<Tcomentarios*> found;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<Tcomentarios*>(w); dialog && dialog->isVisible())
                found.push_back(dialog);
        return found;
    }

    // The one reason dialog that 'press' opens; nullptr when it opens none.
    static Tcomentarios* opened(const std::function<void()>& press)
    {
        const std::vector<Tcomentarios*> before = dialogs();
        press();
        Tcomentarios* fresh = nullptr;
        for (Tcomentarios* dialog : dialogs())
            if (std::find(before.begin(), before.end(), dialog) == before.end()) {
                EXPECT_EQ(fresh, nullptr) << "one press opened two dialogs";
                fresh = dialog;
            }
        return fresh;
    }

    // "Bloquear usuario" for the user selected: the dialog it opened.
    static Tcomentarios* block(const Tquien* w)
    {
        return opened([w] { QTest::mouseClick(parts(w).Button1, Qt::LeftButton); });
    }

    // Writes 'reason' in the dialog and presses "Aceptar".
    static void accept(Tcomentarios* dialog, const QString& reason)
    {
        ASSERT_NE(dialog, nullptr);
        part<QPlainTextEdit>(dialog, "Memo1")->setPlainText(reason);
        QTest::mouseClick(part<QPushButton>(dialog, "Button1"), Qt::LeftButton);
        settle();
    }

    static void unblock(const Tquien* w) { QTest::mouseClick(parts(w).Button2, Qt::LeftButton); }

    // Whether reboot has a key of its own, `folio` (nubora's), or none (a
    // shop's key-less reboot, its rows in the order they were written).
    bool rebootHasFolio()
    {
        return sql.scalar("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                          "AND TABLE_NAME = 'reboot' AND COLUMN_NAME = 'folio'") == "1";
    }

    // Rows of reboot in this order, folio aside: id, usuario, comentario.
    void writeReboot(const std::vector<std::vector<const char*>>& rows)
    {
        for (const auto& r : rows)
            sql.exec(std::string("INSERT INTO reboot (id, usuario, comentario) VALUES (") + sql.quote(r[0]) + ", " +
                     sql.quote(r[1]) + ", " + sql.quote(r[2]) + ")");
    }

    // The reboot rows as stored, in their order: id|usuario|comentario|rb.
    Texts reboot()
    {
        Texts rows;
        const std::string statement = "SELECT CONCAT_WS('|', IFNULL(id, 'NULL'), IFNULL(usuario, 'NULL'), "
                                      "IFNULL(comentario, 'NULL'), IFNULL(rb, 'NULL')) FROM reboot" +
                                      std::string(rebootHasFolio() ? " ORDER BY folio" : "");
        for (const auto& row : sql.rows(statement))
            rows.push_back(row[0].value_or("NULL"));
        return rows;
    }

    nubora::test::SqlConnection sql; // a second session, for fixtures and checks
    nubora::widgets::BoxRecorder boxes;
    nubora::data::Connection db1; // before the windows, which use it
    QMainWindow main;
    QMdiArea* area = new QMdiArea;
};

TEST_F(QuienTest, TheWindowListsWhoIsSignedInEveryUserAndTheBlocked)
{
    sql.exec("INSERT INTO reboot (id, usuario, comentario) VALUES ('3', 'beto', 'x'), ('1', 'carla', NULL)");
    Tquien* w = openWindow();
    ASSERT_NE(w, nullptr);
    auto* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(w->windowTitle(), "quien");
    EXPECT_TRUE(frame->isMaximized());

    // Signed in: only the open sessions, a user once per workstation, in
    // the columns' own order.
    const QAbstractItemModel* connected = parts(w).DBGrid1->model();
    const Texts titles = {"Usuario", "Nombre de la Maquina", "Dirección IP", "Fecha de Ingreso", "Hora de Ingreso"};
    const std::vector<int> widths = {60, 117, 89, 98, 94};
    ASSERT_EQ(connected->columnCount(), 5);
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(connected->headerData(c, Qt::Horizontal).toString().toStdString(), titles[size_t(c)]);
        // The designed width, or the title's where that is wider in the font in use.
        EXPECT_EQ(parts(w).DBGrid1->columnWidth(c),
                  std::max(widths[size_t(c)], parts(w).DBGrid1->horizontalHeader()->sectionSizeHint(c)))
            << titles[size_t(c)];
    }
    EXPECT_EQ(column(parts(w).DBGrid1), (Texts{"root", "ana", "ana"}));
    EXPECT_EQ(column(parts(w).DBGrid1, 1), (Texts{"CAJA-1", "CAJA-2", "BODEGA"}));
    EXPECT_EQ(column(parts(w).DBGrid1, 2), (Texts{"10.0.0.1", "10.0.0.2", "10.0.0.9"}));
    EXPECT_EQ(column(parts(w).DBGrid1, 4)[2], "09:40:30");

    // Every user, by name only; the blocked ones, every field of the list.
    const DataGrid* users = parts(w).DBGrid2;
    ASSERT_EQ(users->model()->columnCount(), 1);
    EXPECT_EQ(users->model()->headerData(0, Qt::Horizontal).toString(), "usuario");
    EXPECT_EQ(users->columnWidth(0), users->horizontalHeader()->defaultSectionSize());
    EXPECT_EQ(column(users), (Texts{"root", "ana", "beto", "carla"}));
    const DataGrid* blocked = parts(w).DBGrid3;
    ASSERT_EQ(blocked->model()->columnCount(), 1);
    EXPECT_EQ(blocked->model()->headerData(0, Qt::Horizontal).toString(), "usuario");
    EXPECT_EQ(column(blocked), (Texts{"beto", "carla"}));
    EXPECT_FALSE(blocked->isEnabled());
    EXPECT_TRUE(boxes.boxes().empty());

    // Each open is a window of its own.
    Tquien* second = openWindow();
    EXPECT_NE(second, w);
    EXPECT_EQ(area->subWindowList().size(), 2);
}

TEST_F(QuienTest, Looks)
{
    Tquien* w = openWindow();
    ASSERT_NE(w, nullptr);
    const QuienParts p = parts(w);
    const auto place = [w](const QWidget* part) { return QRect(part->mapTo(w, QPoint()), part->size()); };

    // The strips, the buttons and the two narrow lists keep their sizes.
    const struct {
        const char* name;
        int width;  // 0: not fixed
        int height; // 0: not fixed
    } sizes[] = {{"Panel1", 0, 33},    {"Panel2", 137, 0},  {"Button1", 121, 33},
                 {"Button2", 121, 33}, {"DBGrid2", 144, 0}, {"DBGrid3", 144, 0}};
    for (const auto& s : sizes) {
        const QWidget* part = nubora::test::part<QWidget>(w, s.name);
        if (s.width) {
            EXPECT_EQ(part->width(), s.width) << s.name;
        }
        if (s.height) {
            EXPECT_EQ(part->height(), s.height) << s.name;
        }
    }
    EXPECT_EQ(part<QFrame>(w, "Panel1")->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(part<QFrame>(w, "Panel2")->frameShape(), QFrame::NoFrame);

    // Left to right: the buttons' strip, users, blocked, connected to the end.
    EXPECT_EQ(place(p.DBGrid2).left(), 137);
    EXPECT_EQ(place(p.DBGrid3).left(), place(p.DBGrid2).right() + 1);
    EXPECT_EQ(place(p.DBGrid1).left(), place(p.DBGrid3).right() + 1);
    EXPECT_EQ(place(p.DBGrid1).right(), w->width() - 1);
    EXPECT_LT(place(p.Button1).bottom(), place(p.Button2).top());
    EXPECT_EQ(p.Button1->text(), "Bloquear usuario");
    EXPECT_EQ(p.Button2->text(), "Desbloquear Usuario");

    // Each list's title above it, "Actualizar Lista" at the end of the top strip.
    const struct {
        const char* label;
        const char* text;
        const DataGrid* list;
    } titles[] = {{"Label1", "Lista de Usuarios", p.DBGrid2},
                  {"Label2", "Lista de usuarios Bloqueados", p.DBGrid3},
                  {"Label3", "Lista de usuarios conectados", p.DBGrid1}};
    for (const auto& t : titles) {
        const QLabel* label = part<QLabel>(w, t.label);
        EXPECT_EQ(label->text(), t.text);
        EXPECT_EQ(place(label).left(), place(t.list).left()) << t.label;
        EXPECT_LE(place(label).bottom(), place(t.list).top()) << t.label;
    }
    EXPECT_EQ(p.Button3->text(), "Actualizar Lista");
    EXPECT_GT(place(p.Button3).left(), place(part<QLabel>(w, "Label3")).right());
    EXPECT_GE(place(p.Button3).right(), w->width() - 8);
}

TEST_F(QuienTest, ActualizarListaReadsTheConnectedUsersAgainAndNothingElse)
{
    Tquien* w = openWindow();
    ASSERT_NE(w, nullptr);
    sql.exec("INSERT INTO log (usuario, fe_login, time_in, fe_exit, time_out, nhost, ip, estado) VALUES "
             "('beto', '2024-03-01', '11:00:00', '2024-03-01', '11:00:00', 'CAJA-3', '10.0.0.3', 'SI')");
    sql.exec("INSERT INTO users (usuario, password, grupo) VALUES ('dora', 'x', 'Vendedor')");
    sql.exec("INSERT INTO reboot (id, usuario) VALUES ('3', 'ana')");
    QTest::mouseClick(parts(w).Button3, Qt::LeftButton);
    EXPECT_EQ(column(parts(w).DBGrid1), (Texts{"root", "ana", "ana", "beto"}));
    EXPECT_EQ(column(parts(w).DBGrid2), (Texts{"root", "ana", "beto", "carla"}));
    EXPECT_EQ(column(parts(w).DBGrid3), Texts{});
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(QuienTest, AnAdministratorIsNeverBlocked)
{
    Tquien* w = openWindow();
    ASSERT_NE(w, nullptr);
    select(w, "root");
    EXPECT_EQ(block(w), nullptr);
    const nubora::widgets::Box refused{"Los Administradores del Sistema no pueden ser Bloqueados!", "Mensaje de nubora",
                                       BoxIcon::Information};
    EXPECT_EQ(boxes.boxes(), std::vector<nubora::widgets::Box>{refused});
    EXPECT_EQ(reboot(), Texts{});
}

// A block signs out every client whose user typed the name blocked, in
// whatever letter case: a name that is an administrator's, by what users
// holds when the block is asked for, is never blocked.
struct AdministratorNamed {
    const char* name;
    std::vector<const char*> before; // statements before the window opens
    std::vector<const char*> after;  // and after
    const char* user;                // selected and blocked
};

void PrintTo(const AdministratorNamed& c, std::ostream* os) { *os << c.name; }

class BlockingAnAdministrator : public QuienTest, public ::testing::WithParamInterface<AdministratorNamed> {};

TEST_P(BlockingAnAdministrator, IsRefusedAndWritesNothing)
{
    const AdministratorNamed& c = GetParam();
    for (const char* statement : c.before)
        sql.exec(statement);
    Tquien* w = openWindow();
    ASSERT_NE(w, nullptr);
    for (const char* statement : c.after)
        sql.exec(statement);
    select(w, c.user);
    EXPECT_EQ(block(w), nullptr);
    const nubora::widgets::Box refused{"Los Administradores del Sistema no pueden ser Bloqueados!", "Mensaje de nubora",
                                       BoxIcon::Information};
    EXPECT_EQ(boxes.boxes(), std::vector<nubora::widgets::Box>{refused});
    EXPECT_EQ(reboot(), Texts{});
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockingAnAdministrator,
                         ::testing::Values(
                             // Root, a salesman beside the administrator root, signed in as ROOT.
                             AdministratorNamed{
                                 "ANameInOtherCaseFromBeforeNamesWereUnique",
                                 {"ALTER TABLE users DROP INDEX IF EXISTS users_usuario",
                                  "INSERT INTO users (usuario, password, grupo) VALUES ('Root', 'x', 'Vendedor')",
                                  "INSERT INTO log (usuario, fe_login, time_in, fe_exit, time_out, nhost, ip, estado) "
                                  "VALUES ('ROOT', '2024-03-01', '10:00:00', '2024-03-01', '10:00:00', 'CAJA-4', "
                                  "'10.0.0.4', 'SI')"},
                                 {},
                                 "Root"},
                             AdministratorNamed{"MadeAnAdministratorSinceTheListWasRead",
                                                {},
                                                {"UPDATE users SET grupo = 'Admin' WHERE usuario = 'beto'"},
                                                "beto"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A dialog opened for a salesman made an administrator meanwhile: "Aceptar"
// says so, writes nothing and closes.
TEST_F(QuienTest, AceptarForAUserMadeAnAdministratorMeanwhileWritesNothing)
{
    Tquien* w = openWindow();
    ASSERT_NE(w, nullptr);
    select(w, "beto");
    Tcomentarios* dialog = block(w);
    ASSERT_NE(dialog, nullptr);
    sql.exec("UPDATE users SET grupo = 'Admin' WHERE usuario = 'beto'");
    accept(dialog, "Motivo");
    const nubora::widgets::Box refused{"Los Administradores del Sistema no pueden ser Bloqueados!", "Mensaje de nubora",
                                       BoxIcon::Information};
    EXPECT_EQ(boxes.boxes(), std::vector<nubora::widgets::Box>{refused});
    EXPECT_EQ(reboot(), Texts{});
    EXPECT_TRUE(dialogs().empty());
    EXPECT_EQ(column(parts(w).DBGrid3), Texts{});
}

TEST_F(QuienTest, TheReasonDialogIsASmallWindowOfItsOwn)
{
    Tquien* w = openWindow();
    ASSERT_NE(w, nullptr);
    select(w, "beto");
    Tcomentarios* dialog = block(w);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "comentarios");
    EXPECT_TRUE(dialog->isWindow());
    EXPECT_EQ(dialog->parentWidget(), nullptr);
    EXPECT_EQ(dialog->windowModality(), Qt::NonModal);
    // Wider than first drawn (169 px), so that a window manager's title bar
    // shows "comentarios" whole beside its buttons.
    EXPECT_EQ(dialog->size(), QSize(230, 213));
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_FALSE(dialog->windowFlags() &
                 (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint | Qt::WindowSystemMenuHint));
    const QPoint screenCentre = QGuiApplication::primaryScreen()->geometry().center();
    EXPECT_LE((dialog->geometry().center() - screenCentre).manhattanLength(), 2);

    const auto* memo = part<QPlainTextEdit>(dialog, "Memo1");
    EXPECT_EQ(memo->size(), QSize(214, 161));
    EXPECT_EQ(memo->toPlainText(), "");
    EXPECT_EQ(part<QPushButton>(dialog, "Button1")->text(), "Aceptar");
    EXPECT_EQ(part<QPushButton>(dialog, "Button2")->text(), "Cancelar");

    // The window stays usable while the dialog is open.
    QTest::mouseClick(parts(w).Button3, Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());
}

// A reason as typed, line by line, and as stored.
struct Reason {
    const char* user;
    std::vector<const char*> lines;
    const char* stored;
};

std::ostream& operator<<(std::ostream& os, const Reason& r) { return os << r.user; }

TEST_F(QuienTest, AceptarWritesTheBlockWithTheReasonAndListsTheUserBlocked)
{
    const Reason reasons[] = {
        {"ana", {"Dejo la caja", "abierta"}, "Dejo la caja\r\nabierta"}, // group "admin" is not "Admin"
        {"beto", {"uno", "", "tres"}, "uno\r\n\r\ntres"},
        {"carla", {}, ""},
    };
    Tquien* w = openWindow();
    ASSERT_NE(w, nullptr);
    Texts blocked;
    for (const Reason& r : reasons) {
        select(w, r.user);
        QPointer<Tcomentarios> dialog = block(w);
        ASSERT_NE(dialog, nullptr) << r;
        QPlainTextEdit* memo = part<QPlainTextEdit>(dialog, "Memo1");
        activate(*dialog);
        memo->setFocus();
        for (size_t i = 0; i < r.lines.size(); ++i) {
            if (i)
                QTest::keyClick(memo, Qt::Key_Return);
            QTest::keyClicks(memo, r.lines[i]);
        }
        QTest::mouseClick(part<QPushButton>(dialog, "Button1"), Qt::LeftButton);
        settle();
        EXPECT_TRUE(dialog.isNull()) << r;
        EXPECT_EQ(reboot().back(), std::string("3|") + r.user + "|" + r.stored + "|NULL") << r;
        blocked.push_back(r.user);
        EXPECT_EQ(column(parts(w).DBGrid3), blocked) << r;
    }
    EXPECT_EQ(reboot().size(), 3u);
    EXPECT_TRUE(boxes.boxes().empty());
}

// A reason as a hostile administrator writes it: SQL metacharacters,
// control characters, accents and many lines are stored as written (lines
// ended by CR LF); a NUL, a character latin1 lacks, or a reason longer than
// the column holds is refused by a box, and the dialog stays with its text
// for another try, nothing written.
TEST_F(QuienTest, HostileReasonsAreStoredAsWrittenOrRefusedWithTheDialogKept)
{
    struct Case {
        const char* name;
        QString text;
        std::string stored; // empty: refused
        QString refusal;    // how the box starts
    };
    const QString many = QString(2000, u'x') + u'\n';
    const Case cases[] = {
        {"metacharacters and control characters",
         QStringLiteral("O'B\\'; TRUNCATE TABLE reboot; -- \"`\t\x1b ¿Qué? ñ\nsegunda"),
         "O'B\\'; TRUNCATE TABLE reboot; -- \"`\t\x1b ¿Qué? ñ\r\nsegunda",
         {}},
        {"many lines", many.repeated(30), QString(many.repeated(30)).replace("\n", "\r\n").toStdString(), {}},
        {"a NUL",
         QStringLiteral("motivo") + QChar(u'\0'),
         {},
         QStringLiteral("El campo 'comentario' no admite el carácter nulo (U+0000)")},
        {"a character latin1 lacks",
         QStringLiteral("Причина"),
         {},
         QStringLiteral("El campo 'comentario' no admite el carácter 'П' (U+041F)")},
        {"longer than the column",
         QString(70000, u'x'),
         {},
         QStringLiteral("q2: Data too long for column 'comentario'")},
    };
    Tquien* w = openWindow();
    ASSERT_NE(w, nullptr);
    select(w, "beto");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = reboot().size();
        QPointer<Tcomentarios> dialog = block(w);
        ASSERT_NE(dialog, nullptr);
        part<QPlainTextEdit>(dialog, "Memo1")->setPlainText(c.text);
        boxes.clear();
        QTest::mouseClick(part<QPushButton>(dialog, "Button1"), Qt::LeftButton);
        settle();
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(dialog.isNull());
            EXPECT_EQ(boxes.boxes(), std::vector<nubora::widgets::Box>{});
            ASSERT_EQ(reboot().size(), before + 1);
            EXPECT_TRUE(reboot().back() == "3|beto|" + c.stored + "|NULL") << reboot().back().substr(0, 80);
            continue;
        }
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_TRUE(boxes.boxes()[0].text.startsWith(c.refusal)) << boxes.boxes()[0].text.toStdString();
        ASSERT_FALSE(dialog.isNull());
        EXPECT_TRUE(part<QPlainTextEdit>(dialog, "Memo1")->toPlainText() == c.text);
        EXPECT_EQ(reboot().size(), before);
        QTest::mouseClick(part<QPushButton>(dialog, "Button2"), Qt::LeftButton);
        settle();
    }
}

TEST_F(QuienTest, EachBlockHasADialogOfItsOwnForTheUserSelectedThen)
{
    Tquien* w = openWindow();
    ASSERT_NE(w, nullptr);
    select(w, "ana");
    Tcomentarios* forAna = block(w);
    select(w, "beto");
    // Esc in the window is "Bloquear usuario".
    activate(main);
    parts(w).DBGrid2->setFocus();
    Tcomentarios* forBeto = opened([&] { QTest::keyClick(parts(w).DBGrid2, Qt::Key_Escape); });
    Tcomentarios* forBetoAgain = block(w);
    ASSERT_NE(forAna, nullptr);
    ASSERT_NE(forBeto, nullptr);
    ASSERT_NE(forBetoAgain, nullptr);
    EXPECT_EQ(dialogs().size(), 3u);

    // The dialog opened for ana blocks ana, whoever is selected now.
    accept(forAna, "a");
    accept(forBetoAgain, "c");
    accept(forBeto, "b");
    EXPECT_EQ(reboot(), (Texts{"3|ana|a|NULL", "3|beto|c|NULL", "3|beto|b|NULL"}));
    EXPECT_EQ(column(parts(w).DBGrid3), (Texts{"ana", "beto", "beto"}));
    EXPECT_TRUE(dialogs().empty());
    EXPECT_TRUE(boxes.boxes().empty());
}

// Every way a reason dialog ends but "Aceptar": the dialog goes at once,
// and nothing is written.
TEST_F(QuienTest, ADialogEndedOtherwiseThanByAceptarWritesNothing)
{
    const auto frameOf = [](Tquien* w) { return qobject_cast<QMdiSubWindow*>(w->parentWidget()); };
    const struct {
        const char* how;
        std::function<void(Tquien*, Tcomentarios*)> end;
    } ends[] = {
        {"Cancelar",
         [](Tquien*, Tcomentarios* d) { QTest::mouseClick(part<QPushButton>(d, "Button2"), Qt::LeftButton); }},
        {"closed by the window system", [](Tquien*, Tcomentarios* d) { d->close(); }},
        {"its window closed", [&](Tquien* w, Tcomentarios*) { frameOf(w)->close(); }},
        {"its window destroyed", [&](Tquien* w, Tcomentarios*) { delete frameOf(w); }},
    };
    for (const auto& end : ends) {
        Tquien* w = openWindow();
        ASSERT_NE(w, nullptr);
        select(w, "beto");
        QPointer<Tcomentarios> dialog = block(w);
        ASSERT_NE(dialog, nullptr) << end.how;
        part<QPlainTextEdit>(dialog, "Memo1")->setPlainText("no va");
        end.end(w, dialog);
        EXPECT_FALSE(dialog && dialog->isVisible()) << end.how;
        settle();
        EXPECT_TRUE(dialog.isNull()) << end.how;
        EXPECT_EQ(reboot(), Texts{}) << end.how;
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(QuienTest, AFailedWriteKeepsTheDialogOpenAndATryAgainWritesOneRow)
{
    Tquien* w = openWindow();
    ASSERT_NE(w, nullptr);
    select(w, "ana");
    accept(block(w), "primero"); // reboot's rows are open for writing
    select(w, "beto");
    QPointer<Tcomentarios> dialog = block(w);
    ASSERT_NE(dialog, nullptr);
    auto* q2 = part<nubora::data::Table>(w, "q2");

    // The table gone: the server refuses the row.
    sql.exec("RENAME TABLE reboot TO reboot_hidden");
    accept(dialog, "Cerró tarde");
    const std::string missing =
        "q2: Table '" + nubora::test::TestDatabase::instance().name() + ".reboot' doesn't exist";
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text.toStdString(), missing);
    EXPECT_EQ(boxes.boxes()[0].icon, BoxIcon::Error);
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(q2->state(), nubora::data::Dataset::State::Browse);
    sql.exec("RENAME TABLE reboot_hidden TO reboot");

    // A reason the database cannot hold: refused before anything is sent,
    // with id and user already given.
    boxes.clear();
    accept(dialog, QString::fromUtf8("Pagó con ✓"));
    const QString refused = nubora::data::messages::notLatin1Field("comentario", U'✓');
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, refused);
    ASSERT_FALSE(dialog.isNull());
    EXPECT_EQ(q2->state(), nubora::data::Dataset::State::Browse);
    EXPECT_EQ(column(parts(w).DBGrid3), Texts{"ana"});

    boxes.clear();
    accept(dialog, "Cerró tarde");
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(reboot(), (Texts{"3|ana|primero|NULL", "3|beto|Cerró tarde|NULL"}));
    EXPECT_EQ(column(parts(w).DBGrid3), (Texts{"ana", "beto"}));
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(QuienTest, DesbloquearDeletesTheFirstRowOfTheUserWhateverItsId)
{
    // BETO is not beto; beto's first row is no block (id "1").
    writeReboot({{"3", "BETO", "a"}, {"1", "beto", "b"}, {"3", "beto", "c"}, {"3", "ana", "d"}});
    Tquien* w = openWindow();
    ASSERT_NE(w, nullptr);
    select(w, "beto");
    unblock(w);
    EXPECT_EQ(reboot(), (Texts{"3|BETO|a|NULL", "3|beto|c|NULL", "3|ana|d|NULL"}));
    EXPECT_EQ(column(parts(w).DBGrid3), (Texts{"BETO", "beto", "ana"}));
    unblock(w);
    EXPECT_EQ(reboot(), (Texts{"3|BETO|a|NULL", "3|ana|d|NULL"}));
    EXPECT_EQ(column(parts(w).DBGrid3), (Texts{"BETO", "ana"}));
    EXPECT_TRUE(boxes.boxes().empty());

    // Nothing left for beto: the error box, and the list is not read again.
    sql.exec("INSERT INTO reboot (id, usuario) VALUES ('3', 'carla')");
    unblock(w);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "tb1: Cannot perform this operation on an empty dataset");
    EXPECT_EQ(boxes.boxes()[0].icon, BoxIcon::Error);
    EXPECT_EQ(column(parts(w).DBGrid3), (Texts{"BETO", "ana"}));
    EXPECT_EQ(reboot().size(), 3u);
}

// tb1 is read again at each unblock: a block written after the window's
// first unblock, by its own reason dialog or by another workstation, is
// lifted in the same window.
TEST_F(QuienTest, ABlockWrittenAfterTheWindowsFirstUnblockIsLiftedThere)
{
    writeReboot({{"3", "beto", "x"}});
    Tquien* w = openWindow();
    ASSERT_NE(w, nullptr);
    select(w, "beto");
    unblock(w);
    select(w, "ana");
    accept(block(w), "otra vez");
    writeReboot({{"3", "carla", "desde otra caja"}});
    EXPECT_EQ(column(parts(w).DBGrid3), Texts{"ana"});

    unblock(w);
    EXPECT_EQ(reboot(), Texts{"3|carla|desde otra caja|NULL"});
    EXPECT_EQ(column(parts(w).DBGrid3), Texts{"carla"});
    select(w, "carla");
    unblock(w);
    EXPECT_EQ(reboot(), Texts{});
    EXPECT_EQ(column(parts(w).DBGrid3), Texts{});
    EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text.toStdString();
}

// A user blocked twice has two rows; one unblock lifts the first. A reboot
// without a key finds a row by its values (all but the reason), so there
// every row equal to it goes with it: here both.
TEST_F(QuienTest, OneUnblockOfAUserBlockedTwice)
{
    Tquien* w = openWindow();
    ASSERT_NE(w, nullptr);
    select(w, "beto");
    accept(block(w), "x");
    accept(block(w), "x");
    EXPECT_EQ(column(parts(w).DBGrid3), (Texts{"beto", "beto"}));
    unblock(w);
    const Texts left = rebootHasFolio() ? Texts{"3|beto|x|NULL"} : Texts{};
    EXPECT_EQ(reboot(), left);
    EXPECT_EQ(column(parts(w).DBGrid3).size(), left.size());
    EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text.toStdString();
}

} // namespace
