// Every group's windows in a database in "cuentas del servidor" mode, where
// the server judges every right: each test signs in through the login
// dialog (typed name and password, "Aceptar") with the user's own server
// account, and works the windows of that user's menus as a user would. The
// server selection is skipped: db1 is connected with the profile account,
// as the selection leaves it.
//
// The shop is the demo business in a database of the test's own, with a
// profile account of its own (the least privileges of data/schema.sql),
// turned to the mode by tools/accounts as the server's administrator
// (NUBORA_TEST_ADMIN_CNF, from tools/lib/testserver.sh), with the demo
// passwords. Each test gets it fresh and turns it off again (tools/accounts
// disable), also when it fails. Roles and accounts belong to the whole
// server: CTest runs one such test at a time (RESOURCE_LOCK server_accounts).
//
// Triggers of the test's own on `log` record the server account of every
// write of a login record, so that the tests see whose session wrote it.
#include "catalog_fixture.h"
#include "profiles.h"
#include "ucbanco.h"
#include "ucclientes.h"
#include "ucomentarios.h"
#include "ueproducto.h"
#include "ulogin.h"
#include "uncliente.h"
#include "unproveedor.h"
#include "uquien.h"
#include "uservidor.h"
#include "uusuarios.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <random>
#include <stdexcept>
#include <thread>
#include <utility>

namespace nubora::test {
namespace {

using data::Dataset;
using widgets::Box;
using widgets::BoxIcon;
using widgets::DataEdit;
using widgets::DataGrid;
using Texts = std::vector<std::string>;

const Box kRefusal{"Nombre de usuario o contraseña no válidos, favor de verificar", "Aviso", BoxIcon::Warning};
const QString kCaptionStart = QStringLiteral("nubora - Open Source Version - Conectado como ");
const char* const kHost = "127.0.0.1"; // the host the server selection names

// The server's administrator's client option file.
std::string administratorOptions()
{
    const char* path = std::getenv("NUBORA_TEST_ADMIN_CNF");
    if (!path || !*path)
        throw std::runtime_error("NUBORA_TEST_ADMIN_CNF is not set: run the tests with tools/test");
    return path;
}

std::string randomPassword()
{
    std::random_device random;
    const char letters[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    std::string password;
    for (int i = 0; i < 24; ++i)
        password += letters[random() % (sizeof letters - 1)];
    return password;
}

// The shop: its database, its profile account, the mode on. tearDown()
// removes whatever setUp() made, also of a setUp() that failed halfway;
// setUp() first removes what a run that never reached its tearDown() left.
class Shop {
public:
    static constexpr const char* kDatabase = "nbt_cuentas_gui";
    static constexpr const char* kProfile = "nbt_perfil_gui";

    Shop() : admin_(administratorOptions()), server_(admin_, {}) {}

    void setUp()
    {
        leftovers();
        server_.exec(std::string("CREATE DATABASE ") + kDatabase + " CHARACTER SET latin1");
        SqlConnection(admin_, {kDatabase, "latin1", true}).execScript(readSourceFile("data/schema.sql"));
        SqlConnection(admin_, {kDatabase, "utf8mb4", true}).execScript(readSourceFile("data/demo.sql"));

        const ServerAccess server = ServerAccess::fromEnvironment();
        profile_ = {server.host, server.port, kProfile, randomPassword()};
        const std::string account = std::string("'") + kProfile + "'@'127.0.0.1'";
        const std::string db = kDatabase;
        server_.exec("CREATE USER " + account + " IDENTIFIED BY '" + profile_.password + "'");
        for (const std::string& grant :
             {"SELECT ON " + db + ".*", "INSERT, UPDATE, DELETE ON " + db + ".users",
              "INSERT, UPDATE ON " + db + ".log", "INSERT, DELETE, DROP ON " + db + ".reboot",
              "INSERT, UPDATE ON " + db + ".clientes", "INSERT, UPDATE ON " + db + ".proveedores",
              "INSERT, UPDATE ON " + db + ".bancos", "INSERT, UPDATE ON " + db + ".productos"})
            server_.exec("GRANT " + grant + " TO " + account);

        sql = std::make_unique<SqlConnection>(admin_, SqlConnection::Options{kDatabase, "utf8mb4"});
        sql->exec("CREATE TABLE escrituras (n INT AUTO_INCREMENT PRIMARY KEY, log_id INT, cuenta VARCHAR(80), "
                  "usuario VARCHAR(30), estado VARCHAR(2))");
        for (const char* event : {"INSERT", "UPDATE"})
            sql->exec(std::string("CREATE TRIGGER escritura_") + event + " AFTER " + event +
                      " ON log FOR EACH ROW INSERT INTO escrituras (log_id, cuenta, usuario, estado) VALUES "
                      "(NEW.id, SUBSTRING_INDEX(USER(), '@', 1), NEW.usuario, NEW.estado)");

        accounts({"enable", "--demo-passwords"});
    }

    // The mode off, the database and the profile account gone; then no
    // account of a user of the shop is left on the server.
    void tearDown()
    {
        sql.reset();
        if (databaseHasUsers()) {
            ensureProfile();
            accounts({"disable"});
        }
        server_.exec(std::string("DROP DATABASE IF EXISTS ") + kDatabase);
        server_.exec(std::string("DROP USER IF EXISTS '") + kProfile + "'@'127.0.0.1'");
        const Value left = server_.scalar("SELECT GROUP_CONCAT(User) FROM mysql.global_priv WHERE Host = '%' AND "
                                          "User IN ('admin', 'caja1', 'contador', 'dora')");
        EXPECT_EQ(left, std::nullopt) << "accounts left on the server: " << left.value_or("");
    }

    // The profile account, as the server selection would connect db1.
    const ServerAccess& profile() const { return profile_; }

    // The server's sessions of account 'user'.
    long sessionsOf(const std::string& user)
    {
        return std::stol(
            server_.scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER = " + server_.quote(user))
                .value());
    }

    // The account of server session 'id', as the server lists it.
    std::string accountOfSession(const std::string& id)
    {
        return server_.scalar("SELECT IFNULL(MAX(USER), '(none)') FROM information_schema.PROCESSLIST WHERE ID = " + id)
            .value();
    }

    void kill(const std::string& session) { server_.exec("KILL CONNECTION " + session); }

    // Every server session of account 'user' ended, as the administrator
    // ends them (one that ended meanwhile is no failure).
    void endSessionsOf(const std::string& user)
    {
        for (const Row& row :
             server_.rows("SELECT ID FROM information_schema.PROCESSLIST WHERE USER = " + server_.quote(user))) {
            try {
                kill(row.at(0).value());
            } catch (const std::runtime_error&) {
            }
        }
    }

    long logRows() { return std::stol(sql->scalar("SELECT COUNT(*) FROM log").value()); }

    // The writes of login record 'id', in order: account|usuario|estado.
    Texts writesOf(const std::string& id)
    {
        Texts writes;
        for (const Row& row : sql->rows("SELECT CONCAT_WS('|', cuenta, usuario, estado) FROM escrituras WHERE "
                                        "log_id = " +
                                        id + " ORDER BY n"))
            writes.push_back(row.at(0).value_or("NULL"));
        return writes;
    }

    // Another session of the administrator's, in the shop's database.
    std::unique_ptr<SqlConnection> administrator()
    {
        return std::make_unique<SqlConnection>(admin_, SqlConnection::Options{kDatabase, "utf8mb4"});
    }

    std::unique_ptr<SqlConnection> sql; // the administrator's, in the shop's database

private:
    // What a run that ended before its tearDown left.
    void leftovers()
    {
        if (databaseHasUsers()) {
            ensureProfile();
            accounts({"disable"});
        }
        server_.exec(std::string("DROP DATABASE IF EXISTS ") + kDatabase);
        server_.exec(std::string("DROP USER IF EXISTS '") + kProfile + "'@'127.0.0.1'");
    }

    bool databaseHasUsers()
    {
        return server_.scalar(std::string("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '") +
                              kDatabase + "' AND TABLE_NAME = 'users'") == "1";
    }

    void ensureProfile()
    {
        server_.exec(std::string("CREATE USER IF NOT EXISTS '") + kProfile + "'@'127.0.0.1' IDENTIFIED BY '" +
                     randomPassword() + "'");
    }

    // tools/accounts COMMAND for the shop, as its administrator.
    static void accounts(QStringList arguments)
    {
        const QString command = arguments.takeFirst();
        QProcess tool;
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.setWorkingDirectory(QStringLiteral(NUBORA_SOURCE_DIR));
        tool.start(QStringLiteral(NUBORA_SOURCE_DIR "/tools/accounts"),
                   QStringList{command, QStringLiteral("--database"), QString::fromLatin1(kDatabase),
                               QStringLiteral("--profile"),
                               QString::fromLatin1(kProfile) + QStringLiteral("@127.0.0.1")} +
                       arguments +
                       QStringList{QStringLiteral("--"), QStringLiteral("--defaults-extra-file=") +
                                                             QString::fromStdString(administratorOptions())});
        const bool finished = tool.waitForFinished(180'000);
        const std::string said = tool.readAll().toStdString();
        if (!finished) {
            tool.kill();
            tool.waitForFinished();
        }
        if (!finished || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
            throw std::runtime_error("tools/accounts " + command.toStdString() + " failed" +
                                     (finished ? "" : " (no end within 180 s)") + ":\n" + said);
    }

    std::string admin_;    // the administrator's option file
    SqlConnection server_; // the administrator's, no database selected
    ServerAccess profile_;
};

struct Credentials {
    QString user;
    QString password;
};

// One attempt at the login dialog, as the user saw it.
struct Attempt {
    bool accepted = false;
    std::vector<Box> boxes;
    std::string focus; // the dialog's focus after it
    long records = 0;  // rows of log after it
};

// One workstation's nubora: its main window and its login dialog, wired as
// the program wires them, db1 connected with the profile account.
class Workstation {
public:
    Workstation(Shop& shop, widgets::BoxRecorder& boxes, const char* name, const char* address)
        : shop_(shop), boxes_(boxes), main({shop.profile(), Shop::kDatabase}, &boxes)
    {
        main.create();
        dialog = std::make_unique<Tlogin>(main->connection(), main->loginRecord());
        QObject::connect(dialog.get(), &Tlogin::mainCaption, main.get(), &QWidget::setWindowTitle);
        QObject::connect(dialog.get(), &Tlogin::loginRecordOpened, main.get(), &Tmain::loginRecordOpened);
        dialog->setWindowTitle(QString::fromLatin1(kHost));
        dialog->setWorkstationLookup([name, address] {
            return signin::Workstation{QString::fromLatin1(name), QString::fromLatin1(address)};
        });
    }

    ~Workstation() { end(); }

    // Shows the main window, whose first show runs the login dialog, and
    // types each of 'attempts' into it in turn, pressing "Aceptar", until
    // the dialog takes one. Then waits for the first activation's checks.
    // The server selection passes at once, unless 'servidor' is given: the
    // real window, in which the first profile is picked and "Entrar" pressed.
    std::vector<Attempt> signIn(const std::vector<Credentials>& attempts, Tservidor* servidor = nullptr)
    {
        main.useLoginDialog(dialog.get());
        main.useServerWindow(servidor ? static_cast<QDialog*>(servidor) : &servidor_);
        std::vector<Attempt> outcomes;
        bool typing = false, entered = false;
        QTimer hands;
        hands.setInterval(20);
        QObject::connect(&hands, &QTimer::timeout, [&] {
            if (servidor && QApplication::activeModalWidget() == servidor && !typing) {
                // "Entrar" once; a window still there after it ends the run.
                if (std::exchange(entered, true)) {
                    servidor->reject();
                    return;
                }
                typing = true;
                auto* profiles = part<QComboBox>(servidor, "ComboBox1");
                profiles->setCurrentIndex(0);
                emit profiles->activated(0);
                QTest::mouseClick(part<QPushButton>(servidor, "Button2"), Qt::LeftButton);
                typing = false;
                return;
            }
            if (typing || QApplication::activeModalWidget() != dialog.get())
                return;
            if (outcomes.size() == attempts.size()) {
                dialog->reject();
                return;
            }
            typing = true;
            const Credentials& c = attempts[outcomes.size()];
            for (const auto& [edit, text] : {std::pair{"Edit1", c.user}, std::pair{"Edit2", c.password}}) {
                auto* box = part<QLineEdit>(dialog.get(), edit);
                box->setFocus();
                box->selectAll();
                QTest::keyClicks(box, text);
            }
            const size_t before = boxes_.boxes().size();
            QTest::mouseClick(part<QPushButton>(dialog.get(), "Button1"), Qt::LeftButton);
            Attempt& a = outcomes.emplace_back();
            a.accepted = dialog->result() == QDialog::Accepted;
            a.boxes.assign(boxes_.boxes().begin() + long(before), boxes_.boxes().end());
            a.focus = dialog->focusWidget() ? dialog->focusWidget()->objectName().toStdString() : "(none)";
            a.records = shop_.logRows();
            typing = false;
        });
        hands.start();
        main->showMaximized(); // returns when the login dialog has ended
        hands.stop();
        if (!outcomes.empty() && outcomes.back().accepted) {
            main->activateWindow();
            // Supervised (Timer1 runs from the first activation on), or ended by it.
            EXPECT_TRUE(QTest::qWaitFor([this] { return timer1()->isActive() || !main->isVisible(); }, 5000));
            settle();
        }
        return outcomes;
    }

    // One attempt that must sign in.
    void signIn(const QString& user, const QString& password)
    {
        const auto outcomes = signIn({{user, password}});
        ASSERT_EQ(outcomes.size(), 1u);
        ASSERT_TRUE(outcomes[0].accepted) << testing::PrintToString(outcomes[0].boxes);
    }

    // The run ends: the windows go, as when the program ends.
    void end()
    {
        main.useLoginDialog(nullptr);
        dialog.reset();
        main.end();
    }

    QTimer* timer1() const { return part<QTimer>(main.get(), "Timer1"); }

    // The id of this run's login record.
    std::string recordId() const { return main->loginRecord().fieldByName("id").asString().toStdString(); }

    // This run's login record as its tlog holds it: id|usuario|...|estado.
    std::string heldRecord() const
    {
        const data::Table& tlog = main->loginRecord();
        QStringList values;
        for (const char* column :
             {"id", "usuario", "fe_login", "time_in", "fe_exit", "time_out", "nhost", "ip", "estado"})
            values << tlog.fieldByName(QString::fromLatin1(column)).asString();
        return values.join(QLatin1Char('|')).toStdString();
    }

    // The server's id of db1's session, and whom the server says it runs as.
    std::pair<std::string, std::string> session()
    {
        auto* qx = part<data::Query>(main.get(), "qx");
        qx->setSql(QStringLiteral("select connection_id() as c, current_user() as u"));
        qx->open();
        std::pair<std::string, std::string> s{qx->fieldByName("c").asString().toStdString(),
                                              qx->fieldByName("u").asString().toStdString()};
        qx->close();
        return s;
    }

    // The role db1's session runs with, as the server says.
    std::string currentRole()
    {
        auto* qx = part<data::Query>(main.get(), "qx");
        qx->setSql(QStringLiteral("select ifnull(current_role(), '(none)') as r"));
        qx->open();
        std::string role = qx->fieldByName("r").asString().toStdString();
        qx->close();
        return role;
    }

    // The entries that a group decides on, as the user sees them.
    std::string groupMenus() const
    {
        std::string shown;
        for (const char* name : {"Ventas1", "Facturacin1", "Pedidos1", "Clientes1", "Inventarios1", "Proveedores1",
                                 "Bancos1", "Herramientas1"})
            if (part<QMenu>(main.get(), name)->menuAction()->isVisible())
                shown += std::string(shown.empty() ? "" : " ") + name;
        return shown;
    }

    // The working window that the menu command 'action' opened.
    QWidget* open(const char* action)
    {
        // A closed form goes first, its frame after it.
        settle();
        settle();
        const int before = int(main->mdiArea()->subWindowList().size());
        part<QAction>(main.get(), action)->trigger();
        settle();
        const auto windows = main->mdiArea()->subWindowList(QMdiArea::CreationOrder);
        if (int(windows.size()) != before + 1) {
            ADD_FAILURE() << action << " opened no window";
            return nullptr;
        }
        return windows.back()->widget();
    }

private:
    Shop& shop_;
    widgets::BoxRecorder& boxes_;
    SignedIn servidor_; // the server selection, passed at once

public:
    SignedInMain main; // signed in through the login dialog
    std::unique_ptr<Tlogin> dialog;
};

// What a user does in a window, by the names of its parts.
void click(const QWidget* w, const char* button)
{
    QTest::mouseClick(part<QPushButton>(w, button), Qt::LeftButton);
    settle();
}

void type(const QWidget* w, const char* edit, const QString& text) { retype(part<QLineEdit>(w, edit), text); }

void choose(const QWidget* w, const char* list, const QString& key)
{
    test::choose(part<widgets::LookupList>(w, list), key);
}

void clickRow(const QWidget* w, const char* grid, int row)
{
    auto* g = part<DataGrid>(w, grid);
    ASSERT_LT(row, g->model()->rowCount());
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(row, 0)).center());
    settle();
    ASSERT_EQ(g->currentIndex().row(), row);
}

// The key of the row a browse window edits.
std::string editedId(const QWidget* w) { return part<Dataset>(w, "t1")->fieldByName("id").asString().toStdString(); }

// The row of a grid whose first column reads 'text'; -1 when none does.
int rowOf(const QWidget* w, const char* grid, const std::string& text)
{
    const QAbstractItemModel* model = part<DataGrid>(w, grid)->model();
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, 0).data().toString().toStdString() == text)
            return row;
    return -1;
}

// A session of a user's own account of its own, as another workstation's
// sign-in opens it: "" when it opens, else the refusal.
std::string opens(const ServerAccess& profile, const QString& account, const QString& password,
                  data::Connection* keep = nullptr)
{
    data::Connection own;
    data::Connection& c = keep ? *keep : own;
    c.setHost(QString::fromStdString(profile.host));
    c.setPort(QString::number(profile.port));
    c.setDatabase(QString::fromLatin1(Shop::kDatabase));
    c.setLogin(account);
    c.setPassword(password);
    const std::string error = errorOf([&] { c.open(); });
    return error == "(no error)" ? std::string() : error;
}

// Whether 'statement' runs in session 'c': "" when it does, else its error.
std::string runs(data::Connection& c, const char* statement)
{
    const std::string error = errorOf([&] { c.execute(statement, QStringLiteral("q")); });
    return error == "(no error)" ? std::string() : error;
}

class ServerAccounts : public ::testing::Test {
protected:
    void SetUp() override { shop.setUp(); }

    void TearDown() override
    {
        workstations.clear();
        shop.tearDown();
    }

    // A new workstation's nubora, not yet shown.
    Workstation& workstation(const char* name = "caja-norte", const char* address = "10.1.2.3")
    {
        return *workstations.emplace_back(std::make_unique<Workstation>(shop, boxes, name, address));
    }

    std::string scalar(const std::string& statement) { return shop.sql->scalar(statement).value_or("NULL"); }

    Shop shop;
    widgets::BoxRecorder boxes;
    std::vector<std::unique_ptr<Workstation>> workstations;
};

// ---- sign-in ----------------------------------------------------------------

struct SignInCase {
    const char* name;
    const char* user; // as typed
    const char* password;
    const char* account; // the server account the run goes on under
    const char* menus;   // the group's entries shown
};

void PrintTo(const SignInCase& c, std::ostream* os) { *os << c.name; }

class SignIn : public ServerAccounts, public ::testing::WithParamInterface<SignInCase> {};

// The typed name and password open the user's own account: the login
// record is written in that session, as the server stamps it (the name as
// users holds it, the server's clock, the address the server sees), and
// the run's tlog holds what was stored; the profile's session is gone, the
// caption names the user as the record does, the menus are the group's,
// and the sign-out stamp is the user's too.
TEST_P(SignIn, TheRunGoesOnUnderTheUsersOwnAccount)
{
    const SignInCase& c = GetParam();
    const std::string named = c.account; // the demo's names are stored in lower case
    Workstation& w = workstation();
    ASSERT_EQ(shop.sessionsOf(Shop::kProfile), 1);
    ASSERT_NO_FATAL_FAILURE(w.signIn(c.user, c.password));
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{});
    EXPECT_TRUE(w.main->connection().userAccount());
    EXPECT_EQ(w.main->windowTitle(), kCaptionStart + named.c_str() + " en " + kHost);

    const std::string id = w.recordId();
    EXPECT_EQ(scalar("SELECT CONCAT_WS('|', usuario, nhost, ip, estado, fe_login = fe_exit, time_in = time_out, "
                     "ABS(TIMESTAMPDIFF(SECOND, TIMESTAMP(fe_login, time_in), NOW())) < 5) FROM log"),
              named + "|caja-norte|127.0.0.1|SI|1|1|1");
    EXPECT_EQ(w.heldRecord(), scalar("SELECT CONCAT_WS('|', id, usuario, fe_login, time_in, fe_exit, time_out, nhost, "
                                     "ip, estado) FROM log WHERE id = " +
                                     id));
    EXPECT_EQ(shop.writesOf(id), Texts{std::string(c.account) + "|" + named + "|SI"});
    const auto [session, currentUser] = w.session();
    EXPECT_EQ(shop.accountOfSession(session), c.account);
    EXPECT_EQ(currentUser, std::string(c.account) + "@%");
    EXPECT_TRUE(QTest::qWaitFor([&] { return shop.sessionsOf(Shop::kProfile) == 0; }, 5000))
        << "the profile's session stays open beside the user's";
    EXPECT_EQ(w.groupMenus(), c.menus);

    w.end();
    EXPECT_EQ(scalar("SELECT CONCAT_WS('|', estado, ABS(TIMESTAMPDIFF(SECOND, TIMESTAMP(fe_exit, time_out), NOW())) "
                     "< 5) FROM log WHERE id = " +
                     id),
              "NO|1");
    EXPECT_EQ(shop.writesOf(id),
              (Texts{std::string(c.account) + "|" + named + "|SI", std::string(c.account) + "|" + named + "|NO"}));
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{});
}

const char* const kAllMenus = "Ventas1 Facturacin1 Pedidos1 Clientes1 Inventarios1 Proveedores1 Bancos1 Herramientas1";
const char* const kSalesMenus = "Ventas1 Facturacin1 Pedidos1 Clientes1";

INSTANTIATE_TEST_SUITE_P(Users, SignIn,
                         ::testing::Values(SignInCase{"Admin", "admin", "Admin2026", "admin", kAllMenus},
                                           SignInCase{"Vendedor", "caja1", "Caja2026", "caja1", kSalesMenus},
                                           SignInCase{"Contador", "contador", "Conta2026", "contador",
                                                      "Ventas1 Herramientas1"},
                                           // The record names the user as stored, and so the
                                           // group is the user's.
                                           SignInCase{"NameInOtherCase", "CAJA1", "Caja2026", "caja1", kSalesMenus}),
                         [](const auto& info) { return std::string(info.param.name); });

// Whatever the server refuses, or an account that is no user of the shop,
// is the one refusal: the box after the wait, no login record, the dialog
// open; the right password then signs in.
TEST_F(ServerAccounts, WrongPasswordsAndNamesAreRefusedAndWriteNothing)
{
    // contador's row gone while its account stayed (the server failed between the two).
    shop.sql->exec("DELETE FROM users WHERE usuario = 'contador'");
    Workstation& w = workstation();
    const std::vector<Credentials> attempts = {
        {"caja1", "caja2026"}, // the password in another letter case
        {"nadie", "Caja2026"},
        {"contador", "Conta2026"},
        {QString::fromLatin1(Shop::kProfile), QString::fromStdString(shop.profile().password)},
        {"caja1", "Caja2026"},
    };
    const std::vector<Attempt> outcomes = w.signIn(attempts);
    ASSERT_EQ(outcomes.size(), attempts.size());
    for (size_t i = 0; i + 1 < attempts.size(); ++i) {
        SCOPED_TRACE(attempts[i].user.toStdString() + "/" + attempts[i].password.toStdString());
        EXPECT_FALSE(outcomes[i].accepted);
        EXPECT_EQ(outcomes[i].boxes, std::vector<Box>{kRefusal});
        EXPECT_EQ(outcomes[i].records, 0);
    }
    EXPECT_EQ(outcomes[0].focus, "Edit2");
    EXPECT_TRUE(outcomes.back().accepted);
    EXPECT_EQ(outcomes.back().records, 1);
    EXPECT_EQ(w.main->windowTitle(), kCaptionStart + "caja1 en " + kHost);
    EXPECT_EQ(shop.writesOf(w.recordId()), Texts{"caja1|caja1|SI"});
}

// A workstation whose clock is hours off (its time zone, here) signs in
// all the same: its record, entry and exit, bears the server's clock.
TEST_F(ServerAccounts, AWorkstationWhoseClockIsOffStampsTheServersTime)
{
    struct TimeZone {
        QByteArray before = qgetenv("TZ");
        bool had = qEnvironmentVariableIsSet("TZ");
        TimeZone()
        {
            qputenv("TZ", "NBT-13"); // thirteen hours ahead of the server's, which is UTC or near it
            tzset();
        }
        ~TimeZone()
        {
            if (had)
                qputenv("TZ", before);
            else
                qunsetenv("TZ");
            tzset();
        }
    } offByHours;
    ASSERT_NE(QDateTime::currentDateTime().time().hour(), std::stoi(scalar("SELECT HOUR(NOW())")))
        << "the workstation's clock reads as the server's";

    Workstation& w = workstation();
    ASSERT_NO_FATAL_FAILURE(w.signIn("caja1", "Caja2026"));
    const std::string id = w.recordId();
    EXPECT_EQ(
        scalar("SELECT ABS(TIMESTAMPDIFF(SECOND, TIMESTAMP(fe_login, time_in), NOW())) < 5 FROM log WHERE id = " + id),
        "1");
    EXPECT_EQ(w.heldRecord(), scalar("SELECT CONCAT_WS('|', id, usuario, fe_login, time_in, fe_exit, time_out, nhost, "
                                     "ip, estado) FROM log WHERE id = " +
                                     id));
    w.end();
    EXPECT_EQ(scalar("SELECT CONCAT_WS('|', estado, ABS(TIMESTAMPDIFF(SECOND, TIMESTAMP(fe_exit, time_out), NOW())) "
                     "< 5) FROM log WHERE id = " +
                     id),
              "NO|1");
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{});
}

// The answer to the login record's INSERT is lost (the insert waits for a
// lock another session holds on the end of log until the dialog has given
// up) and the record is stored meanwhile: "Aceptar" again finds it and
// takes it as sent, since no role may rewrite a record's entry, and the
// run goes on with one record.
TEST_F(ServerAccounts, ALoginRecordWhoseAnswerWasLostIsTakenAsStored)
{
    SqlConnection holder(administratorOptions(), {Shop::kDatabase, "latin1"});
    holder.exec("BEGIN");
    holder.rows("SELECT id FROM log FOR UPDATE"); // the gap after the last record: no insert goes
    std::thread release([&holder] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        holder.exec("COMMIT");
    });
    struct Joined {
        std::thread& t;
        ~Joined() { t.join(); }
    } joined{release};

    Workstation& w = workstation();
    w.main->connection().setReadTimeout(2);
    const std::vector<Attempt> outcomes = w.signIn({{"caja1", "Caja2026"}, {"caja1", "Caja2026"}});
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_FALSE(outcomes[0].accepted);
    ASSERT_EQ(outcomes[0].boxes.size(), 1u);
    EXPECT_TRUE(outcomes[0].boxes[0].text.startsWith("tlog: Lost connection"))
        << outcomes[0].boxes[0].text.toStdString();
    ASSERT_TRUE(outcomes[1].accepted) << testing::PrintToString(outcomes[1].boxes);
    EXPECT_EQ(shop.logRows(), 1);
    const std::string id = w.recordId();
    EXPECT_EQ(w.heldRecord(), scalar("SELECT CONCAT_WS('|', id, usuario, fe_login, time_in, fe_exit, time_out, nhost, "
                                     "ip, estado) FROM log WHERE id = " +
                                     id));
    EXPECT_EQ(shop.writesOf(id), Texts{"caja1|caja1|SI"});
    w.end();
    EXPECT_EQ(scalar("SELECT estado FROM log WHERE id = " + id), "NO");
}

// ---- Vendedor -------------------------------------------------------------

// caja1 adds a customer and edits another through the "Clientes" menu; the
// windows of the menus the group hides are refused by the server itself.
TEST_F(ServerAccounts, ASalesmanAddsAndEditsCustomers)
{
    Workstation& w = workstation();
    ASSERT_NO_FATAL_FAILURE(w.signIn("caja1", "Caja2026"));
    const std::string customers = scalar("SELECT COUNT(*) FROM clientes");

    QPointer<QWidget> added = w.open("Saldosporcliente1");
    ASSERT_TRUE(added);
    ASSERT_TRUE(qobject_cast<Tncliente*>(added));
    type(added, "DBEdit1", QStringLiteral("Tienda Doña Rosa"));
    type(added, "DBEdit6", QStringLiteral("CLI900"));
    choose(added, "caja", "EMP03");
    choose(added, "dbpais", QStringLiteral("Perú"));
    click(added, "Button1");
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{});
    EXPECT_FALSE(added) << "saved, the window closes";
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM clientes"), std::to_string(std::stol(customers) + 1));
    EXPECT_EQ(scalar("SELECT CONCAT_WS('|', cve_empresa, pais, cve_cliente) FROM clientes WHERE nombre = 'Tienda "
                     "Doña Rosa'"),
              "EMP03|Perú|CLI900");

    QWidget* list = w.open("Cobranza1");
    ASSERT_TRUE(qobject_cast<Tcclientes*>(list));
    clickRow(list, "DBGrid1", 0);
    click(list, "Button1");
    const std::string edited = editedId(list);
    type(list, "DBEdit11", QStringLiteral("Calle Juárez 15, Col. Centro"));
    choose(list, "caja", "EMP02");
    choose(list, "dbpais", QStringLiteral("México"));
    click(list, "acepta");
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{});
    EXPECT_EQ(scalar("SELECT CONCAT_WS('|', direccion, cve_empresa, pais) FROM clientes WHERE id = " + edited),
              "Calle Juárez 15, Col. Centro|EMP02|México");

    // A hidden entry's command, run all the same, reads nothing.
    boxes.clear();
    w.open("editarInventarios1");
    ASSERT_FALSE(boxes.boxes().empty());
    EXPECT_TRUE(boxes.boxes()[0].text.startsWith("t1: SELECT command denied to user 'caja1'"))
        << boxes.boxes()[0].text.toStdString();
}

// ---- Contador -------------------------------------------------------------

// What the user administration window's rows and passwords become on the
// server: a new user's account, its password and role changed, the user
// and the account removed.
TEST_F(ServerAccounts, AnAccountantAdministersUsersAndTheirAccounts)
{
    Workstation& w = workstation();
    ASSERT_NO_FATAL_FAILURE(w.signIn("contador", "Conta2026"));
    QWidget* users = w.open("Adminusuarios1");
    ASSERT_TRUE(qobject_cast<Tusuarios*>(users));

    // "Nuevo", the entries, "Aceptar Usuario".
    click(users, "Button1");
    type(users, "Edit1", QStringLiteral("Dora Muñoz"));
    type(users, "Edit2", QStringLiteral("477 100 2000"));
    type(users, "Edit3", QStringLiteral("dora@nubora.example"));
    type(users, "Edit4", QStringLiteral("dora"));
    type(users, "Edit5", QStringLiteral("Dora€ñ2026"));
    {
        auto* groups = part<QComboBox>(users, "ComboBox1");
        groups->setFocus();
        for (int i = 0; i <= groups->count() && groups->currentText() != "Vendedor"; ++i)
            QTest::keyClick(groups, Qt::Key_Down);
        ASSERT_EQ(groups->currentText(), "Vendedor");
    }
    click(users, "Button4");
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{});
    EXPECT_EQ(scalar("SELECT CONCAT_WS('|', nombre, telefonos, email, grupo, CONCAT('[', password, ']')) FROM users "
                     "WHERE usuario = 'dora'"),
              "Dora Muñoz|477 100 2000|dora@nubora.example|Vendedor|[]");
    EXPECT_NE(rowOf(users, "DBGrid1", "dora"), -1);

    // The account signs in with the typed password, with the Vendedor's rights.
    {
        data::Connection dora;
        ASSERT_EQ(opens(shop.profile(), "dora", QStringLiteral("Dora€ñ2026"), &dora), "");
        EXPECT_EQ(runs(dora, "SELECT COUNT(*) FROM clientes"), "");
        EXPECT_NE(runs(dora, "SELECT password FROM users"), "");
        EXPECT_NE(opens(shop.profile(), "dora", QStringLiteral("dora€ñ2026")), "");
    }

    // "Guardar Cambios" with a new password and a new group.
    clickRow(users, "DBGrid1", rowOf(users, "DBGrid1", "dora"));
    auto* password = part<DataEdit>(users, "DBEdit4");
    QTest::mouseClick(password, Qt::LeftButton, {}, QPoint(password->width() / 2, password->height() / 2));
    QTest::keyClicks(password, QStringLiteral("Nueva2027"));
    type(users, "DBEdit5", QStringLiteral("Contador"));
    click(users, "Button2");
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{});
    EXPECT_EQ(scalar("SELECT CONCAT_WS('|', nombre, grupo, CONCAT('[', password, ']')) FROM users WHERE usuario = "
                     "'dora'"),
              "Dora Muñoz|Contador|[]");
    EXPECT_NE(opens(shop.profile(), "dora", QStringLiteral("Dora€ñ2026")), "") << "the old password still opens";
    {
        data::Connection dora;
        ASSERT_EQ(opens(shop.profile(), "dora", QStringLiteral("Nueva2027"), &dora), "");
        EXPECT_EQ(runs(dora, "SELECT password FROM users"), "");
        EXPECT_NE(runs(dora, "SELECT COUNT(*) FROM clientes"), "") << "the Vendedor's role stayed";
    }

    // "Eliminar": the row and the account go.
    clickRow(users, "DBGrid1", rowOf(users, "DBGrid1", "dora"));
    click(users, "Button3");
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{});
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM users WHERE usuario = 'dora'"), "0");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM mysql.global_priv WHERE User = 'dora'"), "0");
    EXPECT_EQ(rowOf(users, "DBGrid1", "dora"), -1);
    EXPECT_NE(opens(shop.profile(), "dora", QStringLiteral("Nueva2027")), "");
}

// A user blocked in "¿Quien esta conectado?" is signed out by the
// supervision of that user's own nubora, which stamps its record in its
// own session; "Detener Sistema" ends the next sign-in, and "Reanudar
// Sistema" empties reboot, although the role may drop no table.
TEST_F(ServerAccounts, AnAccountantBlocksAUserAndStopsAndResumesTheSystem)
{
    Workstation& accountant = workstation();
    ASSERT_NO_FATAL_FAILURE(accountant.signIn("contador", "Conta2026"));
    Workstation& cashier = workstation("caja-sur", "10.1.2.4");
    ASSERT_NO_FATAL_FAILURE(cashier.signIn("caja1", "Caja2026"));
    cashier.timer1()->setInterval(200);
    const std::string cashierRecord = cashier.recordId();

    auto* quien = qobject_cast<Tquien*>(accountant.open("Quienestaconectado1"));
    ASSERT_NE(quien, nullptr);
    clickRow(quien, "DBGrid2", rowOf(quien, "DBGrid2", "caja1"));
    const auto reasonDialogs = [] {
        std::vector<Tcomentarios*> found;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<Tcomentarios*>(top); d && d->isVisible())
                found.push_back(d);
        return found;
    };
    QTest::mouseClick(part<QPushButton>(quien, "Button1"), Qt::LeftButton);
    ASSERT_EQ(reasonDialogs().size(), 1u);
    Tcomentarios* reason = reasonDialogs()[0];
    part<QPlainTextEdit>(reason, "Memo1")->setPlainText(QStringLiteral("Corte de caja"));
    QTest::mouseClick(part<QPushButton>(reason, "Button1"), Qt::LeftButton);
    settle();
    EXPECT_EQ(scalar("SELECT CONCAT_WS('|', id, usuario, comentario) FROM reboot"), "3|caja1|Corte de caja");

    EXPECT_TRUE(QTest::qWaitFor([&] { return !cashier.main->isVisible(); }, 5000)) << "caja1 goes on working";
    const Box suspended{"El Administrador de nubora a cancelado su conexión, nubora se cerrara ahora.\rEste usuario "
                        "esta Suspendido del Sistema.\r\rCorte de caja",
                        "Mensaje de Administrador de nubora", BoxIcon::Information};
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{suspended});
    EXPECT_EQ(scalar("SELECT estado FROM log WHERE id = " + cashierRecord), "NO");
    EXPECT_EQ(shop.writesOf(cashierRecord), (Texts{"caja1|caja1|SI", "caja1|caja1|NO"}));
    // The end of the run stamps it again (a write only when the second has changed).
    cashier.end();
    EXPECT_EQ(scalar("SELECT estado FROM log WHERE id = " + cashierRecord), "NO");
    for (const std::string& write : shop.writesOf(cashierRecord))
        EXPECT_EQ(write.substr(0, 6), "caja1|") << write;

    // "Detener Sistema": the accountant stays; a sign-in elsewhere ends at once.
    boxes.clear();
    part<QAction>(accountant.main.get(), "DetenerSistema1")->trigger();
    settle();
    EXPECT_EQ(boxes.boxes(), (std::vector<Box>{{"nubora se ha Detenido correctamente!.",
                                                "Mensaje de Administrador de nubora", BoxIcon::Warning}}));
    EXPECT_TRUE(accountant.main->isVisible());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM reboot WHERE rb = 'nub'"), "1");
    Workstation& office = workstation("oficina", "10.1.2.5");
    boxes.clear();
    ASSERT_NO_FATAL_FAILURE(office.signIn("admin", "Admin2026"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !office.main->isVisible(); }, 5000));
    ASSERT_FALSE(boxes.boxes().empty());
    EXPECT_TRUE(boxes.boxes()[0].text.startsWith("El Administrador de nubora esta actualizando el sistema"))
        << boxes.boxes()[0].text.toStdString();
    const std::string officeRecord = office.recordId();
    office.end();
    EXPECT_EQ(scalar("SELECT estado FROM log WHERE id = " + officeRecord), "NO");

    // "Reanudar Sistema": every row goes, the marker and the block.
    boxes.clear();
    part<QAction>(accountant.main.get(), "ReanudarSistema2")->trigger();
    settle();
    EXPECT_EQ(boxes.boxes(), (std::vector<Box>{{"nubora se ha iniciado correctamente!.",
                                                "Mensaje de Administrador de nubora", BoxIcon::Information}}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM reboot"), "0");
    EXPECT_TRUE(accountant.main->isVisible());
    data::Connection contador;
    ASSERT_EQ(opens(shop.profile(), "contador", QStringLiteral("Conta2026"), &contador), "");
    EXPECT_NE(runs(contador, "TRUNCATE TABLE reboot"), "") << "the role may drop reboot";
}

// The account is one per name in any letter case: a block of the name in
// any case ends the user's run, signed in in any case, within a period; its
// record is stamped once, by the suspension, and the run's end leaves it.
TEST_F(ServerAccounts, ABlockHoldsForTheUserInAnyLetterCase)
{
    const Box suspended{"El Administrador de nubora a cancelado su conexión, nubora se cerrara ahora.\rEste usuario "
                        "esta Suspendido del Sistema.\r\rCorte de caja",
                        "Mensaje de Administrador de nubora", BoxIcon::Information};
    const std::pair<const char*, const char*> cases[] = {{"CAJA1", "caja1"}, {"Caja1", "caja1"}, {"caja1", "CAJA1"}};
    for (const auto& [typed, blocked] : cases) {
        SCOPED_TRACE(std::string("signed in as ") + typed + ", blocked as " + blocked);
        boxes.clear();
        Workstation& cashier = workstation();
        ASSERT_NO_FATAL_FAILURE(cashier.signIn(typed, "Caja2026"));
        cashier.timer1()->setInterval(200);
        const std::string record = cashier.recordId();
        shop.sql->exec(std::string("INSERT INTO reboot (id, usuario, comentario) VALUES ('3', '") + blocked +
                       "', 'Corte de caja')");
        EXPECT_TRUE(QTest::qWaitFor([&] { return !cashier.main->isVisible(); }, 5000)) << "the run goes on";
        EXPECT_EQ(boxes.boxes(), std::vector<Box>{suspended});
        cashier.end();
        EXPECT_EQ(boxes.boxes(), std::vector<Box>{suspended}) << "the end of the run failed";
        EXPECT_EQ(scalar("SELECT estado FROM log WHERE id = " + record), "NO");
        EXPECT_EQ(shop.writesOf(record), (Texts{"caja1|caja1|SI", "caja1|caja1|NO"}));
        shop.sql->exec("DELETE FROM reboot");
    }
}

// ---- Admin ----------------------------------------------------------------

TEST_F(ServerAccounts, AnAdministratorEditsPricesAndBalancesAndAddsSuppliers)
{
    Workstation& w = workstation();
    ASSERT_NO_FATAL_FAILURE(w.signIn("admin", "Admin2026"));

    // Inventarios > Ajustes de Inventario: a product's price.
    Tainventario* inventory = openInventory(*w.main);
    ASSERT_NE(inventory, nullptr);
    parts(inventory).Edit1->setText(QStringLiteral("Café molido 250 g"));
    ASSERT_EQ(parts(inventory).q3->recordCount(), 1);
    QPointer<Teproducto> editor = press<Teproducto>(*w.main, parts(inventory).Button3);
    ASSERT_TRUE(editor);
    retype(parts(editor).DBEdit3, QStringLiteral("65.40"));
    test::choose(parts(editor).caja, QStringLiteral("EMP02"));
    test::choose(parts(editor).prove, QStringLiteral("PRV01"));
    QTest::mouseClick(parts(editor).Button1, Qt::LeftButton);
    settle();
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{});
    EXPECT_FALSE(editor);
    EXPECT_EQ(scalar("SELECT CONCAT_WS('|', precio, cve_empresa, cve_prov) FROM productos WHERE cve_prod = "
                     "'CAF-0001'"),
              "65.40|EMP02|PRV01");

    // Bancos > Consultar saldos: the first account's balance.
    QWidget* bank = w.open("Consultarsaldos1");
    ASSERT_TRUE(qobject_cast<Tcbanco*>(bank));
    clickRow(bank, "DBGrid1", 0);
    click(bank, "Button1");
    type(bank, "DBEdit5", QStringLiteral("190000.25"));
    click(bank, "Button2");
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{});
    EXPECT_EQ(scalar("SELECT saldo_final FROM bancos ORDER BY id LIMIT 1"), "190000.25");

    // Proveedores > Altas: a new supplier.
    QPointer<QWidget> supplier = w.open("AltasoCOnsultas1");
    ASSERT_TRUE(qobject_cast<Tnproveedor*>(supplier));
    type(supplier, "DBEdit1", QStringLiteral("PRV90"));
    type(supplier, "DBEdit2", QStringLiteral("Papelera del Norte"));
    type(supplier, "DBEdit5", QStringLiteral("Cuadernos y papel"));
    click(supplier, "Button1");
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{});
    EXPECT_FALSE(supplier);
    EXPECT_EQ(scalar("SELECT CONCAT_WS('|', nombre, detalle) FROM proveedores WHERE cve_prov = 'PRV90'"),
              "Papelera del Norte|Cuadernos y papel");
}

// ---- outage ---------------------------------------------------------------

// The server ends the user's session: the save that finds it gone fails,
// the next one opens a new session of the user's own account and saves,
// and the run's end stamps the record in it.
TEST_F(ServerAccounts, AKilledSessionComesBackUnderTheUsersOwnAccount)
{
    Workstation& w = workstation();
    ASSERT_NO_FATAL_FAILURE(w.signIn("caja1", "Caja2026"));
    w.timer1()->stop(); // no supervision tick finds the session gone first
    QWidget* list = w.open("Cobranza1");
    ASSERT_TRUE(qobject_cast<Tcclientes*>(list));
    clickRow(list, "DBGrid1", 0);
    click(list, "Button1");
    const std::string edited = editedId(list);
    type(list, "DBEdit11", QStringLiteral("Av. Reforma 300"));
    choose(list, "caja", "EMP01");
    choose(list, "dbpais", QStringLiteral("México"));

    const auto [killed, account] = w.session();
    ASSERT_EQ(account, "caja1@%");
    // The killed session is found closed before the save goes: the save
    // goes on a new session, under the same account.
    shop.kill(killed);
    click(list, "acepta");
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{});
    EXPECT_EQ(scalar("SELECT direccion FROM clientes WHERE id = " + edited), "Av. Reforma 300");
    const auto [session, again] = w.session();
    EXPECT_NE(session, killed);
    EXPECT_EQ(again, "caja1@%");
    EXPECT_EQ(shop.accountOfSession(session), "caja1");
    EXPECT_EQ(shop.sessionsOf(Shop::kProfile), 0);

    const std::string id = w.recordId();
    w.end();
    EXPECT_EQ(scalar("SELECT estado FROM log WHERE id = " + id), "NO");
    EXPECT_EQ(shop.writesOf(id), (Texts{"caja1|caja1|SI", "caja1|caja1|NO"}));
}

// ---- the server cuts a session off ----------------------------------------

const QString kCancelled =
    QStringLiteral("El Administrador de nubora a cancelado su conexión, nubora se cerrara ahora.\r");
const char* const kSalesmanMenus = "Ventas1 Facturacin1 Pedidos1 Clientes1";

struct CutCase {
    const char* name;
    const char* statement; // the administrator's, in the shop's database
    bool endSessions;      // then the user's server sessions are ended
    bool watched;          // the server's own watch then drops the account
    const char* cause;     // the second line of the message
    const char* estado;    // of the run's login record afterwards
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class CutOff : public ServerAccounts, public ::testing::WithParamInterface<CutCase> {};

// Whatever way the administrator cuts a signed-in user off, that user's
// nubora ends within one period with the administrator's message and the
// cause, and no error box. A session the server ended is not opened again
// (its account is refused), so the record stays as it was. A users row
// removed behind the procedures' back (the administrator's own client) is
// the server's watch's to mend: within a second it drops the account and
// ends its sessions, and the user's nubora ends as for a removed account.
TEST_P(CutOff, TheRunEndsWithinAPeriodWithTheCause)
{
    const CutCase& c = GetParam();
    Workstation& w = workstation();
    ASSERT_NO_FATAL_FAILURE(w.signIn("caja1", "Caja2026"));
    w.timer1()->setInterval(300);
    const std::string id = w.recordId();
    boxes.clear();

    if (c.watched)
        w.timer1()->stop();
    shop.sql->exec(c.statement);
    if (c.endSessions)
        shop.endSessionsOf("caja1");
    if (c.watched) {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return scalar("SELECT COUNT(*) FROM mysql.global_priv WHERE User = 'caja1'") == "0"; }, 3000))
            << "the watch keeps the account of a removed row";
        w.timer1()->start(300);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.main->isVisible(); }, 2000)) << "caja1 goes on working";
    EXPECT_EQ(boxes.boxes(), (std::vector<Box>{{kCancelled + QString::fromUtf8(c.cause),
                                                "Mensaje de Administrador de nubora", BoxIcon::Information}}));
    if (c.endSessions || c.watched) {
        EXPECT_TRUE(w.main->connection().accountRefused());
        EXPECT_EQ(shop.sessionsOf("caja1"), 0) << "a new session of the account";
    }
    w.end();
    EXPECT_EQ(boxes.boxes().size(), 1u) << testing::PrintToString(boxes.boxes());
    EXPECT_EQ(scalar("SELECT estado FROM log WHERE id = " + id), c.estado);
}

const char* const kRefused =
    "El servidor ya no acepta la cuenta de este usuario: fue eliminado o su contraseña cambió.";

INSTANTIATE_TEST_SUITE_P(
    Administrator, CutOff,
    ::testing::Values(CutCase{"AccountRemoved", "DROP USER 'caja1'@'%'", true, false, kRefused, "SI"},
                      CutCase{"PasswordChanged",
                              "ALTER USER 'caja1'@'%' IDENTIFIED VIA ed25519 USING PASSWORD('Otra2027')", true, false,
                              kRefused, "SI"},
                      CutCase{"AccountLocked", "ALTER USER 'caja1'@'%' ACCOUNT LOCK", true, false, kRefused, "SI"},
                      CutCase{"RowRemoved", "DELETE FROM users WHERE usuario = 'caja1'", false, true, kRefused, "SI"}),
    [](const auto& info) { return std::string(info.param.name); });

// The accountant moves a signed-in salesman to "Admin" (the procedure moves
// the account to the role) and the user's sessions end: the next check goes
// on with a new session under the new role, and the menus follow the new
// group, without a box.
TEST_F(ServerAccounts, AGroupChangeReachesTheOpenSession)
{
    Workstation& w = workstation();
    ASSERT_NO_FATAL_FAILURE(w.signIn("caja1", "Caja2026"));
    w.timer1()->setInterval(300);
    ASSERT_EQ(w.groupMenus(), kSalesmanMenus);
    ASSERT_EQ(w.currentRole(), "Vendedor");

    shop.sql->exec("CALL usuario_guardar((SELECT id FROM users WHERE usuario = 'caja1'), NULL, NULL, NULL, 'Admin', "
                   "NULL)");
    shop.endSessionsOf("caja1");
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.groupMenus() == kAllMenus; }, 2000)) << w.groupMenus();
    EXPECT_EQ(w.currentRole(), "Admin");
    EXPECT_TRUE(w.main->isVisible());
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{});
}

// Rows of log, users and reboot held in a transaction left open by a
// session the server's watch does not end (the mode's accounts' it ends
// within seconds, data/accounts_server_test): the administrator's own
// client, say. A block, a user's save and a sign-in each wait nubora's lock
// wait (shortened here), not the server's, and then say why in nubora's
// words: never the server's text, never a lost connection. Once the rows
// are free, the block and the save go through.
TEST_F(ServerAccounts, RowsHeldElsewhereCostTheLockWaitAndSayWhy)
{
    constexpr unsigned kWait = 2;
    const auto heldBox = [](const std::string& who) {
        return Box{QString::fromStdString(who) + QStringLiteral(": ") + data::messages::rowsHeld(), "nubora",
                   BoxIcon::Error};
    };
    const auto waited = [](qint64 ms) {
        EXPECT_GE(ms, qint64(kWait) * 1000 - 300);
        EXPECT_LT(ms, qint64(data::Connection::kReadTimeout) * 1000);
    };
    Workstation& accountant = workstation();
    accountant.main->connection().setLockWaitTimeout(kWait);
    ASSERT_NO_FATAL_FAILURE(accountant.signIn("contador", "Conta2026"));
    accountant.timer1()->stop();
    auto* quien = qobject_cast<Tquien*>(accountant.open("Quienestaconectado1"));
    ASSERT_NE(quien, nullptr);
    QWidget* users = accountant.open("Adminusuarios1");
    ASSERT_TRUE(qobject_cast<Tusuarios*>(users));

    const std::unique_ptr<SqlConnection> holder = shop.administrator();
    for (const char* statement : {"START TRANSACTION", "SELECT COUNT(*) FROM log FOR UPDATE",
                                  "SELECT id FROM users FOR UPDATE", "SELECT COUNT(*) FROM reboot FOR UPDATE"})
        ASSERT_NO_THROW(holder->exec(statement)) << statement;
    QElapsedTimer clock;

    // "Bloquear usuario", a reason, "Aceptar": the dialog stays for another try.
    clickRow(quien, "DBGrid2", rowOf(quien, "DBGrid2", "caja1"));
    QTest::mouseClick(part<QPushButton>(quien, "Button1"), Qt::LeftButton);
    QPointer<Tcomentarios> reason;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<Tcomentarios*>(top); d && d->isVisible())
            reason = d;
    ASSERT_TRUE(reason);
    part<QPlainTextEdit>(reason, "Memo1")->setPlainText(QStringLiteral("Arqueo"));
    boxes.clear();
    clock.start();
    QTest::mouseClick(part<QPushButton>(reason, "Button1"), Qt::LeftButton);
    waited(clock.elapsed());
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{heldBox("q2")});
    EXPECT_TRUE(reason);

    // "Guardar Cambios" of another name for caja1: the change stays typed.
    clickRow(users, "DBGrid1", rowOf(users, "DBGrid1", "caja1"));
    type(users, "DBEdit1", QStringLiteral("Caja Uno"));
    boxes.clear();
    clock.start();
    click(users, "Button2");
    waited(clock.elapsed());
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{heldBox("tusers")});

    // Another workstation's sign-in: its login record cannot be written.
    Workstation& office = workstation("oficina", "10.1.2.5");
    office.main->connection().setLockWaitTimeout(kWait);
    boxes.clear();
    clock.start();
    const std::vector<Attempt> signIn = office.signIn({{"admin", "Admin2026"}});
    waited(clock.elapsed());
    ASSERT_EQ(signIn.size(), 1u);
    EXPECT_FALSE(signIn[0].accepted);
    EXPECT_EQ(signIn[0].boxes, std::vector<Box>{heldBox("tlog")});
    EXPECT_EQ(signIn[0].records, 1) << "the accountant's alone";

    ASSERT_NO_THROW(holder->exec("ROLLBACK"));
    boxes.clear();
    QTest::mouseClick(part<QPushButton>(reason, "Button1"), Qt::LeftButton);
    settle();
    click(users, "Button2");
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{});
    EXPECT_EQ(scalar("SELECT CONCAT_WS('|', id, usuario, comentario) FROM reboot"), "3|caja1|Arqueo");
    EXPECT_EQ(scalar("SELECT nombre FROM users WHERE usuario = 'caja1'"), "Caja Uno");
}

// Someone who had the profile account's password changed it. "Entrar"
// says so, and the user goes on with their own account on the profile's
// host, port and database: a run like any other under that account.
TEST_F(ServerAccounts, ARefusedProfileAccountLeavesTheUsersOwnSignIn)
{
    QStandardPaths::setTestModeEnabled(true);
    const QString profiles = signin::profilesPath();
    QFile::remove(profiles);
    const ServerAccess& p = shop.profile();
    signin::ProfileFile(profiles).saveProfile({QString::fromStdString(p.host), QString::fromStdString(p.user),
                                               QString::fromStdString(p.password), QString::number(p.port),
                                               QString::fromLatin1(Shop::kDatabase)});
    QTemporaryDir work;
    const QString home = QDir::currentPath();
    QDir::setCurrent(work.path());
    QFile notes(kNotesFile);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    SignedIn passed; // the splash
    WindowReference<QDialog> splashName{nubora::splash, &passed};

    Workstation& w = workstation();
    w.main->connection().close(); // as the program starts
    shop.sql->exec(std::string("ALTER USER '") + Shop::kProfile + "'@'127.0.0.1' IDENTIFIED BY '" + randomPassword() +
                   "'");
    Tservidor servidor(w.main->connection());
    const std::vector<Attempt> outcomes = w.signIn({{"caja1", "Caja2026"}}, &servidor);
    QDir::setCurrent(home);
    QFile::remove(profiles);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].accepted) << testing::PrintToString(boxes.boxes());
    ASSERT_EQ(boxes.boxes().size(), 1u) << testing::PrintToString(boxes.boxes());
    EXPECT_TRUE(boxes.boxes()[0].text.startsWith(QStringLiteral("El servidor rechazó la cuenta «") +
                                                 QString::fromLatin1(Shop::kProfile) + "» de este perfil"))
        << boxes.boxes()[0].text.toStdString();
    EXPECT_TRUE(w.main->connection().userAccount());
    EXPECT_EQ(w.main->windowTitle(), kCaptionStart + "caja1 en " + kHost);
    EXPECT_EQ(w.groupMenus(), kSalesmanMenus);
    EXPECT_EQ(shop.writesOf(w.recordId()), Texts{"caja1|caja1|SI"});
}

} // namespace
} // namespace nubora::test
