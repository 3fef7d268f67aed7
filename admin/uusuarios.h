// The user administration window ("usuarios"): the accounts of users that
// may sign in, their names, phones, e-mail, password and group.
//
// Two modes. Browsing (on opening): the list of users at the right, the
// selected one's data in the edit panel below, saved with "Guardar
// Cambios", deleted with "Eliminar" (no question asked). A new user
// ("Nuevo"): a new row is pending in tusers and the entry panel takes the
// place of the edit panel until "Aceptar Usuario" stores it. A failure
// keeps the mode and what was typed. Every save and delete reads the list
// again, which then stands on its first user.
//
// users.password holds hashes only (passwords.h); with the server's own
// accounts (accounts.h) the key of the user's account, which the table
// never keeps. A password typed into the
// edit panel goes into the row as its hash when the box is left or the row
// is posted, whichever way it is posted (the buttons, or the list moving
// while a change is pending); the entry panel's password likewise. A
// password box left as it was assigns nothing, so the stored hash stays
// byte for byte.
//
// A user name is one user's, without regard to letter case, and looks like
// no other (data/usernames.h): "Aceptar Usuario" refuses a name another
// user has or one that could pass for another's, and "Guardar Cambios" a
// row whose name became such a name, each with a box; nothing is written.
// The data layer checks the name just before it writes (data::UsersTable),
// so a new user posted again after a lost answer is found stored, not
// taken for another user of the same name.
#pragma once

#include "datalayer.h"
#include "form.h"

#include <functional>
#include <memory>

class QMdiArea;

namespace Ui {
class Tusuarios;
}

namespace nubora {

class Tusuarios final : public widgets::Form {
    Q_OBJECT
public:
    explicit Tusuarios(data::Connection& db1, QWidget* parent = nullptr);
    ~Tusuarios() override;

    // A new window, a child of 'area' centred in it.
    static Tusuarios* open(data::Connection& db1, QMdiArea& area);

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Button1Click();
    void Button4Click();
    void Button2Click();
    void Button3Click();
    void Button5Click();
    bool postOrRefuseName(QWidget* focus, const std::function<void()>& assign);

    // The pending row's password is only ever a hash: of the text typed
    // into the password box, of the entry panel's password, or of a text
    // assigned in any other way (passwordAssigned), just before a post.
    void setPassword(const data::Secret& typed);
    void assignTypedPassword();
    void passwordAssigned(const data::Field* field);
    void hashTypedPassword();

    std::unique_ptr<Ui::Tusuarios> ui;
    data::UsersTable* tusers; // users, every column
    data::DataSource* DataSource1;
    bool typedPassword_ = false; // the pending row holds a password as typed
    bool hashing_ = false;       // hashTypedPassword is assigning the hash
};

} // namespace nubora
