// The login dialog against the real server: which names and passwords sign
// in, what a refusal does (the wait, the box, the focus), the hash that
// replaces a password kept as typed, and the login record with the main
// window's caption.
#include "boxprint.h"
#include "data_fixture.h"
#include "messagebox.h"
#include "parts.h"
#include "passwords.h"
#include "signedin.h"
#include "signin.h"
#include "ulogin.h"
#include "umain.h"
#include "window_reference.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

using nubora::Tlogin;
using nubora::Tmain;
using nubora::test::part;
using nubora::widgets::Box;
using nubora::widgets::BoxIcon;
using nubora::widgets::BoxRecorder;

namespace {

// The dialog's parts, found by their names.
struct LoginParts {
    // The struct only borrows these pointers: the widgets belong to the dialog, so a LoginParts
    // must not be kept past its dialog.
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QPushButton* Button1;
    QPushButton* Button2;
};

// Looks the widgets up anew on each call, so it serves the fixture's dialog as well as a second
// one built inside a test.
LoginParts parts(const Tlogin& dialog)
{
    return {part<QLineEdit>(&dialog, "Edit1"), part<QLineEdit>(&dialog, "Edit2"), part<QPushButton>(&dialog, "Button1"),
            part<QPushButton>(&dialog, "Button2")};
}

// Gives the dialog an answer that does not depend on the machine running the test; a test that
// needs the real lookup, or a failing one, sets its own afterwards.
nubora::signin::Workstation fixedWorkstation() { return {"caja-norte", "10.1.2.3"}; }

// One text serves an unknown name and a wrong password alike, so the box does not tell which it
// was; the tests tell the two apart by the focus.
const Box kRefusal{"Nombre de usuario o contraseña no válidos, favor de verificar", "Aviso", BoxIcon::Warning};
const QString kCaptionStart = QStringLiteral("nubora - Open Source Version - Conectado como ");

// Builds for each test fresh accounts, an empty log, a main window with an open connection and a
// dialog wired to it. Tests act through the dialog and check the outcome through sql, a connection
// of their own.
class LoginTest : public ::testing::Test {
protected:
    LoginTest() : sql(nubora::test::TestDatabase::instance().connect("utf8mb4"))
    {
        sql.exec("DROP TABLE IF EXISTS log_aside");
        sql.exec("DELETE FROM log");
        // The accounts must go before the unique key is added: a test that stopped early can leave
        // both Ana and ANA behind, and the key would then be refused.
        sql.exec("DELETE FROM users");
        // A test of a database from before user names were unique drops
        // the index; a shop's key-less users never had it.
        if (nubora::test::shapeHasUserKeys())
            sql.exec("ALTER TABLE users ADD UNIQUE KEY IF NOT EXISTS users_usuario (usuario)");
        // Two accounts keep the password as typed and one holds a hash, so both ways of checking
        // are met. Ana is stored in mixed case for the sign-ins that type the name differently.
        sql.exec("INSERT INTO users (usuario, password, nombre, grupo) VALUES "
                 "('caja1', 'Caja2026', 'Caja uno', 'Vendedor'), ('Ana', 'uno', 'Ana primera', 'Vendedor'), "
                 "('admin', " +
                 sql.quote(nubora::data::hashPassword("Admin2026").toStdString()) + ", 'Administración', 'Admin')");
        // The main window gets its own connection to the same database. It is opened here because
        // the dialog is handed this connection and the tests expect it ready at the first attempt.
        nubora::test::configure(main.connection(), nubora::test::TestDatabase::instance().name());
        main.connection().open();
        main.setWindowTitle("main");
        dialog.setWindowTitle("127.0.0.1"); // the host the server window chose
        dialog.setWorkstationLookup(fixedWorkstation);
        // Without this connection the main window would keep the caption "main" even after a
        // successful sign-in.
        wired(dialog, main);
    }

    // Types the credentials and presses "Aceptar"; the milliseconds it took.
    qint64 attempt(const QString& user, const QString& password)
    {
        // The click returns only once the dialog's handler has run, so the measured time includes
        // the wait of a refusal, and boxes, focus and result can be read straight afterwards.
        parts(dialog).Edit1->setText(user);
        parts(dialog).Edit2->setText(password);
        QElapsedTimer clock;
        clock.start();
        parts(dialog).Button1->click();
        return clock.elapsed();
    }

    std::string storedPassword(const std::string& user)
    {
        // BINARY compares the name by its exact bytes, so Ana and ANA can be read separately when
        // both exist. Where there is no value the text "NULL" comes back, which equals none of the
        // expected passwords.
        return sql.scalar("SELECT password FROM users WHERE BINARY usuario = " + sql.quote(user)).value_or("NULL");
    }

    long logRows() { return std::stol(sql.scalar("SELECT COUNT(*) FROM log").value()); }

    nubora::test::SqlConnection sql;
    // The dialog wired to the main window as the program wires it.
    static void wired(Tlogin& dialog, Tmain& main)
    {
        QObject::connect(&dialog, &Tlogin::mainCaption, &main, &QWidget::setWindowTitle);
    }

    // Must be declared before dialog, whose initializer takes the connection and login record from
    // it. Members are destroyed in reverse, so the dialog also goes first.
    Tmain main;
    Tlogin dialog{main.connection(), main.loginRecord()};
    // Collects boxes over the whole test, so a test that makes several attempts and counts boxes
    // after each has to clear it in between.
    BoxRecorder boxes;
};

// One row of the credentials table. The outcome also fixes where the focus must end: WrongName in
// Edit1, WrongPassword in Edit2.
struct Attempt {
    const char* name;
    const char* user;
    const char* password;
    enum { SignsIn, WrongName, WrongPassword } outcome;
};

// GoogleTest finds this by the argument's namespace and prints the case's name; otherwise it would
// dump the bytes of the struct.
void PrintTo(const Attempt& a, std::ostream* os) { *os << a.name; }

class LoginAttempt : public LoginTest, public ::testing::WithParamInterface<Attempt> {};

TEST_P(LoginAttempt, SignsInOrRefusesWithTheBoxAndTheFocus)
{
    const Attempt& a = GetParam();
    const qint64 took = attempt(a.user, a.password);
    if (a.outcome == Attempt::SignsIn) {
        // The streamed text is evaluated only when the check fails, so front() is never called on
        // an empty list.
        EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text.toStdString();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // The caption carries the name as typed, not as stored: signing in as "ana" to the account
        // Ana shows "ana".
        EXPECT_EQ(main.windowTitle(), kCaptionStart + a.user + " en 127.0.0.1");
        EXPECT_EQ(logRows(), 1);
        return;
    }
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{kRefusal});
    // Only a lower bound is checked, since a slow server may add to the wait but nothing may
    // shorten it.
    EXPECT_GE(took, Tlogin::kRefusalDelayMs);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // focusWidget() gives the child that last received the focus inside the dialog, so this works
    // without the dialog being shown or active.
    EXPECT_EQ(dialog.focusWidget(), a.outcome == Attempt::WrongName ? parts(dialog).Edit1 : parts(dialog).Edit2);
    // Nothing typed is lost, nothing is written.
    EXPECT_EQ(parts(dialog).Edit1->text(), a.user);
    EXPECT_EQ(parts(dialog).Edit2->text(), a.password);
    EXPECT_EQ(main.windowTitle(), "main");
    EXPECT_EQ(logRows(), 0);
}

// Names match whatever their case, passwords only exactly. The prefix cases, such as "Caja202" for
// "Caja2026", catch a comparison that stops at the shorter text. The last argument makes the test
// names, which must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Credentials, LoginAttempt,
                         ::testing::Values(Attempt{"KeptAsTyped", "caja1", "Caja2026", Attempt::SignsIn},
                                           Attempt{"NameInOtherCase", "CAJA1", "Caja2026", Attempt::SignsIn},
                                           Attempt{"Hashed", "admin", "Admin2026", Attempt::SignsIn},
                                           Attempt{"StoredInMixedCase", "ana", "uno", Attempt::SignsIn},
                                           Attempt{"PasswordInOtherCase", "caja1", "caja2026", Attempt::WrongPassword},
                                           Attempt{"PasswordPrefix", "caja1", "Caja202", Attempt::WrongPassword},
                                           Attempt{"HashedWrong", "admin", "admin2026", Attempt::WrongPassword},
                                           Attempt{"NamePrefix", "caja", "Caja2026", Attempt::WrongName},
                                           Attempt{"UnknownName", "nadie", "Caja2026", Attempt::WrongName}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoginTest, TheLoginRecordNamesTheUserAsTypedThisWorkstationAndOneMoment)
{
    dialog.setWorkstationLookup(nubora::signin::lookupWorkstation);
    // The log keeps whole seconds: a sign-in at 10:00:00.7 is stored as 10:00:00, before the
    // moment it began. The second taken off here keeps such a row inside the range.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    attempt("CAJA1", "Caja2026");
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    ASSERT_EQ(dialog.result(), QDialog::Accepted);

    // The server itself compares login with exit date and time, and answers "1" where they are
    // equal: a new record starts with both moments the same.
    const auto rows = sql.rows("SELECT usuario, CONCAT(fe_login, ' ', time_in), fe_login = fe_exit, "
                               "time_in = time_out, nhost, ip, estado FROM log");
    ASSERT_EQ(rows.size(), 1u);
    const auto& row = rows[0];
    EXPECT_EQ(row[0], "CAJA1");
    const QDateTime at = QDateTime::fromString(QString::fromStdString(*row[1]), "yyyy-MM-dd HH:mm:ss");
    EXPECT_TRUE(at >= before && at <= after) << *row[1];
    EXPECT_EQ(row[2], "1");
    EXPECT_EQ(row[3], "1");
    // The buffer starts zeroed and its last byte is never offered to the call, so the name ends in
    // a zero even if it is cut short.
    char host[256] = {};
#ifdef _WIN32
    DWORD length = sizeof host - 1;
    GetComputerNameExA(ComputerNameDnsHostname, host, &length);
#else
    gethostname(host, sizeof host - 1);
#endif
    EXPECT_EQ(row[4], std::string(host));
    EXPECT_EQ(QString::fromStdString(*row[5]), nubora::signin::lookupWorkstation().ipv4);
    // Checks the shape on its own, because the comparison above would also hold if the lookup and
    // the record were both empty.
    EXPECT_TRUE(QString::fromStdString(*row[5]).contains(
        QRegularExpression(QStringLiteral("^\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"))));
    EXPECT_EQ(row[6], "SI");

    // tlog stays on the new row, its values as stored (and its id where
    // log has one), and the group query follows it to the account (stored
    // as caja1).
    const nubora::data::Table& tlog = main.loginRecord();
    const auto text = [&](const char* field) { return tlog.fieldByName(field).asString().toStdString(); };
    // Both sides are joined into one string of the same order. The ISO forms of date and time,
    // with a space between, match what CONCAT built in row[1].
    EXPECT_EQ(text("usuario") + " " + tlog.fieldByName("fe_login").asDate().toString(Qt::ISODate).toStdString() + " " +
                  tlog.fieldByName("time_in").asTime().toString(Qt::ISODate).toStdString() + " " + text("nhost") + " " +
                  text("ip") + " " + text("estado"),
              *row[0] + " " + *row[1] + " " + *row[4] + " " + *row[5] + " " + *row[6]);
    if (nubora::test::shapeHasUserKeys()) {
        EXPECT_EQ(text("id"), sql.scalar("SELECT id FROM log"));
    }
    EXPECT_EQ(main.loginRecord().state(), nubora::data::Dataset::State::Browse);
    part<nubora::data::Query>(&main, "qgroup")->open();
    EXPECT_EQ(part<nubora::data::Query>(&main, "qgroup")->recordCount(),
              0); // the link compares exactly: CAJA1 is not caja1
    EXPECT_EQ(main.windowTitle(), kCaptionStart + "CAJA1 en 127.0.0.1");
}

TEST_F(LoginTest, APasswordKeptAsTypedIsReplacedByItsHashAtItsFirstSignIn)
{
    // It has the same password as caja1 on purpose: a replacement that picked its row by password
    // instead of by account would change this one too.
    sql.exec("INSERT INTO users (usuario, password) VALUES ('caja2', 'Caja2026')"); // another account
    attempt("caja1", "Caja2026");
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const QString hash = QString::fromStdString(storedPassword("caja1"));
    EXPECT_TRUE(nubora::data::isPasswordHash(hash)) << hash.toStdString();
    EXPECT_EQ(nubora::data::checkPassword(hash, "Caja2026"), nubora::data::PasswordCheck::Matches);
    EXPECT_EQ(storedPassword("caja2"), "Caja2026"); // only the account that signed in
    EXPECT_EQ(storedPassword("Ana"), "uno");

    // The hash signs in from then on; the old text compared as text does not.
    Tlogin again{main.connection(), main.loginRecord()};
    // The second dialog shares the main window's connection and login record but none of the first
    // dialog's settings, so caption wiring, lookup and title are set again.
    wired(again, main);
    again.setWorkstationLookup(fixedWorkstation);
    again.setWindowTitle("127.0.0.1");
    parts(again).Edit1->setText("caja1");
    parts(again).Edit2->setText("Caja2026");
    parts(again).Button1->click();
    EXPECT_EQ(again.result(), QDialog::Accepted);
    EXPECT_TRUE(boxes.boxes().empty());
}

// A database from before user names were unique, holding Ana twice: the
// name signs in to neither account. The password of either is told why;
// any other is refused as a wrong password. Nothing is written.
TEST_F(LoginTest, ANameHeldByTwoAccountsSignsInToNeither)
{
    // IF EXISTS covers the database shape that never had the key. Dropping it is what allows ANA
    // beside Ana; the fixture puts it back for the next test.
    sql.exec("ALTER TABLE users DROP INDEX IF EXISTS users_usuario");
    sql.exec("INSERT INTO users (usuario, password, nombre, grupo) VALUES ('ANA', 'dos', 'Ana segunda', 'Admin')");
    const Box twice{"Este nombre de usuario pertenece a más de una cuenta; pida al Administrador del Sistema que "
                    "lo corrija.",
                    "Aviso", BoxIcon::Warning};
    // "uno" is the password of Ana and "dos" that of ANA, so both earn the explanation, with the
    // focus on the name; "tres" fits neither and is refused like any wrong password.
    const struct {
        const char* user;
        const char* password;
        const Box& box;
        QLineEdit* focus;
    } cases[] = {{"ana", "uno", twice, parts(dialog).Edit1},
                 {"ANA", "dos", twice, parts(dialog).Edit1},
                 {"Ana", "tres", kRefusal, parts(dialog).Edit2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password);
        boxes.clear();
        EXPECT_GE(attempt(c.user, c.password), Tlogin::kRefusalDelayMs);
        EXPECT_EQ(boxes.boxes(), std::vector<Box>{c.box});
        EXPECT_EQ(dialog.focusWidget(), c.focus);
        EXPECT_NE(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(logRows(), 0);
    EXPECT_EQ(main.windowTitle(), "main");
    EXPECT_EQ(storedPassword("Ana"), "uno"); // kept as typed: no sign-in replaced it
    EXPECT_EQ(storedPassword("ANA"), "dos");

    // Once one of them is renamed, each signs in with its own.
    sql.exec("UPDATE users SET usuario = 'ana2' WHERE BINARY usuario = 'ANA'");
    // With ANA now called ana2, the typed "ANA" can only mean Ana, whose password is "uno".
    attempt("ANA", "uno");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(LoginTest, EveryAttemptReadsTheAccountsAfresh)
{
    // This first attempt makes the dialog read the accounts while "nueva" is missing; if that
    // result were reused, the second attempt would be refused as well.
    attempt("nueva", "clave");
    ASSERT_EQ(boxes.boxes(), std::vector<Box>{kRefusal});
    sql.exec("INSERT INTO users (usuario, password) VALUES ('nueva', 'clave')");
    attempt("nueva", "clave");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(LoginTest, EnterMovesFromTheNameToThePasswordAndThereSignsIn)
{
    parts(dialog).Edit1->setText("caja1");
    parts(dialog).Edit2->setText("Caja2026");
    parts(dialog).Edit1->setFocus();
    QTest::keyClick(parts(dialog).Edit1, Qt::Key_Return);
    EXPECT_EQ(dialog.focusWidget(), parts(dialog).Edit2);
    EXPECT_EQ(logRows(), 0); // not an attempt, not the default button
    // Key_Enter is the keypad's key and Key_Return the main one, so between them the two presses
    // cover both.
    QTest::keyClick(parts(dialog).Edit2, Qt::Key_Enter);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(logRows(), 1);
}

TEST_F(LoginTest, WithoutTheWorkstationsNameOrAddressNoRecordIsWritten)
{
    // The credentials are right, so the failure comes from the lookup alone. Its message must
    // reach the user unchanged, and neither the log nor the caption may show a sign-in.
    dialog.setWorkstationLookup([]() -> nubora::signin::Workstation {
        throw nubora::Error("No se pudo obtener la dirección IPv4 del equipo «caja-norte»: Name or service not known");
    });
    attempt("caja1", "Caja2026");
    EXPECT_EQ(boxes.boxes(), (std::vector<Box>{{"No se pudo obtener la dirección IPv4 del equipo «caja-norte»: Name or "
                                                "service not known",
                                                "nubora", BoxIcon::Error}}));
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(logRows(), 0);
    EXPECT_EQ(main.windowTitle(), "main");
}

TEST_F(LoginTest, ARecordThatCannotBeWrittenLeavesTheDialogOpenAndTheNextAttemptClean)
{
    sql.exec("RENAME TABLE log TO log_aside");
    attempt("caja1", "Caja2026");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].icon, BoxIcon::Error);
    // Only the prefix naming the dataset is compared, as the rest is left to whatever the server
    // reports.
    EXPECT_TRUE(boxes.boxes()[0].text.startsWith("tlog: ")) << boxes.boxes()[0].text.toStdString();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(main.windowTitle(), "main");

    // A refused insert: the row stays out and tlog is not left inserting.
    sql.exec("RENAME TABLE log_aside TO log");
    sql.exec("ALTER TABLE log ADD COLUMN obligatoria INT NOT NULL");
    boxes.clear();
    // The columns of log have just been changed through the other connection, so tlog is closed to
    // make the attempt begin with it shut.
    main.loginRecord().close();
    attempt("caja1", "Caja2026");
    // Dropped before the checks, because a failed ASSERT leaves the test at once and the fixture
    // only empties log: the column would stay and spoil later tests.
    sql.exec("ALTER TABLE log DROP COLUMN obligatoria");
    ASSERT_EQ(boxes.boxes().size(), 1u) << "the server took a row without a value for a NOT NULL column";
    EXPECT_NE(main.loginRecord().state(), nubora::data::Dataset::State::Insert);
    EXPECT_EQ(logRows(), 0);

    boxes.clear();
    main.loginRecord().close();
    attempt("caja1", "Caja2026");
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(logRows(), 1);
}

TEST_F(LoginTest, AMissingAccountsTableIsReportedAndTheDialogStays)
{
    sql.exec("RENAME TABLE users TO users_aside");
    attempt("caja1", "Caja2026");
    // Renamed back before the first ASSERT, so that a failure here does not leave the following
    // tests without the accounts table.
    sql.exec("RENAME TABLE users_aside TO users");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_TRUE(boxes.boxes()[0].text.startsWith("QUsuarios: ")) << boxes.boxes()[0].text.toStdString();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

// The server refused the profile's account (db1 stays closed after the
// server selection): on a database of the default mode nobody signs in, not
// a user with the right password, nor the name and password of a server
// account that is also a user's. The box says why; nothing is written.
TEST_F(LoginTest, WithoutTheProfilesAccountNobodySignsInToTheDefaultMode)
{
    const auto server = nubora::test::ServerAccess::fromEnvironment();
    // The server's own account becomes a user with the same name and password, so a refusal cannot
    // be put down to wrong credentials.
    sql.exec("INSERT INTO users (usuario, password, grupo) VALUES (" + sql.quote(server.user) + ", " +
             sql.quote(server.password) + ", 'Admin')");
    main.connection().close();
    nubora::test::SignedIn refused; // the server selection, ended as after a refused profile
    // Points nubora::servidor at the refused selection while this scope lasts. It is declared
    // after refused, so the reference is gone before the object it points to.
    nubora::test::WindowReference<QDialog> servidor{nubora::servidor, &refused};
    dialog.show();
    // Runs the event loop briefly, so that whatever showing the dialog sets off has happened
    // before the check that it stayed open.
    QTest::qWait(50);
    ASSERT_TRUE(dialog.isVisible());
    const Box told{"Nombre de usuario o contraseña no válidos, favor de verificar.\rEl servidor rechazó la cuenta "
                   "del perfil de este equipo: sin ella solo se entra con la cuenta propia de un usuario de «cuentas "
                   "del servidor».",
                   "Aviso", BoxIcon::Warning};
    // The texts are wrapped in std::string because the pairs in a braced list must share one type.
    for (const auto& [user, password] :
         {std::pair{std::string("Ana"), std::string("uno")}, std::pair{server.user, server.password}}) {
        SCOPED_TRACE(user);
        boxes.clear();
        EXPECT_GE(attempt(QString::fromStdString(user), QString::fromStdString(password)), Tlogin::kRefusalDelayMs);
        EXPECT_EQ(boxes.boxes(), std::vector<Box>{told});
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        // Neither attempt may open the main connection, not even the one that types the server's
        // own account.
        EXPECT_FALSE(main.connection().isConnected());
    }
    EXPECT_EQ(logRows(), 0);
    EXPECT_EQ(main.windowTitle(), "main");
    dialog.hide();
}

TEST_F(LoginTest, Looks)
{
    EXPECT_EQ(dialog.size(), QSize(236, 144));
    // Equal minimum and maximum sizes mean the user cannot resize the dialog.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(parts(dialog).Edit2->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(parts(dialog).Edit1->text().isEmpty());
    EXPECT_EQ(dialog.focusWidget(), parts(dialog).Edit1);
    EXPECT_EQ(parts(dialog).Button1->text(), "Aceptar");
    EXPECT_EQ(parts(dialog).Button2->text(), "Cancelar");
    std::vector<QWidget*> order;
    // Follows the focus chain from Edit1 and keeps the widgets Tab stops at. The chain is a ring:
    // with fewer than four such widgets Edit1 would come round again, and the comparison would
    // fail instead of the loop running on.
    for (QWidget* w = parts(dialog).Edit1; order.size() < 4; w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus)
            order.push_back(w);
    EXPECT_EQ(order, (std::vector<QWidget*>{parts(dialog).Edit1, parts(dialog).Edit2, parts(dialog).Button1,
                                            parts(dialog).Button2}));
}

} // namespace
