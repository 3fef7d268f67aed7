#include "ulogin.h"

#include "application.h"
#include "guard.h"
#include "messagebox.h"
#include "passwords.h"
#include "signin.h"
#include "ui_ulogin.h"
#include "usernames.h"

#include <QDateTime>
#include <QEventLoop>
#include <QKeyEvent>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace nubora {

Tlogin::Tlogin(data::Connection& db1, data::Table& tlog, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::Tlogin>()), QUsuarios(new data::Query(db1, QStringLiteral("QUsuarios"), this)),
      qpassword_(new data::Query(db1, QStringLiteral("qpassword"), this)), db1_(db1), tlog_(tlog)
{
    ui->setupUi(this);
    setFixedSize(236, 144);
    ui->Edit1->setFocus();
    ui->Edit1->installEventFilter(this);
    ui->Edit2->installEventFilter(this);
    widgets::on(ui->Button1, &QPushButton::clicked, this, &Tlogin::Button1Click);
    widgets::on(ui->Button2, &QPushButton::clicked, this, &Tlogin::Button2Click);
}

Tlogin::~Tlogin() = default;

void Tlogin::setWorkstationLookup(std::function<signin::Workstation()> lookup)
{
    lookupWorkstation_ = std::move(lookup);
}

void Tlogin::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        widgets::guard([this] { FormShow(); });
}

// The server selection ends with db1 connected, or with the profile's
// account refused (Tservidor): then only a user's own server account signs in.
void Tlogin::FormShow()
{
    if (!servidor || servidor->exec() != QDialog::Accepted) {
        widgets::requestTermination();
        return;
    }
    withoutProfile_ = !db1_.isConnected();
}

// Enter in the edits: the dialog's default button must not see it.
bool Tlogin::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == ui->Edit1)
                widgets::guard([this] { Edit1KeyPress(); });
            else if (watched == ui->Edit2)
                widgets::guard([this] { Edit2KeyPress(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Tlogin::Edit1KeyPress() { ui->Edit2->setFocus(); }

void Tlogin::Edit2KeyPress() { Button1Click(); }

void Tlogin::Button1Click()
{
    if (withoutProfile_) {
        signInWithoutProfile();
        return;
    }
    // With the server's own accounts the server checks the name and password.
    if (data::serverAccountsMode(db1_)) {
        signInWithOwnAccount();
        return;
    }
    // Every attempt reads the accounts afresh.
    QUsuarios->setSql(QStringLiteral("select usuario, password from users"));
    QUsuarios->open();
    const QString user = ui->Edit1->text();
    const data::Secret typed(ui->Edit2->text());
    if (!QUsuarios->locate(QStringLiteral("usuario"), user, true)) {
        refuse(ui->Edit1);
        return;
    }
    // A name that two accounts hold (a database from before user names were
    // unique) signs in to neither: which of them is meant, and so its group,
    // is unknown. Whoever types the password of one of them is told why;
    // anyone else is refused as for a wrong password.
    const data::Field& usuario = QUsuarios->fieldByName(QStringLiteral("usuario"));
    const data::Field& password = QUsuarios->fieldByName(QStringLiteral("password"));
    std::vector<QString> namesakes; // the stored passwords of every account of the name
    for (int row = 0; row < QUsuarios->recordCount(); ++row)
        if (data::sameUserName(QUsuarios->textAt(row, usuario), user))
            namesakes.push_back(QUsuarios->textAt(row, password));
    if (namesakes.size() > 1) {
        const bool theirs = std::any_of(namesakes.begin(), namesakes.end(), [&](const QString& stored) {
            return data::checkPassword(stored, typed) != data::PasswordCheck::Refused;
        });
        if (theirs)
            refuse(ui->Edit1, QStringLiteral("Este nombre de usuario pertenece a más de una cuenta; pida al "
                                             "Administrador del Sistema que lo corrija."));
        else
            refuse(ui->Edit2);
        return;
    }
    const QString stored = password.asString();
    const data::PasswordCheck check = data::checkPassword(stored, typed);
    if (check == data::PasswordCheck::Refused) {
        refuse(ui->Edit2);
        return;
    }
    if (check == data::PasswordCheck::MatchesKeptAsTyped) {
        // Its hash in its place, in the row just checked: the first of the
        // name as stored whose password is not a hash yet. Neither the typed
        // password nor the stored one is in the statement, which a server
        // may keep in its query log.
        qpassword_->setSql(QStringLiteral("UPDATE users SET password = ? "
                                          "WHERE BINARY usuario = ? AND BINARY password NOT LIKE ? LIMIT 1"),
                           {data::hashPassword(typed), QUsuarios->fieldByName(QStringLiteral("usuario")).asString(),
                            QLatin1String(data::kPasswordHashPrefix) + u'%'});
        qpassword_->execSql();
    }
    OpenSessionRecord();
    // Signed in: the password box keeps nothing.
    QString text = ui->Edit2->text();
    ui->Edit2->clear();
    data::wipe(text);
}

// The typed name and password open a session of the user's own server
// account, which then carries the whole run: the login record, every
// window, the supervision and every reconnect. A name the server does not
// know and a wrong password are one refusal, as the server tells no
// difference.
void Tlogin::signInWithOwnAccount()
{
    switch (data::signInWithOwnAccount(db1_, ui->Edit1->text(), data::Secret(ui->Edit2->text()))) {
    case data::OwnSignIn::Refused:
        refuse(ui->Edit2);
        return;
    case data::OwnSignIn::NoUsersRow:
        refuse(ui->Edit1);
        return;
    case data::OwnSignIn::SignedIn:
        break;
    }
    OpenSessionRecord();
    QString text = ui->Edit2->text();
    ui->Edit2->clear();
    data::wipe(text);
}

// The server refused the profile's account (its password changed, say), so
// the mode of the database is unknown. The typed name and password open the
// user's own account with the profile's host, port, database and
// certificates, as in the mode; the sign-in goes on only when that session
// itself reads the mode from the database and finds the user's row, as
// signInWithOwnAccount does after the profile's session. So nothing signs
// in here that the mode's own sign-in would refuse, and the default mode,
// whose users only the profile's account may read, signs in no one. Every
// refusal is one text, after the same delay.
void Tlogin::signInWithoutProfile()
{
    const QString refusal = QStringLiteral("Nombre de usuario o contraseña no válidos, favor de verificar.\rEl "
                                           "servidor rechazó la cuenta del perfil de este equipo: sin ella solo "
                                           "se entra con la cuenta propia de un usuario de «cuentas del "
                                           "servidor».");
    if (data::signInWithOwnAccount(db1_, ui->Edit1->text(), data::Secret(ui->Edit2->text())) !=
        data::OwnSignIn::SignedIn) {
        refuse(ui->Edit2, refusal);
        return;
    }
    if (!data::serverAccountsMode(db1_)) {
        db1_.close();
        refuse(ui->Edit2, refusal);
        return;
    }
    OpenSessionRecord();
    QString text = ui->Edit2->text();
    ui->Edit2->clear();
    data::wipe(text);
}

// A refused attempt costs at least the delay, and says so only then. The
// dialog takes no input while it waits, but keeps painting.
void Tlogin::refuse(QWidget* focus, const QString& text)
{
    QEventLoop wait;
    QTimer::singleShot(kRefusalDelayMs, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    widgets::messageBox(text.isEmpty() ? QStringLiteral("Nombre de usuario o contraseña no válidos, favor de verificar")
                                       : text,
                        QStringLiteral("Aviso"), widgets::BoxIcon::Warning);
    focus->setFocus();
}

void Tlogin::Button2Click() { widgets::requestTermination(); }

void Tlogin::OpenSessionRecord()
{
    // Without a name and an address there is no login record to write.
    const signin::Workstation workstation = lookupWorkstation_();
    const QString user = ui->Edit1->text();

    data::Table& tlog = tlog_;
    tlog.open();
    // Under the user's own account the server stamps the record: it takes
    // the name as stored, its own clock and the address it sees, and
    // nothing else (data::serverStamp). None in the default mode.
    const std::optional<data::ServerStamp> stamp = data::serverStamp(db1_, tlog.name());
    // A record whose save lost its answer stays pending: saved again, it is
    // stored once, with this attempt's times. Under the user's own account
    // it goes again as it was sent, the entry the server's and no role
    // allowed to change it afterwards; a pending record of another user
    // (who signed in at this dialog before) is left as it may be stored.
    const bool pending = tlog.state() == data::Dataset::State::Insert && tlog.insertUnsettled();
    if (pending && stamp && tlog.fieldByName(QStringLiteral("usuario")).asString() != stamp->usuario)
        tlog.cancel();
    const bool resent = pending && stamp && tlog.state() == data::Dataset::State::Insert;
    if (tlog.state() != data::Dataset::State::Insert)
        tlog.insert();
    try {
        if (!resent) {
            const QDateTime t1 = stamp ? stamp->at : QDateTime::currentDateTime();
            const QDateTime t2 = stamp ? stamp->at : QDateTime::currentDateTime();
            tlog.fieldByName(QStringLiteral("usuario")).setAsString(stamp ? stamp->usuario : user);
            tlog.fieldByName(QStringLiteral("fe_login")).setAsDateTime(t1);
            tlog.fieldByName(QStringLiteral("time_in")).setAsDateTime(t2);
            tlog.fieldByName(QStringLiteral("fe_exit")).setAsDateTime(t1);
            tlog.fieldByName(QStringLiteral("time_out")).setAsDateTime(t2);
            tlog.fieldByName(QStringLiteral("nhost")).setAsString(workstation.name);
            tlog.fieldByName(QStringLiteral("ip")).setAsString(stamp ? stamp->ip : workstation.ipv4);
            tlog.fieldByName(QStringLiteral("estado")).setAsString(QStringLiteral("SI"));
        }
        tlog.post();
    } catch (...) {
        // The next attempt starts from a clean table, unless the record may
        // have been stored.
        if (tlog.state() == data::Dataset::State::Insert && !tlog.insertUnsettled())
            tlog.cancel();
        throw;
    }
    // The caption names the user as the record does: under the user's own
    // account the name as stored, whatever its letter case as typed.
    const QString named = stamp ? tlog.fieldByName(QStringLiteral("usuario")).asString() : user;
    emit loginRecordOpened();
    // The host the server selection chose, unless the session is on another
    // of the profile's hosts.
    emit mainCaption(captionFor(named, db1_.sessionHost() == db1_.host() ? windowTitle() : db1_.sessionHost()));
    accept();
}

QString Tlogin::captionFor(const QString& user, const QString& host)
{
    return QStringLiteral("nubora - Open Source Version - Conectado como ") + user + QStringLiteral(" en ") + host;
}

} // namespace nubora
