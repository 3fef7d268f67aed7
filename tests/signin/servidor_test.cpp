// The server selection window: its two modes, the profile list from
// hosts.sfl beside the executable, the notes from the working folder, and
// connecting db1 against the real server, with every way that fails.
#include "boxprint.h"
#include "data_fixture.h"
#include "looks.h"
#include "messagebox.h"
#ifndef _WIN32
#include "ownserver.h"
#endif
#include "parts.h"
#include "profiles.h"
#include "signin.h"
#include "uservidor.h"
#include "usplash.h"
#include "window_reference.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

using nubora::Tservidor;
using nubora::signin::ProfileFile;
using nubora::signin::ServerProfile;
using nubora::test::part;
using nubora::widgets::Box;
using nubora::widgets::BoxIcon;
using nubora::widgets::BoxRecorder;

namespace {

// The ASSERT returns from this helper only, so a caller goes on after a failed open, with the
// failure recorded. Leaving scope closes the file, which makes the bytes visible to the window's
// own reading.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

#ifndef _WIN32
// While it lives, no file of this process can grow past 'bytes': writing
// past it fails as on a full disk.
class FileSizeLimit {
public:
    // Lowers the soft limit only: a process may raise that back up to its hard limit without
    // privileges, which the destructor relies on.
    explicit FileSizeLimit(qint64 bytes)
    {
        // By default this signal ends the process when a write passes the limit; ignored, the
        // write fails with an error instead. It stays ignored after the object is gone.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = rlim_t(bytes);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

private:
    rlimit saved_{};
};
#endif

// The test server as a profile.
ServerProfile testServer()
{
    const auto access = nubora::test::ServerAccess::fromEnvironment();
    return {QString::fromStdString(access.host), QString::fromStdString(access.user),
            QString::fromStdString(access.password), QString::number(access.port),
            QString::fromStdString(nubora::test::TestDatabase::instance().name())};
}

class ServidorTest : public ::testing::Test {
protected:
    // Clears what an earlier test or an interrupted run left, since hosts.sfl lies beside the
    // executable and nubora::chosenServer is global, both shared by the tests of this program.
    ServidorTest()
    {
        QStandardPaths::setTestModeEnabled(true);
        // Both are tried because tests leave either a folder or a file there; each call does
        // nothing to the other kind.
        QDir(path).removeRecursively();
        QFile::remove(path);
        home = QDir::currentPath();
        // The notes are opened by a relative name, so a temporary working folder decides what the
        // window finds.
        QDir::setCurrent(work.path());
        nubora::chosenServer = {};
        login.setWindowTitle("login");
    }
    ~ServidorTest() override
    {
        // Goes first: work removes its folder when the members are destroyed after this body, and
        // Windows does not remove a folder that is some process's current one.
        QDir::setCurrent(home);
        QDir(path).removeRecursively();
        QFile::remove(path);
    }

    // Built at the first call, not with the fixture, because the window lists the profiles while
    // being constructed: a test writes hosts.sfl before calling this. browsing(), entering() and
    // listed() read w directly and need this call first.
    Tservidor& window()
    {
        if (!w)
            w = std::make_unique<Tservidor>(db1);
        return *w;
    }
    bool browsing()
    {
        // isVisibleTo() asks whether the part would show if the window did, so it works on a
        // window never shown. Both parts are checked here and in entering(), so a window showing
        // both or neither is in no mode.
        return part<QPlainTextEdit>(w.get(), "Memo1")->isVisibleTo(w.get()) &&
               !part<QGroupBox>(w.get(), "grp")->isVisibleTo(w.get());
    }
    bool entering()
    {
        return !part<QPlainTextEdit>(w.get(), "Memo1")->isVisibleTo(w.get()) &&
               part<QGroupBox>(w.get(), "grp")->isVisibleTo(w.get());
    }
    QStringList listed()
    {
        QStringList items;
        for (int i = 0; i < part<QComboBox>(w.get(), "ComboBox1")->count(); ++i)
            items << part<QComboBox>(w.get(), "ComboBox1")->itemText(i);
        return items;
    }

    const QString path = QCoreApplication::applicationDirPath() + "/hosts.sfl";
    QTemporaryDir work;
    QString home;
    nubora::data::Connection db1;
    QDialog login;
    // The window under test reaches the login dialog through nubora::login; this points it at the
    // fixture's plain QDialog, whose title the tests read.
    nubora::test::WindowReference<QDialog> loginName{nubora::login, &login};
    nubora::test::WindowReference<QDialog> splashName{nubora::splash};
    BoxRecorder boxes;
    // Declared last so that it is destroyed first, while the connection and the dialogs it uses
    // still exist.
    std::unique_ptr<Tservidor> w;
};

TEST_F(ServidorTest, ListsTheProfilesInFileOrderWithNoneChosenAndStartsBrowsing)
{
    ProfileFile file(nubora::signin::profilesPath());
    EXPECT_EQ(file.path(), path);
    file.saveProfile({"192.168.1.10", "caja1", "x", "3306", "nubora"});
    file.saveProfile({"10.0.0.2", "admin", "y", "3307", "tienda"});
    file.saveProfile({"192.168.1.10", "caja1", "z", "3308", "otra"}); // in place

    Tservidor& s = window();
    EXPECT_EQ(listed(), (QStringList{"--192.168.1.10-caja1--#", "--10.0.0.2-admin--#"}));
    EXPECT_EQ(part<QComboBox>(&s, "ComboBox1")->currentIndex(), -1);
    EXPECT_FALSE(part<QComboBox>(&s, "ComboBox1")->isEditable());
    EXPECT_TRUE(browsing());
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(nubora::chosenServer, ServerProfile{});

    // Looks.
    EXPECT_EQ(s.windowTitle(), "nubora - Sesiones");
    EXPECT_EQ(s.size(), QSize(522, 351));
    EXPECT_EQ(s.minimumSize(), s.maximumSize());
    EXPECT_FALSE(s.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                                    Qt::WindowMaximizeButtonHint | Qt::WindowSystemMenuHint));
    EXPECT_EQ(s.focusWidget(), part<QComboBox>(&s, "ComboBox1"));
    EXPECT_TRUE(part<QPlainTextEdit>(&s, "Memo1")->isReadOnly());
    EXPECT_EQ(part<QGroupBox>(&s, "grp")->title(), "Datos de Mysql");
    EXPECT_EQ(part<QLineEdit>(&s, "euser")->text(), "nubora");
    EXPECT_EQ(part<QLineEdit>(&s, "epass")->text(), "");
    EXPECT_EQ(part<QLineEdit>(&s, "epass")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(part<QLineEdit>(&s, "edb")->text(), "nubora");
    EXPECT_EQ(part<QLineEdit>(&s, "eport")->text(), "3306");
    EXPECT_EQ(part<QLineEdit>(&s, "eip")->text(), "");
    std::vector<QString> order;
    // Follows the focus chain from ComboBox1 and passes over what Tab does not stop at. Visibility
    // is not asked, so the entry fields count too, though the window is browsing.
    for (QWidget* x = part<QComboBox>(&s, "ComboBox1"); order.size() < 12; x = x->nextInFocusChain())
        if (x->focusPolicy() & Qt::TabFocus)
            order.push_back(x->objectName());
    EXPECT_EQ(order, (std::vector<QString>{"ComboBox1", "Button2", "Memo1", "euser", "epass", "edb", "eport", "eip",
                                           "Button3", "Button4", "Button5", "Button1"}));
}

TEST_F(ServidorTest, ShowingRunsTheSplashThenReadsTheNotesOfTheWorkingFolder)
{
    writeFile("lnubora.txt", "Soporte: extensión 12\nHorario de mantenimiento: domingo\n");
    writeFile(QCoreApplication::applicationDirPath() + "/lnubora.txt", "beside the executable\n");
    nubora::Tsplash splash;
    splashName.set(&splash);
    Tservidor& s = window();
    s.show();
    EXPECT_EQ(part<nubora::GradientBar>(&splash, "dbar")->position(), 102); // it ran to its end first
    EXPECT_EQ(part<QPlainTextEdit>(&s, "Memo1")->toPlainText(),
              "Soporte: extensión 12\nHorario de mantenimiento: domingo\n");
    EXPECT_TRUE(boxes.boxes().empty());
    s.hide();
    QFile::remove(QCoreApplication::applicationDirPath() + "/lnubora.txt");

    // No notes: the box says so and the window shows with an empty memo.
    QFile::remove("lnubora.txt");
    nubora::Tsplash again;
    splashName.set(&again);
    s.show();
    EXPECT_TRUE(s.isVisible());
    EXPECT_EQ(part<QPlainTextEdit>(&s, "Memo1")->toPlainText(), "");
#ifdef _WIN32
    // The reason in the words of the system (of its language, on Windows).
    QFile missing(QStringLiteral("lnubora.txt"));
    ASSERT_FALSE(missing.open(QIODevice::ReadOnly));
    const QString reason = missing.errorString();
#else
    // The toolkit's reason, in its Spanish words.
    const QString reason = QStringLiteral("No hay ningún fichero o directorio con ese nombre");
#endif
    EXPECT_EQ(boxes.boxes(), (std::vector<Box>{{"No se pudo abrir el archivo de notas «lnubora.txt»: " + reason,
                                                "nubora", BoxIcon::Error}}));
}

// Notes files as installations and accidents leave them: what the memo
// shows and what the window says.
TEST_F(ServidorTest, TheNotesShowAsTextOrTheWindowSaysWhyNot)
{
    // More than twice the limit, so the text is certain to be cut. Each line takes 42 bytes, the
    // three accented letters counting two; if the limit is the 1024 KiB the box names, 24,966
    // lines fit in 1,048,576 bytes and 4 bytes remain.
    QByteArray lines;
    while (lines.size() <= 2 * nubora::kMaxNotesBytes)
        lines += "Línea de las notas, con acentos: ñandú\n";
    const QString beginning = QString::fromUtf8(lines.left(nubora::kMaxNotesBytes));
    // Drops that remainder: the memo must end on a whole line, and a cut could even fall inside a
    // two-byte letter.
    const QString wholeLines = beginning.left(beginning.lastIndexOf(u'\n') + 1);
    const QString display = QApplication::applicationDisplayName();
    struct Case {
        const char* name;
        std::function<void()> make;
        QString shown;
        std::vector<Box> boxes;
    };
    // The inner lambda copies bytes: it runs long after the temporary passed to file() is gone.
    const auto file = [](const QByteArray& bytes) { return [bytes] { writeFile("lnubora.txt", bytes); }; };
    // The case below copies these units as they lie in memory, two bytes each, behind the mark ff
    // fe for little-endian, so it describes the text rightly on a little-endian machine.
    const QString utf16 = QStringLiteral("Soporte: extensión 12 — 24 h\r\n");
    // In the Latin-1 case byte f3 followed by n is not valid UTF-8, which is what tells it from
    // the first. The binary literal is split before ELF because E is a hexadecimal digit and would
    // join the escape, and it is given a length because its null bytes would end the text early.
    // The box about nulls comes with an empty memo, the one about size with the beginning of the
    // text.
    const Case cases[] = {
        {"UTF-8", file("Soporte: extensión 12\n"), "Soporte: extensión 12\n", {}},
        {"Latin-1", file("Soporte: extensi\xf3n 12\n"), "Soporte: extensión 12\n", {}},
        {"UTF-8 with a byte order mark", file("\xef\xbb\xbfSoporte: extensión 12\n"), "Soporte: extensión 12\n", {}},
        {"UTF-16 with a byte order mark",
         file(QByteArray("\xff\xfe", 2) + QByteArray(reinterpret_cast<const char*>(utf16.utf16()), utf16.size() * 2)),
         "Soporte: extensión 12 — 24 h\n",
         {}},
        {"empty", file(""), "", {}},
        {"binary",
         file(QByteArray("\x7f"
                         "ELF\x02\x01\x01\x00\x00\x00\xff\xfe",
                         12)),
         "",
         {{"El archivo de notas «lnubora.txt» no es texto (lleva caracteres nulos): no se muestra", display,
           BoxIcon::Error}}},
        {"huge",
         file(lines),
         wholeLines,
         {{"El archivo de notas «lnubora.txt» pasa de 1024 KiB: se muestra solo su principio.", display,
           BoxIcon::Warning}}},
    };
    Tservidor& s = window();
    // The same window serves the cases in turn, so the memo must be replaced at each showing: the
    // empty case expects "" right after one that showed text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove("lnubora.txt");
        c.make();
        nubora::Tsplash splash;
        splashName.set(&splash);
        boxes.clear();
        s.show();
        EXPECT_TRUE(s.isVisible());
        // QPlainTextEdit gives line breaks back as LF.
        EXPECT_TRUE(part<QPlainTextEdit>(&s, "Memo1")->toPlainText() == QString(c.shown).replace("\r\n", "\n"))
            << part<QPlainTextEdit>(&s, "Memo1")->toPlainText().left(80).toStdString();
        EXPECT_EQ(boxes.boxes(), c.boxes);
        s.hide();
    }
    QFile::remove("lnubora.txt");
}

// Runs 'act' inside an event loop; true when it ended the run (the loop
// ended by a termination request, not by the time limit). A termination
// request holds until the main loop runs again, so that runs next.
template <typename F>
bool endsTheRun(F act)
{
    // Quitting ends exec() with 0 and the time limit ends it with 99, so the code tells the two
    // apart. act runs from a timer because a quit has effect only on a loop already running.
    QEventLoop loop;
    QTimer::singleShot(0, [&] { act(); });
    QTimer::singleShot(5000, &loop, [&] { loop.exit(99); }); // gone with the loop
    const bool ended = loop.exec() == 0;
    // Ends the main loop run below at once, after it has cleared the pending request.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    return ended;
}

TEST_F(ServidorTest, ASplashEndedWithoutOkAndSalirEndTheRun)
{
    writeFile("lnubora.txt", "notas\n");
    QDialog refused;
    splashName.set(&refused);
    Tservidor& s = window();
    EXPECT_TRUE(endsTheRun([&] {
        // Set before show(), which does not return until the splash closes; the timer fires inside
        // the splash's own loop.
        QTimer::singleShot(0, &refused, &QDialog::reject);
        s.show();
    }));
    EXPECT_EQ(part<QPlainTextEdit>(&s, "Memo1")->toPlainText(), ""); // the notes were not read
    EXPECT_TRUE(boxes.boxes().empty());

    EXPECT_TRUE(endsTheRun([&] { part<QPushButton>(&s, "Button1")->click(); }));
}

TEST_F(ServidorTest, PickingAnEntryChoosesItsProfileAndEntrarConnectsWithIt)
{
    ProfileFile file(path);
    file.saveProfile({"192.168.1.10", "caja1", "x", "3306", "nubora"});
    // Saved second: with nothing chosen at first, one Down reaches entry 0 and the next entry 1,
    // this server.
    file.saveProfile(testServer());
    Tservidor& s = window();
    part<QComboBox>(&s, "ComboBox1")->setFocus();
    QTest::keyClick(part<QComboBox>(&s, "ComboBox1"), Qt::Key_Down);
    QTest::keyClick(part<QComboBox>(&s, "ComboBox1"), Qt::Key_Down); // the arrow keys choose, as the mouse does
    EXPECT_EQ(part<QComboBox>(&s, "ComboBox1")->currentText(),
              nubora::signin::profileKey(testServer().host, testServer().user));
    EXPECT_EQ(nubora::chosenServer, testServer());
    EXPECT_EQ(s.focusWidget(), part<QPushButton>(&s, "Button2"));

    QTest::keyClick(part<QPushButton>(&s, "Button2"), Qt::Key_Space);
    EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text.toStdString();
    EXPECT_TRUE(db1.isConnected());
    EXPECT_EQ(s.result(), QDialog::Accepted);
    EXPECT_EQ(login.windowTitle(), testServer().host);
    EXPECT_EQ(db1.database(), testServer().database);
}

// A workstation that keeps trusted certificates beside hosts.sfl connects
// only to a server whose certificate they sign: with another certificate
// there, "Entrar" is refused; without the file, it connects.
#ifndef _WIN32 // the second server's certificate comes from tools/dbserver
TEST_F(ServidorTest, CertificatesBesideTheProfilesMustSignTheServers)
{
    const QString trusted = QCoreApplication::applicationDirPath() + "/hosts-ca.pem";
    // The certificate belongs to another server, so it does not sign the test server's. copy()
    // does not overwrite, so a leftover file would fail this ASSERT.
    ASSERT_TRUE(QFile::copy(QString::fromStdString(nubora::test::OwnServer::instance().folder() + "/server-cert.pem"),
                            trusted));
    ProfileFile(path).saveProfile(testServer());
    Tservidor& s = window();
    part<QComboBox>(&s, "ComboBox1")->setCurrentIndex(0);
    // Setting the index from code does not emit activated, which Qt sends only for a user's
    // choice; the test emits it so that the window takes the profile.
    emit part<QComboBox>(&s, "ComboBox1")->activated(0);
    part<QPushButton>(&s, "Button2")->click();
    // Before the ASSERT, which could leave the test with the file still there and make later
    // connections fail.
    QFile::remove(trusted);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_TRUE(boxes.boxes()[0].text.startsWith("TLS/SSL error")) << boxes.boxes()[0].text.toStdString();
    EXPECT_FALSE(db1.isConnected());

    // No new pick and no new window: the certificates are looked for at each connection. The box
    // count stays at 1 because the list is not cleared.
    part<QPushButton>(&s, "Button2")->click();
    EXPECT_EQ(boxes.boxes().size(), 1u);
    EXPECT_TRUE(db1.isConnected());
}
#endif

struct Refusal {
    const char* name;
    // A function, not a value: the cases are made before the tests run, and this way the test
    // database is not asked for until the test calls it.
    ServerProfile (*profile)();
    const char* message; // how the error box begins
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class ServidorRefusal : public ServidorTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ServidorRefusal, TheBoxSaysWhyAndNothingElseChanges)
{
    const Refusal& r = GetParam();
    Tservidor& s = window();
    part<QPushButton>(&s, "Button5")->click(); // in entry mode, which it stays in
    nubora::chosenServer = r.profile();
    part<QPushButton>(&s, "Button2")->click();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_TRUE(boxes.boxes()[0].text.startsWith(r.message)) << boxes.boxes()[0].text.toStdString();
    EXPECT_EQ(boxes.boxes()[0].icon, BoxIcon::Error);
    // The password must not show up in the message. An empty one would be found in any text, so
    // the test server's account needs a password.
    EXPECT_FALSE(
        boxes.boxes()[0].text.contains(QString::fromStdString(nubora::test::ServerAccess::fromEnvironment().password)));
    EXPECT_FALSE(db1.isConnected());
    EXPECT_NE(s.result(), QDialog::Accepted);
    EXPECT_TRUE(entering());
    EXPECT_EQ(nubora::chosenServer, r.profile());
    // The title is set even when connecting fails: with nothing picked, the empty host replaces
    // "login".
    EXPECT_EQ(login.windowTitle(), r.profile().host);
}

INSTANTIATE_TEST_SUITE_P(Connect, ServidorRefusal,
                         ::testing::Values(Refusal{"NothingPicked", [] { return ServerProfile{}; },
                                                   "'' is not a valid integer value"},
                                           Refusal{"PortOfAMissingEntry",
                                                   [] {
                                                       auto p = testServer();
                                                       p.port = "*";
                                                       return p;
                                                   },
                                                   "'*' is not a valid integer value"},
                                           Refusal{"ServerNotListening",
                                                   [] {
                                                       auto p = testServer();
                                                       p.port = "1";
                                                       return p;
                                                   },
                                                   "Can't connect to server on '127.0.0.1'"},
                                           Refusal{"NoSuchDatabase",
                                                   [] {
                                                       auto p = testServer();
                                                       p.database = "nbt_no_such_base";
                                                       return p;
                                                   },
                                                   "Unknown database 'nbt_no_such_base'"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A profile whose account the server refuses (its password changed since
// the profile was saved) is told, without the password, and the login
// dialog comes next with db1 closed: only a user's own server account can
// sign in there (login_test, server_accounts_test).
TEST_F(ServidorTest, ARefusedProfileAccountIsToldAndTheLoginComesNext)
{
    Tservidor& s = window();
    ServerProfile stale = testServer();
    stale.password = stale.password.toText() + "x";
    nubora::chosenServer = stale;
    part<QPushButton>(&s, "Button2")->click();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    const Box& box = boxes.boxes()[0];
    EXPECT_TRUE(box.text.startsWith("El servidor rechazó la cuenta «" + stale.user + "» de este perfil"))
        << box.text.toStdString();
    EXPECT_TRUE(box.text.contains("Avise al Administrador del Sistema")) << box.text.toStdString();
    EXPECT_EQ(box.icon, BoxIcon::Warning);
    EXPECT_FALSE(box.text.contains(stale.password.toText()));
    EXPECT_FALSE(box.text.contains(testServer().password.toText()));
    EXPECT_EQ(s.result(), QDialog::Accepted);
    EXPECT_FALSE(db1.isConnected());
    EXPECT_EQ(login.windowTitle(), stale.host);
}

TEST_F(ServidorTest, AMissingEntryOfAProfileReadsAsAStar)
{
    // There is no section for the password or the port, so both read as "*"; the port then stops
    // the connection, as "*" is not a number.
    writeFile(path, "[Host]\n--h-u--#=127.0.0.1\n[Usuario]\n--h-u--#=nubora_test\n[Base]\n--h-u--#=nbt_x\n");
    Tservidor& s = window();
    part<QComboBox>(&s, "ComboBox1")->setCurrentIndex(0);
    emit part<QComboBox>(&s, "ComboBox1")->activated(0);
    EXPECT_EQ(nubora::chosenServer, (ServerProfile{"127.0.0.1", "nubora_test", "*", "*", "nbt_x"}));
    part<QPushButton>(&s, "Button2")->click();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "'*' is not a valid integer value");
}

TEST_F(ServidorTest, AddingAServerSavesItListsItAndKeepsTheChosenProfile)
{
    ProfileFile(path).saveProfile(testServer());
    nubora::Tsplash splash;
    splashName.set(&splash);
    Tservidor& s = window();
    s.show();      // as the user sees it (the keys below need the buttons shown)
    boxes.clear(); // no notes here
    part<QComboBox>(&s, "ComboBox1")->setCurrentIndex(0);
    emit part<QComboBox>(&s, "ComboBox1")->activated(0);

    part<QPushButton>(&s, "Button5")->click();
    EXPECT_TRUE(entering());
    EXPECT_EQ(part<QLineEdit>(&s, "eip")->text(), "none"); // no [Host] entry under "Entrar"
    part<QLineEdit>(&s, "eip")->setText("192.168.1.10");
    part<QLineEdit>(&s, "euser")->setText("caja1");
    part<QLineEdit>(&s, "epass")->setText("s3creta");

    // "Cancelar" saves nothing and keeps what was typed.
    const QByteArray before = readFile(path);
    part<QPushButton>(&s, "Button4")->click();
    EXPECT_TRUE(browsing());
    EXPECT_EQ(readFile(path), before);
    // Button5 fills eip itself, as the "none" above shows, so the host is typed again below.
    part<QPushButton>(&s, "Button5")->click();
    EXPECT_EQ(part<QLineEdit>(&s, "euser")->text(), "caja1");
    EXPECT_EQ(part<QLineEdit>(&s, "epass")->text(), "s3creta");
    part<QLineEdit>(&s, "eip")->setText("192.168.1.10");

    // Enter in a field saves ("Aceptar"), it does not connect.
    QTest::keyClick(part<QLineEdit>(&s, "eip"), Qt::Key_Return);
    EXPECT_FALSE(db1.isConnected());
    EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text.toStdString();
    EXPECT_TRUE(browsing());
    EXPECT_EQ(listed(), (QStringList{nubora::signin::profileKey(testServer().host, testServer().user),
                                     "--192.168.1.10-caja1--#"}));
    EXPECT_EQ(part<QComboBox>(&s, "ComboBox1")->currentIndex(), -1);
    const ServerProfile saved = ProfileFile(path).readProfile("--192.168.1.10-caja1--#");
    // Port and database were not typed: 3306 and nubora are the fields' initial texts.
    EXPECT_EQ(saved, (ServerProfile{"192.168.1.10", "caja1", "s3creta", "3306", "nubora"}));
    EXPECT_FALSE(readFile(path).contains("s3creta"));

    // "Entrar" still connects with the profile picked before.
    EXPECT_EQ(nubora::chosenServer, testServer());
    // The selection is gone from the list, yet nubora::chosenServer still holds the earlier pick,
    // which is what the button uses.
    part<QPushButton>(&s, "Button2")->click();
    EXPECT_TRUE(db1.isConnected());
    EXPECT_EQ(s.result(), QDialog::Accepted);
}

// "Host ó IP" may name a cluster's nodes after the first, separated by
// commas: the profile is listed under the first, and "Entrar" goes on with
// the next host when the first does not take the session (nothing listens
// on 127.0.0.2 here).
TEST_F(ServidorTest, AServerOfSeveralHostsIsSavedUnderTheFirstAndConnectsToOneThatAnswers)
{
    const ServerProfile server = testServer();
    Tservidor& s = window();
    part<QPushButton>(&s, "Button5")->click();
    // The text is split at the comma and the space dropped: the first host makes the key, the
    // second is stored under that same key in [Nodos].
    part<QLineEdit>(&s, "eip")->setText("127.0.0.2, " + server.host);
    part<QLineEdit>(&s, "euser")->setText(server.user);
    part<QLineEdit>(&s, "epass")->setText(server.password.toText());
    part<QLineEdit>(&s, "eport")->setText(server.port);
    part<QLineEdit>(&s, "edb")->setText(server.database);
    part<QPushButton>(&s, "Button3")->click();
    const QString key = nubora::signin::profileKey("127.0.0.2", server.user);
    EXPECT_EQ(listed(), QStringList{key});
    EXPECT_TRUE(readFile(path).contains("[Nodos]\n" + key.toLatin1() + "=" + server.host.toLatin1() + "\n"))
        << readFile(path).toStdString();

    part<QComboBox>(&s, "ComboBox1")->setCurrentIndex(0);
    emit part<QComboBox>(&s, "ComboBox1")->activated(0);
    part<QPushButton>(&s, "Button2")->click();
    EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text.toStdString();
    EXPECT_TRUE(db1.isConnected());
    EXPECT_EQ(s.result(), QDialog::Accepted);
    EXPECT_EQ(db1.host(), "127.0.0.2");
    // host() keeps the name asked for, sessionHost() tells which node took the session; the login
    // title follows the first.
    EXPECT_EQ(db1.sessionHost(), server.host);
    EXPECT_EQ(login.windowTitle(), "127.0.0.2");
}

TEST_F(ServidorTest, AgregarServidorTakesTheHostFileEntryNamedEntrar)
{
    // Section and entry are in lower case here, while the window looks for "Entrar" under [Host],
    // so names must match without regard to case. The list shows the entry as written.
    writeFile(path, "[host]\nentrar=10.0.0.9\n");
    Tservidor& s = window();
    EXPECT_EQ(listed(), QStringList{"entrar"});
    part<QPushButton>(&s, "Button5")->click();
    EXPECT_EQ(part<QLineEdit>(&s, "eip")->text(), "10.0.0.9");
}

TEST_F(ServidorTest, AProfileFileThatCannotBeReadOrWrittenIsReportedAndTheWindowStaysUsable)
{
    // A save the file system refuses (a full disk; permissions do not stop
    // root): the box, entry mode, the list as it was.
    ProfileFile(path).saveProfile({"10.0.0.2", "admin", "y", "3307", "tienda"});
    Tservidor& s = window();
#ifndef _WIN32 // (Windows has no limit of a file's size to stand for a full disk)
    part<QPushButton>(&s, "Button5")->click();
    part<QLineEdit>(&s, "eip")->setText("192.168.1.10");
    {
        // The limit equals the file's present size, so one more entry cannot fit. The braces end
        // it right after the click, before googletest or later steps write files of their own.
        const FileSizeLimit full(readFile(path).size());
        part<QPushButton>(&s, "Button3")->click();
    }
    EXPECT_EQ(boxes.boxes(), (std::vector<Box>{{"Unable to write to " + path, "nubora", BoxIcon::Error}}));
    EXPECT_TRUE(entering());
    EXPECT_EQ(listed(), QStringList{"--10.0.0.2-admin--#"});
#endif

    // Reading it: the plain box naming the error's class, and the mode as it was.
    boxes.clear();
    QFile::remove(path);
    ASSERT_TRUE(QDir().mkdir(path)); // a folder where the file should be
    part<QPushButton>(&s, "Button4")->click();
    part<QPushButton>(&s, "Button5")->click();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_TRUE(boxes.boxes()[0].text.startsWith("EXCEPTION CLASS   : ProfileFileError\r\nEXCEPTION MESSAGE : "))
        << boxes.boxes()[0].text.toStdString();
    EXPECT_TRUE(boxes.boxes()[0].text.endsWith("\r\n"));
    EXPECT_EQ(boxes.boxes()[0].icon, BoxIcon::None);
    EXPECT_EQ(boxes.boxes()[0].caption, "nubora");
    EXPECT_TRUE(browsing());

    // Listing it, as a new window does: the same box and an empty list.
    boxes.clear();
    // The old window goes first; window() then builds another, whose constructor meets the folder
    // in the file's place.
    w.reset();
    Tservidor& again = window();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_TRUE(boxes.boxes()[0].text.startsWith("EXCEPTION CLASS   : ProfileFileError\r\n"));
    EXPECT_EQ(part<QComboBox>(&again, "ComboBox1")->count(), 0);
    EXPECT_TRUE(browsing());
}

#ifndef _WIN32 // FIFOs and devices are Linux's
// What is not a file where hosts.sfl should be is not read: the window
// comes up at once with the plain box naming the file and why, an empty
// list, "Agregar Servidor" reports it again, and "Salir" ends the run.
struct NotAFile {
    const char* name;
    void (*make)(const QString& path);
    const char* says;
};

void PrintTo(const NotAFile& c, std::ostream* os) { *os << c.name; }

class ServidorNotAFile : public ServidorTest, public ::testing::WithParamInterface<NotAFile> {};

TEST_P(ServidorNotAFile, IsReportedAndTheRunCanEnd)
{
    const NotAFile& c = GetParam();
    // Done before window(), which already lists the file. Reading would not end: opening a FIFO
    // waits for a writer and /dev/zero has no end, so the kind must be checked before any reading
    // or this test hangs.
    c.make(path);
    const QString box = "EXCEPTION CLASS   : ProfileFileError\r\nEXCEPTION MESSAGE : No se puede leer el archivo de "
                        "servidores " +
                        path + ": " + QString::fromUtf8(c.says) + ".\r\n";
    Tservidor& s = window();
    EXPECT_EQ(boxes.boxes(), (std::vector<Box>{{box, "nubora", BoxIcon::None}}));
    EXPECT_EQ(listed(), QStringList());
    EXPECT_TRUE(browsing());

    boxes.clear();
    part<QPushButton>(&s, "Button5")->click();
    // Button5 looks for its entry in the file, so it meets the same error, and the mode stays
    // browsing.
    EXPECT_EQ(boxes.boxes(), (std::vector<Box>{{box, "nubora", BoxIcon::None}}));
    EXPECT_TRUE(browsing());
    EXPECT_TRUE(endsTheRun([&] { part<QPushButton>(&s, "Button1")->click(); }));
}

// The link case shows that the target is judged, not the link: hosts.sfl is a link, and the
// message speaks of a device. An ASSERT inside these lambdas ends only the lambda; the test then
// goes on.
INSTANTIATE_TEST_SUITE_P(
    ProfileFile, ServidorNotAFile,
    ::testing::Values(NotAFile{"Fifo",
                               [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); },
                               "es una tubería (FIFO), no un archivo"},
                      NotAFile{"LinkToDevZero", [](const QString& p) { ASSERT_TRUE(QFile::link("/dev/zero", p)); },
                               "es un dispositivo, no un archivo"}),
    [](const auto& info) { return std::string(info.param.name); });
#endif

} // namespace
