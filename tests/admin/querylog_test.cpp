// What a server's query log keeps of nubora's work with passwords: the first
// sign-in of a user whose password is kept as typed (it stores the hash),
// and the user administration window changing a password and adding a user.
// The server is the test's own, with its general log on; the log holds
// every statement as the server received it, and no password.
#include "data_fixture.h"
#include "messagebox.h"
#include "ownserver.h"
#include "parts.h"
#include "passwords.h"
#include "ulogin.h"
#include "umain.h"
#include "uusuarios.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <fstream>
#include <sstream>
#include <string>

using nubora::test::OwnServer;
using nubora::test::part;

namespace {

void settle() { QCoreApplication::processEvents(); }

void click(const QWidget* w, const char* button)
{
    QTest::mouseClick(part<QPushButton>(w, button), Qt::LeftButton);
    settle();
}

void type(const QWidget* w, const char* edit, const QString& text)
{
    auto* box = part<QLineEdit>(w, edit);
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(QueryLog, HoldsNoPasswordAfterAFirstSignInAPasswordChangeAndANewUser)
{
    nubora::widgets::BoxRecorder boxes;
    OwnServer& server = OwnServer::instance();
    nubora::test::SqlConnection sql = server.connect("utf8mb4");
    sql.exec("DELETE FROM log");
    sql.exec("DELETE FROM users");
    // Both passwords kept as typed, as a database filled by hand holds them.
    sql.exec("INSERT INTO users (usuario, password, grupo) VALUES "
             "('admin', 'Admin2026', 'Admin'), ('caja1', 'Caja2026', 'Vendedor')");
    const std::string log = server.folder() + "/general.log";
    server.administer("SET GLOBAL general_log_file = '" + log + "'; SET GLOBAL general_log = 1;");

    {
        nubora::Tmain main;
        nubora::test::configure(main.connection(), server.access(), OwnServer::database());
        main.connection().open();
        nubora::Tlogin login(main.connection(), main.loginRecord());
        login.setWorkstationLookup([] { return nubora::signin::Workstation{"caja-norte", "10.1.2.3"}; });
        part<QLineEdit>(&login, "Edit1")->setText("admin");
        part<QLineEdit>(&login, "Edit2")->setText("Admin2026");
        click(&login, "Button1");
        ASSERT_EQ(login.result(), QDialog::Accepted);
        EXPECT_TRUE(part<QLineEdit>(&login, "Edit2")->text().isEmpty()) << "the password box keeps the password";
        EXPECT_TRUE(nubora::data::isPasswordHash(
            QString::fromStdString(sql.scalar("SELECT password FROM users WHERE usuario = 'admin'").value())));
        EXPECT_EQ(sql.scalar("SELECT password FROM users WHERE usuario = 'caja1'"), "Caja2026")
            << "only the row signed in with changes";

        // caja1, chosen in the list, gets a new password in the edit panel,
        // and a new user is added.
        nubora::Tusuarios window(main.connection());
        window.show();
        settle();
        auto* tusers = part<nubora::data::Table>(&window, "tusers");
        ASSERT_TRUE(tusers->locate("usuario", "caja1"));
        type(&window, "DBEdit4", "Nueva-Clave-77");
        click(&window, "Button2");
        click(&window, "Button1");
        type(&window, "Edit4", "beto");
        type(&window, "Edit5", "Otra-Clave-88");
        click(&window, "Button4");
        EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text.toStdString();
    }
    EXPECT_EQ(nubora::data::checkPassword(
                  QString::fromStdString(sql.scalar("SELECT password FROM users WHERE usuario = 'caja1'").value()),
                  "Nueva-Clave-77"),
              nubora::data::PasswordCheck::Matches);
    EXPECT_EQ(nubora::data::checkPassword(
                  QString::fromStdString(sql.scalar("SELECT password FROM users WHERE usuario = 'beto'").value()),
                  "Otra-Clave-88"),
              nubora::data::PasswordCheck::Matches);

    server.administer("SET GLOBAL general_log = 0;");
    const std::string statements = readAll(log);
    // The log is there and holds the writes of the passwords, as hashes.
    EXPECT_NE(statements.find("UPDATE users SET password = '$argon2id$"), std::string::npos) << statements;
    EXPECT_NE(statements.find("INSERT INTO `users`"), std::string::npos) << statements;
    // Caja2026 is caja1's password as it was, kept as typed: the row changed
    // in the window is found by its key, not by the values last read.
    for (const char* password : {"Admin2026", "Caja2026", "Nueva-Clave-77", "Otra-Clave-88"})
        EXPECT_EQ(statements.find(password), std::string::npos) << password << " in the log:\n" << statements;
    EXPECT_EQ(statements.find(server.access().password), std::string::npos) << "the workstation's password";
}

} // namespace
