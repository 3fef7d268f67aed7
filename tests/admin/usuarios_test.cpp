// The user administration window against the real server, opened from the
// main menu of a signed-in main window: its looks, adding a user (who then
// signs in), editing a user in place, deleting, the failures that keep the
// new-user mode, the names no user may have, a save whose answer was lost,
// and the passwords, which reach the server only as hashes whichever way
// the row is posted. It runs on nubora's tables and again on a shop's
// key-less users (usuarios_test_keyless): every rule holds by the names.
#include "boxprint.h"
#include "data_fixture.h"
#include "dataedit.h"
#include "datagrid.h"
#include "forms.h"
#include "menu.h"
#include "messagebox.h"
#include "messages.h"
#include "parts.h"
#include "passwords.h"
#include "qtprint.h"
#include "signed_in_main.h"
#include "ulogin.h"
#include "umain.h"
#include "uusuarios.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using nubora::Tmain;
using nubora::Tusuarios;
using nubora::data::checkPassword;
using nubora::data::PasswordCheck;
using nubora::test::part;
using nubora::widgets::Box;
using nubora::widgets::BoxIcon;
using nubora::widgets::DataEdit;
using nubora::widgets::DataGrid;
using Texts = std::vector<std::string>;

namespace {

using nubora::test::settle;

// What a user does in the window, by the names of its parts.
void click(const QWidget* w, const char* button)
{
    QTest::mouseClick(part<QPushButton>(w, button), Qt::LeftButton);
    settle();
}

// Types 'text' key by key into the widget with the focus.
void keys(QWidget* box, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClicks(box, QString(c));
        else
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Replaces the text of an edit as a user would: select all, type.
void type(const QWidget* w, const char* edit, const QString& text)
{
    auto* box = part<QLineEdit>(w, edit);
    box->setFocus();
    box->selectAll();
    if (text.isEmpty())
        QTest::keyClick(box, Qt::Key_Delete);
    keys(box, text);
}

// Chooses a group in the entry panel's list with the arrow keys.
void chooseGroup(const QWidget* w, const QString& group)
{
    auto* list = part<QComboBox>(w, "ComboBox1");
    list->setFocus();
    for (int i = 0; i <= list->count() && list->currentText() != group; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->currentText(), group);
}

DataGrid* grid(const QWidget* w) { return part<DataGrid>(w, "DBGrid1"); }

Texts listed(const QWidget* w)
{
    Texts users;
    const QAbstractItemModel* model = grid(w)->model();
    for (int row = 0; row < model->rowCount(); ++row)
        users.push_back(model->index(row, 0).data().toString().toStdString());
    return users;
}

void clickUser(const QWidget* w, const std::string& user)
{
    const Texts users = listed(w);
    const auto found = std::find(users.begin(), users.end(), user);
    ASSERT_NE(found, users.end()) << user;
    const QModelIndex index = grid(w)->model()->index(int(found - users.begin()), 0);
    QTest::mouseClick(grid(w)->viewport(), Qt::LeftButton, {}, grid(w)->visualRect(index).center());
    settle();
    ASSERT_EQ(grid(w)->currentIndex().row(), index.row());
}

bool browsing(const QWidget* w)
{
    return part<QWidget>(w, "Panel1")->isVisible() && !part<QWidget>(w, "Panel2")->isVisible();
}

bool enteringNewUser(const QWidget* w)
{
    return !part<QWidget>(w, "Panel1")->isVisible() && part<QWidget>(w, "Panel2")->isVisible();
}

QString entries(const QWidget* w)
{
    QStringList texts;
    for (const char* edit : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5"})
        texts << part<QLineEdit>(w, edit)->text();
    texts << part<QComboBox>(w, "ComboBox1")->currentText();
    return texts.join('|');
}

// The stored passwords of the seeded users, made once for the binary.
const std::string& rootHash()
{
    static const std::string hash = nubora::data::hashPassword("Root2026").toStdString();
    return hash;
}

const std::string& anaHash()
{
    static const std::string hash = nubora::data::hashPassword("Ana2026").toStdString();
    return hash;
}

const Box kNameTaken{"Ya existe un Usuario con ese Nombre, Verifique!", "Usuario no Valido!", BoxIcon::Warning};
const Box kNameMalformed{"El nombre de usuario no puede empezar ni terminar con espacios, ni llevar espacios "
                         "especiales, caracteres invisibles ni caracteres de control, Verifique!",
                         "Usuario no Valido!", BoxIcon::Warning};

class UsuariosTest : public ::testing::Test {
protected:
    UsuariosTest() : sql(nubora::test::TestDatabase::instance().connect("utf8mb4"))
    {
        sql.exec("DELETE FROM log");
        sql.exec("DELETE FROM users");
        sql.exec("ALTER TABLE users DROP CONSTRAINT IF EXISTS usuario_sin_espacios");
        sql.exec("DROP TRIGGER IF EXISTS users_espera");
        if (nubora::test::shapeHasUserKeys()) {
            // A test of a database from before user names were unique drops
            // the index; a shop's key-less users never had one.
            sql.exec("ALTER TABLE users ADD UNIQUE KEY IF NOT EXISTS users_usuario (usuario)");
            sql.exec("ALTER TABLE users AUTO_INCREMENT = 1");
        }
        // root and ana hold hashes; beto a password kept as typed.
        sql.exec("INSERT INTO users (usuario, password, nombre, telefonos, email, grupo) VALUES "
                 "('root', " +
                 sql.quote(rootHash()) +
                 ", 'Raúl Ortiz', '55 1234 5678', 'raul@tienda.mx', 'Admin'), "
                 "('ana', " +
                 sql.quote(anaHash()) +
                 ", 'Ana Peña', '55 8765 4321', 'ana@tienda.mx', 'Vendedor'), "
                 "('beto', 'Beto2026', 'Beto Ruiz', NULL, NULL, 'Contador')");
        main.open();
    }

    std::vector<Tusuarios*> windows() const { return nubora::test::childrenOf<Tusuarios>(*main); }

    // Herramientas > Administrar usuarios: the window it opened.
    Tusuarios* openWindow() { return nubora::test::openFromMenu<Tusuarios>(*main, "Adminusuarios1"); }

    // A users row as stored: nombre|telefonos|email|grupo, NULL as "NULL".
    std::string user(const std::string& name)
    {
        return stored("CONCAT_WS('|', IFNULL(nombre, 'NULL'), IFNULL(telefonos, 'NULL'), IFNULL(email, 'NULL'), "
                      "IFNULL(grupo, 'NULL'))",
                      name);
    }

    std::string password(const std::string& name) { return stored("password", name); }

    // 'what' of the one row of 'name'.
    std::string stored(const std::string& what, const std::string& name)
    {
        const auto rows = sql.rows("SELECT " + what + " FROM users WHERE BINARY usuario = " + sql.quote(name));
        if (rows.size() != 1)
            return std::to_string(rows.size()) + " rows";
        return rows[0][0].value_or("NULL");
    }

    long users() { return std::stol(sql.scalar("SELECT COUNT(*) FROM users").value()); }

    // Signs in with the login dialog of another workstation's nubora.
    bool signsIn(const QString& name, const QString& typed)
    {
        Tmain other;
        nubora::test::configure(other.connection(), nubora::test::TestDatabase::instance().name());
        other.connection().open();
        nubora::Tlogin dialog(other.connection(), other.loginRecord());
        dialog.setWorkstationLookup([] { return nubora::signin::Workstation{"caja-sur", "10.1.2.4"}; });
        part<QLineEdit>(&dialog, "Edit1")->setText(name);
        part<QLineEdit>(&dialog, "Edit2")->setText(typed);
        part<QPushButton>(&dialog, "Button1")->click();
        return dialog.result() == QDialog::Accepted;
    }

    static void expectHashOf(const std::string& stored, const QString& typed)
    {
        EXPECT_TRUE(nubora::data::isPasswordHash(QString::fromStdString(stored))) << stored;
        EXPECT_EQ(checkPassword(QString::fromStdString(stored), typed), PasswordCheck::Matches) << stored;
    }

    nubora::test::SqlConnection sql; // a second session, for fixtures and checks
    nubora::test::SignedInMain main; // connected and shown, without a login record
    nubora::widgets::BoxRecorder& boxes = main.boxes();
};

TEST_F(UsuariosTest, OpensFromTheMenuBrowsingTheUsers)
{
    Tusuarios* w = openWindow();
    ASSERT_NE(w, nullptr);
    auto* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(w->windowTitle(), "Administracion de Usuarios");
    EXPECT_EQ(w->size(), QSize(605, 360));
    EXPECT_FALSE(frame->isMaximized());
    const QRect area = main->mdiArea()->viewport()->rect();
    EXPECT_LE(std::abs(frame->geometry().center().x() - area.center().x()), 1);
    EXPECT_TRUE(browsing(w));

    // The list at the right, the full height; the edit panel below the rest.
    const auto place = [w](const char* name) {
        const QWidget* p = part<QWidget>(w, name);
        return QRect(p->mapTo(w, QPoint()), p->size());
    };
    EXPECT_EQ(place("DBGrid1"), QRect(605 - 157, 0, 157, 360));
    EXPECT_EQ(place("Panel1"), QRect(0, 360 - 185, 605 - 157, 185));
    EXPECT_EQ(grid(w)->model()->columnCount(), 1);
    EXPECT_EQ(grid(w)->model()->headerData(0, Qt::Horizontal).toString(), "Usuario");
    EXPECT_EQ(listed(w), (Texts{"root", "ana", "beto"}));
    EXPECT_EQ(grid(w)->currentIndex().row(), 0);
    EXPECT_EQ(part<DataEdit>(w, "DBEdit1")->text(), "Raúl Ortiz");
    EXPECT_EQ(part<DataEdit>(w, "DBEdit5")->text(), "Admin");

    // The captions, and both password boxes masked.
    const std::pair<const char*, const char*> captions[] = {{"Button1", "Nuevo"},
                                                            {"Button2", "Guardar Cambios"},
                                                            {"Button3", "Eliminar"},
                                                            {"Button5", "Cerrar"},
                                                            {"Button4", "Aceptar Usuario"}};
    for (const auto& [button, text] : captions)
        EXPECT_EQ(part<QPushButton>(w, button)->text(), text) << button;
    EXPECT_TRUE(part<DataEdit>(w, "DBEdit4")->isMasked());
    EXPECT_EQ(part<QLineEdit>(w, "Edit5")->echoMode(), QLineEdit::Password);
    const QComboBox* groups = part<QComboBox>(w, "ComboBox1");
    EXPECT_FALSE(groups->isEditable());
    ASSERT_EQ(groups->count(), 3);
    EXPECT_EQ(groups->itemText(0), "Admin");
    EXPECT_EQ(groups->itemText(1), "Vendedor");
    EXPECT_EQ(groups->itemText(2), "Contador");
    EXPECT_EQ(groups->currentIndex(), -1);

    // Each use of the command is a window of its own.
    EXPECT_NE(openWindow(), w);
    EXPECT_EQ(windows().size(), 2u);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(UsuariosTest, AddsAUserWhoThenSignsIn)
{
    Tusuarios* w = openWindow();
    click(w, "Button1");
    EXPECT_TRUE(enteringNewUser(w));
    EXPECT_EQ(QApplication::focusWidget(), part<QLineEdit>(w, "Edit1"));
    EXPECT_EQ(part<QWidget>(w, "Panel2")->height(), 360);
    EXPECT_EQ(part<nubora::data::Table>(w, "tusers")->state(), nubora::data::Dataset::State::Insert);

    type(w, "Edit1", "Carla Núñez");
    type(w, "Edit2", "55 0000 1111");
    type(w, "Edit3", "carla@tienda.mx");
    type(w, "Edit4", "carla");
    type(w, "Edit5", "Carla€ł2026");
    chooseGroup(w, "Vendedor");
    click(w, "Button4");

    EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text.toStdString();
    EXPECT_EQ(user("carla"), "Carla Núñez|55 0000 1111|carla@tienda.mx|Vendedor");
    expectHashOf(password("carla"), "Carla€ł2026");
    EXPECT_TRUE(signsIn("carla", "Carla€ł2026"));
    EXPECT_FALSE(signsIn("carla", "carla€ł2026"));

    // Back to browsing, on the first user.
    EXPECT_TRUE(browsing(w));
    EXPECT_EQ(listed(w), (Texts{"root", "ana", "beto", "carla"}));
    EXPECT_EQ(grid(w)->currentIndex().row(), 0);
    EXPECT_EQ(part<DataEdit>(w, "DBEdit1")->text(), "Raúl Ortiz");

    // The next "Nuevo" shows what was typed for carla.
    click(w, "Button1");
    EXPECT_TRUE(enteringNewUser(w));
    EXPECT_EQ(entries(w), "Carla Núñez|55 0000 1111|carla@tienda.mx|carla|Carla€ł2026|Vendedor");
}

TEST_F(UsuariosTest, NoGroupChosenStoresAnEmptyGroup)
{
    Tusuarios* w = openWindow();
    click(w, "Button1");
    type(w, "Edit4", "dora");
    type(w, "Edit5", "Dora2026");
    click(w, "Button4");
    EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text.toStdString();
    EXPECT_EQ(user("dora"), "|||"); // empty texts, not NULL
    expectHashOf(password("dora"), "Dora2026");
}

TEST_F(UsuariosTest, SavesTheChangedColumnsLeavingTheStoredHash)
{
    Tusuarios* w = openWindow();
    clickUser(w, "ana");
    // The password box visited, nothing typed into it.
    part<DataEdit>(w, "DBEdit4")->setFocus();
    QTest::keyClick(part<DataEdit>(w, "DBEdit4"), Qt::Key_End);
    type(w, "DBEdit5", "admin"); // free text, lower case kept
    type(w, "DBEdit2", "55 2222 3333");
    click(w, "Button2");
    EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text.toStdString();
    EXPECT_EQ(user("ana"), "Ana Peña|55 2222 3333|ana@tienda.mx|admin");
    EXPECT_EQ(password("ana"), anaHash());
    EXPECT_EQ(password("root"), rootHash());
    EXPECT_EQ(grid(w)->currentIndex().row(), 0); // read again, on the first user
    EXPECT_TRUE(browsing(w));

    // A password kept as typed stays as it is too.
    clickUser(w, "beto");
    type(w, "DBEdit1", "Alberto Ruiz");
    click(w, "Button2");
    EXPECT_EQ(user("beto"), "Alberto Ruiz|NULL|NULL|Contador");
    EXPECT_EQ(password("beto"), "Beto2026");
}

// Every way a typed password is posted: it is stored as its hash. It holds
// a character the table's text cannot ("ł"): only its hash is stored.
const QString kNewPassword = QStringLiteral("Nueva€ł2026");

struct PasswordPath {
    const char* name;
    std::function<void(Tusuarios*)> post;
};

void PrintTo(const PasswordPath& p, std::ostream* os) { *os << p.name; }

class PasswordPosted : public UsuariosTest, public ::testing::WithParamInterface<PasswordPath> {};

TEST_P(PasswordPosted, AsItsHashOnly)
{
    Tusuarios* w = openWindow();
    clickUser(w, "ana");
    // A click into the masked box, then typing: the whole is replaced.
    auto* box = part<DataEdit>(w, "DBEdit4");
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
    keys(box, kNewPassword);
    GetParam().post(w);
    settle();

    EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text.toStdString();
    const std::string stored = password("ana");
    EXPECT_NE(stored, anaHash());
    expectHashOf(stored, kNewPassword);
    EXPECT_EQ(checkPassword(QString::fromStdString(stored), "Ana2026"), PasswordCheck::Refused);
    EXPECT_EQ(user("ana"), "Ana Peña|55 8765 4321|ana@tienda.mx|Vendedor");
    EXPECT_EQ(password("root"), rootHash());
    EXPECT_TRUE(signsIn("ana", kNewPassword));
}

INSTANTIATE_TEST_SUITE_P(Paths, PasswordPosted,
                         ::testing::Values(PasswordPath{"GuardarCambios", [](Tusuarios* w) { click(w, "Button2"); }},
                                           PasswordPath{"AnotherUserClicked",
                                                        [](Tusuarios* w) { clickUser(w, "beto"); }},
                                           // The list moves while the box still holds the typed text.
                                           PasswordPath{"ListMovedWithTheTextInTheBox",
                                                        [](Tusuarios* w) {
                                                            ASSERT_TRUE(part<DataEdit>(w, "DBEdit4")->hasFocus());
                                                            grid(w)->selectRow(2);
                                                            settle();
                                                            ASSERT_EQ(listed(w)[size_t(grid(w)->currentIndex().row())],
                                                                      "beto");
                                                        }},
                                           PasswordPath{"Nuevo", [](Tusuarios* w) { click(w, "Button1"); }}),
                         [](const auto& info) { return std::string(info.param.name); });

// A password with ñ and accents, kept as typed by the database: it signs in,
// which stores its hash; it signs in again against the hash; a new one set
// here signs in in its place.
TEST_F(UsuariosTest, AnAccentedPasswordSignsInBeforeAndAfterItsHashAndAfterAChange)
{
    sql.exec("INSERT INTO users (usuario, password, grupo) VALUES ('ñoño', 'Contraseña Ñandú ¿€?', 'Vendedor')");
    const QString typed = QStringLiteral("Contraseña Ñandú ¿€?");
    // The name compared as text, not as bytes of this session's UTF-8.
    const auto password = [this](const char*) {
        return sql.scalar("SELECT password FROM users WHERE usuario = 'ñoño'").value();
    };
    EXPECT_FALSE(signsIn(QStringLiteral("ñoño"), QStringLiteral("Contrasena Nandu ¿€?")));
    EXPECT_EQ(password("ñoño"), "Contraseña Ñandú ¿€?");
    EXPECT_TRUE(signsIn(QStringLiteral("ÑOÑO"), typed));
    expectHashOf(password("ñoño"), typed);
    EXPECT_TRUE(signsIn(QStringLiteral("ñoño"), typed));

    boxes.clear(); // the refused sign-in's
    Tusuarios* w = openWindow();
    clickUser(w, "ñoño");
    auto* box = part<DataEdit>(w, "DBEdit4");
    box->setFocus();
    keys(box, QStringLiteral("Piñata ÁÉÍÓÚ 2027"));
    click(w, "Button2");
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{});
    expectHashOf(password("ñoño"), QStringLiteral("Piñata ÁÉÍÓÚ 2027"));
    EXPECT_TRUE(signsIn(QStringLiteral("ñoño"), QStringLiteral("Piñata ÁÉÍÓÚ 2027")));
    EXPECT_FALSE(signsIn(QStringLiteral("ñoño"), typed));
}

// The entry panel's texts go into the row as typed: SQL metacharacters and
// control characters stored as they are, a text past its column cut to the
// width; a NUL or a character latin1 lacks is refused naming the field,
// with nothing stored and the entries kept. The name alone takes no
// control character (a name that could pass for another's, below).
TEST_F(UsuariosTest, HostileEntriesAreStoredAsTypedOrRefusedByName)
{
    Tusuarios* w = openWindow();
    const QString hostile = QStringLiteral("O'B\\'; DROP TABLE users; -- \"`\t\x1bñ") + QString(200, u'x');
    for (const auto& [edit, field, text] : {std::tuple{"Edit1", "nombre", QStringLiteral("Ana") + QChar(u'\0')},
                                            std::tuple{"Edit4", "usuario", QStringLiteral("Аня")}}) {
        click(w, "Button1");
        for (const char* other : {"Edit1", "Edit2", "Edit3", "Edit4"})
            part<QLineEdit>(w, other)->setText(QStringLiteral("bien"));
        part<QLineEdit>(w, edit)->setText(text);
        boxes.clear();
        click(w, "Button4");
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_TRUE(boxes.boxes()[0].text.startsWith(QStringLiteral("El campo '%1' no admite el carácter").arg(field)))
            << boxes.boxes()[0].text.toStdString();
        EXPECT_EQ(users(), 3);
        EXPECT_TRUE(enteringNewUser(w));
        EXPECT_EQ(part<QLineEdit>(w, edit)->text(), text);
        part<QLineEdit>(w, edit)->setText(QStringLiteral("bien"));
        click(w, "Button4"); // mended, the same press stores it
        EXPECT_EQ(users(), 4);
        sql.exec("DELETE FROM users WHERE usuario = 'bien'");
        clickUser(w, "root");
    }

    click(w, "Button1");
    for (const char* edit : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5"})
        part<QLineEdit>(w, edit)->setText(hostile);
    boxes.clear();
    click(w, "Button4");
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{kNameMalformed});
    EXPECT_EQ(users(), 3);
    EXPECT_TRUE(enteringNewUser(w));

    const QString hostileName = QStringLiteral("O'B\\'; DROP TABLE users; -- \"`ñ") + QString(200, u'x');
    part<QLineEdit>(w, "Edit4")->setText(hostileName);
    boxes.clear();
    click(w, "Button4");
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{});
    const std::string name = hostileName.left(30).toStdString();
    EXPECT_EQ(user(name), hostile.left(80).toStdString() + "|" + hostile.left(40).toStdString() + "|" +
                              hostile.left(80).toStdString() + "|");
    expectHashOf(password(name), hostile);
    EXPECT_TRUE(signsIn(hostileName.left(30), hostile));
}

TEST_F(UsuariosTest, DeletesAtOnceBackOnTheFirstUser)
{
    Tusuarios* w = openWindow();
    clickUser(w, "beto");
    click(w, "Button3");
    EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text.toStdString();
    EXPECT_EQ(user("beto"), "0 rows");
    EXPECT_EQ(listed(w), (Texts{"root", "ana"}));
    EXPECT_EQ(grid(w)->currentIndex().row(), 0);
    EXPECT_EQ(part<DataEdit>(w, "DBEdit1")->text(), "Raúl Ortiz");
    EXPECT_TRUE(browsing(w));
}

// The new row dropped by selecting another user: "Aceptar Usuario" fails,
// nothing is stored, the entries and the mode stay.
TEST_F(UsuariosTest, AcceptAfterTheNewRowWasAbandonedFails)
{
    Tusuarios* w = openWindow();
    click(w, "Button1");
    type(w, "Edit4", "eva");
    type(w, "Edit5", "Eva2026");
    chooseGroup(w, "Contador");
    clickUser(w, "ana");
    EXPECT_EQ(listed(w), (Texts{"root", "ana", "beto"}));
    click(w, "Button4");

    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text,
              nubora::data::messages::onBehalfOf("tusers", nubora::data::messages::notEditing()));
    EXPECT_EQ(boxes.boxes()[0].icon, BoxIcon::Error);
    EXPECT_EQ(users(), 3);
    EXPECT_EQ(user("ana"), "Ana Peña|55 8765 4321|ana@tienda.mx|Vendedor");
    EXPECT_EQ(password("ana"), anaHash());
    EXPECT_TRUE(enteringNewUser(w));
    EXPECT_EQ(entries(w), "|||eva|Eva2026|Contador");
}

// A server that refuses the row (here, a rule of the shop's own on the
// names): the box, nothing stored, the mode and the entries kept; once
// mended, the same press stores the user with the hash of what is typed.
TEST_F(UsuariosTest, ARefusedNewUserKeepsTheModeAndTheEntries)
{
    sql.exec("ALTER TABLE users ADD CONSTRAINT usuario_sin_espacios CHECK (usuario NOT LIKE '% %')");
    Tusuarios* w = openWindow();
    click(w, "Button1");
    type(w, "Edit1", "Otra Ana");
    type(w, "Edit4", "ana dos");
    type(w, "Edit5", "Otra2026");
    click(w, "Button4");

    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_TRUE(boxes.boxes()[0].text.startsWith("tusers: CONSTRAINT `usuario_sin_espacios` failed"))
        << boxes.boxes()[0].text.toStdString();
    EXPECT_EQ(users(), 3);
    EXPECT_EQ(password("ana"), anaHash());
    EXPECT_TRUE(enteringNewUser(w));
    EXPECT_EQ(entries(w), "Otra Ana|||ana dos|Otra2026|");

    type(w, "Edit4", "ana2");
    click(w, "Button4");
    EXPECT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(user("ana2"), "Otra Ana|||");
    expectHashOf(password("ana2"), "Otra2026");
    EXPECT_TRUE(browsing(w));
}

// A user name is one user's, and looks like no other: "Aceptar Usuario"
// refuses a name another user has, by the sign-in's rule (any letter case)
// and by the column's collation (its accents), and a name that could pass
// for another's (pasted in: blanks at its ends, spaces other than the plain
// one, invisible and control characters, in latin1 or not): its box, the
// focus on the name, nothing stored, the new user still pending with its
// entries. A plain space inside a name is no trick.
TEST_F(UsuariosTest, ANewUserWhoseNameIsTakenOrCouldPassForAnothersIsRefused)
{
    const struct {
        const char* name;
        QString text;
        const Box& box;
    } cases[] = {
        {"another's", QStringLiteral("root"), kNameTaken},
        {"in upper case", QStringLiteral("ROOT"), kNameTaken},
        {"accented", QStringLiteral("Ána"), kNameTaken},
        {"a leading blank", QStringLiteral(" ana"), kNameMalformed},
        {"a trailing blank", QStringLiteral("Root "), kNameMalformed},
        {"a no-break space", QStringLiteral("ana\u00A0"), kNameMalformed},
        {"an em space", QStringLiteral("an\u2003a"), kNameMalformed},
        {"a soft hyphen", QStringLiteral("an\u00ADa"), kNameMalformed},
        {"a zero-width space", QStringLiteral("ana\u200B"), kNameMalformed},
        {"a tab", QStringLiteral("an\ta"), kNameMalformed},
        {"a C1 control", QStringLiteral("ana\u0085"), kNameMalformed},
    };
    Tusuarios* w = openWindow();
    click(w, "Button1");
    type(w, "Edit5", "Otra2026");
    chooseGroup(w, "Vendedor");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        part<QLineEdit>(w, "Edit4")->setText(c.text);
        click(w, "Button4");
        EXPECT_EQ(boxes.boxes(), std::vector<Box>{c.box});
        EXPECT_EQ(QApplication::focusWidget(), part<QLineEdit>(w, "Edit4"));
        EXPECT_EQ(users(), 3);
        EXPECT_TRUE(enteringNewUser(w));
        EXPECT_EQ(part<QLineEdit>(w, "Edit4")->text(), c.text);
        EXPECT_EQ(part<nubora::data::Table>(w, "tusers")->state(), nubora::data::Dataset::State::Insert);
    }
    EXPECT_EQ(user("root"), "Raúl Ortiz|55 1234 5678|raul@tienda.mx|Admin");
    EXPECT_EQ(password("root"), rootHash());

    // A name of its own is stored.
    boxes.clear();
    type(w, "Edit4", "rosa maria");
    click(w, "Button4");
    EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text.toStdString();
    EXPECT_EQ(user("rosa maria"), "|||Vendedor");
    EXPECT_TRUE(browsing(w));
}

// The window has no box for a user's name, but its row may be given another
// (as a user's automation would): "Guardar Cambios" refuses another user's
// name and one that could pass for another's, and saves the row's own name
// in another letter case.
TEST_F(UsuariosTest, SavingAUserUnderAnotherUsersNameIsRefused)
{
    Tusuarios* w = openWindow();
    auto* tusers = part<nubora::data::Table>(w, "tusers");
    clickUser(w, "beto");
    tusers->edit();
    tusers->fieldByName("usuario").setAsString("ANA");
    click(w, "Button2");
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{kNameTaken});
    EXPECT_EQ(QApplication::focusWidget(), grid(w));
    EXPECT_EQ(user("beto"), "Beto Ruiz|NULL|NULL|Contador");
    EXPECT_EQ(user("ana"), "Ana Peña|55 8765 4321|ana@tienda.mx|Vendedor");
    EXPECT_EQ(users(), 3);

    boxes.clear();
    tusers->fieldByName("usuario").setAsString(" beto");
    click(w, "Button2");
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{kNameMalformed});
    EXPECT_EQ(user("beto"), "Beto Ruiz|NULL|NULL|Contador");

    boxes.clear();
    tusers->fieldByName("usuario").setAsString("Beto");
    click(w, "Button2");
    EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text.toStdString();
    EXPECT_EQ(user("Beto"), "Beto Ruiz|NULL|NULL|Contador");
}

// A new user saved while the server froze at its INSERT (a lock the INSERT
// waits on, past the connection's wait for an answer): the box of the lost
// answer, the entries kept; "Aceptar Usuario" pressed again stores the user
// once, without taking the user for another of the same name, whether the
// first INSERT was stored meanwhile or the server never ran it (its
// session killed while it waited). The window is back browsing, the user
// listed, and signs in.
TEST_F(UsuariosTest, ANewUserSavedAgainAfterALostAnswerIsStoredOnce)
{
    sql.exec("CREATE TABLE IF NOT EXISTS cerrojo (n INT)");
    sql.exec("DELETE FROM cerrojo");
    sql.exec("INSERT INTO cerrojo VALUES (0)");
    sql.exec("CREATE TRIGGER users_espera BEFORE INSERT ON users FOR EACH ROW UPDATE cerrojo SET n = n + 1");
    nubora::data::Connection& db = main->connection();
    db.setReadTimeout(2);
    db.close();
    db.open();
    nubora::test::SqlConnection holder = nubora::test::TestDatabase::instance().connect();
    for (const bool storedMeanwhile : {true, false}) {
        SCOPED_TRACE(storedMeanwhile ? "stored meanwhile" : "never run");
        sql.exec("DELETE FROM users WHERE usuario = 'carla'");
        boxes.clear();
        Tusuarios* w = openWindow();
        click(w, "Button1");
        type(w, "Edit1", "Carla Núñez");
        type(w, "Edit4", "carla");
        type(w, "Edit5", "Carla2026");
        chooseGroup(w, "Vendedor");

        holder.exec("BEGIN");
        holder.exec("UPDATE cerrojo SET n = 0");
        const std::string session = std::to_string(db.lastSent().session);
        std::thread later([&holder, session, storedMeanwhile] {
            nubora::test::SqlConnection watcher = nubora::test::TestDatabase::instance().connect();
            // The process list shows the trigger's statement while it waits.
            const std::string waiting = "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + session +
                                        " AND INFO LIKE 'UPDATE cerrojo%'";
            for (int i = 0; i < 250 && watcher.scalar(waiting) == "0"; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (storedMeanwhile)
                std::this_thread::sleep_for(std::chrono::seconds(3)); // the answer lost, the retry waiting
            else
                watcher.exec("KILL CONNECTION " + session);
            holder.exec("COMMIT");
        });
        click(w, "Button4");
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_TRUE(boxes.boxes()[0].text.startsWith(QStringLiteral("tusers: ")))
            << boxes.boxes()[0].text.toStdString();
        EXPECT_EQ(boxes.boxes()[0].icon, BoxIcon::Error);
        EXPECT_TRUE(enteringNewUser(w));
        if (!storedMeanwhile) {
            later.join();
            EXPECT_EQ(users(), 3);
        }

        boxes.clear();
        click(w, "Button4");
        if (later.joinable())
            later.join();
        EXPECT_EQ(boxes.boxes(), std::vector<Box>{});
        EXPECT_EQ(users(), 4);
        EXPECT_EQ(user("carla"), "Carla Núñez|||Vendedor");
        EXPECT_TRUE(browsing(w));
        EXPECT_EQ(listed(w), (Texts{"root", "ana", "beto", "carla"}));
        EXPECT_TRUE(signsIn("carla", "Carla2026"));
        w->close();
        settle();
    }
}

// A database from before user names were unique, holding ana twice: each
// of the two can still be saved under its own name, so that the shop goes
// on working until it mends the names.
TEST_F(UsuariosTest, ANameHeldTwiceFromBeforeStaysEditable)
{
    sql.exec("ALTER TABLE users DROP INDEX IF EXISTS users_usuario");
    sql.exec("INSERT INTO users (usuario, password, grupo) VALUES ('ANA', 'x', 'Contador')");
    Tusuarios* w = openWindow();
    clickUser(w, "ANA");
    type(w, "DBEdit2", "55 4444 5555");
    click(w, "Button2");
    EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text.toStdString();
    EXPECT_EQ(user("ANA"), "NULL|55 4444 5555|NULL|Contador");
}

} // namespace
