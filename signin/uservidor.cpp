#include "uservidor.h"

#include "application.h"
#include "guard.h"
#include "messagebox.h"
#include "signin.h"
#include "ui_uservidor.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QShowEvent>
#include <QStringDecoder>

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace nubora {

namespace {

// The class of an error as its name reads in nubora's code, without the
// namespaces.
QString className(const std::exception& error)
{
    const char* mangled = typeid(error).name();
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && plain ? plain : mangled);
    std::free(plain);
    const qsizetype scope = name.lastIndexOf(QLatin1String("::"));
    return scope < 0 ? name : name.mid(scope + 2);
}

void reportProfileFileError(const std::exception& error)
{
    widgets::messageBox(exceptionReport(error), QApplication::applicationDisplayName(), widgets::BoxIcon::None);
}

} // namespace

QString exceptionReport(const std::exception& error)
{
    return QStringLiteral("EXCEPTION CLASS   : %1\r\nEXCEPTION MESSAGE : %2\r\n")
        .arg(className(error), widgets::exceptionMessage(error));
}

Tservidor::Tservidor(data::Connection& db1, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui(std::make_unique<Ui::Tservidor>()), db1_(db1)
{
    ui->setupUi(this);
    setFixedSize(522, 351);
    ui->ComboBox1->setFocus();
    ui->Button2->setDefault(true);
    widgets::on(ui->ComboBox1, &QComboBox::activated, this, &Tservidor::ComboBox1Change);
    widgets::on(ui->Button1, &QPushButton::clicked, this, &Tservidor::Button1Click);
    widgets::on(ui->Button2, &QPushButton::clicked, this, &Tservidor::Button2Click);
    widgets::on(ui->Button3, &QPushButton::clicked, this, &Tservidor::Button3Click);
    widgets::on(ui->Button4, &QPushButton::clicked, this, &Tservidor::Button4Click);
    widgets::on(ui->Button5, &QPushButton::clicked, this, &Tservidor::Button5Click);
    widgets::guard([this] { FormCreate(); });
}

// The profile file's accessor goes with the window.
Tservidor::~Tservidor() = default;

void Tservidor::FormCreate()
{
    ui->grp->hide();
    LoadServerProfiles();
}

void Tservidor::LoadServerProfiles()
{
    profiles_ = std::make_unique<signin::ProfileFile>(signin::profilesPath());
    ui->ComboBox1->clear();
    try {
        ui->ComboBox1->addItems(profiles_->keys(signin::kHostSection));
    } catch (const std::exception& error) {
        reportProfileFileError(error);
    }
    ui->ComboBox1->setCurrentIndex(-1);
}

void Tservidor::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        widgets::guard([this] { FormShow(); });
}

void Tservidor::FormShow()
{
    if (!splash || splash->exec() != QDialog::Accepted) {
        widgets::requestTermination();
        return;
    }
    loadNotes();
}

// The notes are free text of the installation, in the encoding its byte
// order mark names, else UTF-8, else Latin-1. No more of it is read than
// kMaxNotesBytes: a larger file shows its beginning, and says so. A file
// with NUL characters is no text, and is not shown.
void Tservidor::loadNotes()
{
    ui->Memo1->clear();
    QFile notes(kNotesFile);
    if (!notes.open(QIODevice::ReadOnly))
        throw Error(
            QStringLiteral("No se pudo abrir el archivo de notas «%1»: %2").arg(kNotesFile, notes.errorString()));
    // Read by parts: a pipe in the file's place gives what it has at a time.
    QByteArray bytes;
    while (bytes.size() <= kMaxNotesBytes) {
        const QByteArray part = notes.read(kMaxNotesBytes + 1 - bytes.size());
        if (part.isEmpty())
            break;
        bytes += part;
    }
    if (notes.error() != QFileDevice::NoError)
        throw Error(
            QStringLiteral("No se pudo leer el archivo de notas «%1»: %2").arg(kNotesFile, notes.errorString()));
    const bool cut = bytes.size() > kMaxNotesBytes;
    if (cut) {
        // Whole lines only, so that no character is cut in two.
        bytes.truncate(kMaxNotesBytes);
        if (const qsizetype lf = bytes.lastIndexOf('\n'); lf >= 0)
            bytes.truncate(lf + 1);
    }
    QString text;
    if (const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes);
        marked && *marked != QStringConverter::Utf8) {
        text = QStringDecoder(*marked)(bytes);
    } else {
        auto utf8 = QStringDecoder(QStringDecoder::Utf8);
        text = utf8(bytes);
        if (utf8.hasError())
            text = QString::fromLatin1(bytes);
    }
    if (text.contains(QChar(u'\0')))
        throw Error(QStringLiteral("El archivo de notas «%1» no es texto (lleva caracteres nulos): no se muestra")
                        .arg(kNotesFile));
    ui->Memo1->setPlainText(text);
    if (cut)
        widgets::messageBox(QStringLiteral("El archivo de notas «%1» pasa de %2 KiB: se muestra solo su principio.")
                                .arg(kNotesFile)
                                .arg(kMaxNotesBytes / 1024),
                            QApplication::applicationDisplayName(), widgets::BoxIcon::Warning);
}

void Tservidor::ComboBox1Change()
{
    chosenServer = profiles_->readProfile(ui->ComboBox1->currentText());
    ui->Button2->setFocus();
}

void Tservidor::Button2Click()
{
    if (login)
        login->setWindowTitle(chosenServer.host);
    data::Connection& db1 = db1_;
    db1.setHost(chosenServer.host);
    db1.setOtherHosts(chosenServer.otherHosts);
    db1.setLogin(chosenServer.user);
    db1.setPassword(chosenServer.password);
    db1.setPort(chosenServer.port);
    db1.setDatabase(chosenServer.database);
    // The workstation's trusted certificates, when it keeps any: then the
    // server must prove who it is before the password goes to it.
    const QString trusted = signin::trustedCertificatesPath();
    db1.setTrustedCertificates(QFileInfo::exists(trusted) ? trusted : QString());
    try {
        db1.open();
    } catch (const Error&) {
        if (!db1.refusedCredentials())
            throw;
        profileRefused();
        return;
    }
    if (db1.isConnected())
        accept();
}

// The server refused the profile's account: its password is no longer the
// one this workstation keeps (someone who had it changed it), or the
// account is gone or locked. The user is told, and what to tell the
// administrator; the login dialog goes on with db1 closed, where only a
// user's own account of "cuentas del servidor" signs in (Tlogin), since the
// profile's account is not needed there for more than reading the mode.
void Tservidor::profileRefused()
{
    widgets::messageBox(
        QStringLiteral("El servidor rechazó la cuenta «%1» de este perfil: su contraseña ya no es la que guarda "
                       "este equipo, o la cuenta ya no existe. Avise al Administrador del Sistema: debe darle una "
                       "contraseña nueva y guardar otra vez el perfil en cada equipo (\"Agregar Servidor\").\r"
                       "Si la base de datos usa «cuentas del servidor», entre con su propio usuario y contraseña; "
                       "si no, nadie puede entrar desde este equipo hasta entonces.")
            .arg(db1_.login()),
        QApplication::applicationDisplayName(), widgets::BoxIcon::Warning);
    accept();
}

void Tservidor::Button5Click()
{
    QString host;
    try {
        host = profiles_->readString(signin::kHostSection, ui->Button2->text(), QStringLiteral("none"));
    } catch (const std::exception& error) {
        reportProfileFileError(error);
        return;
    }
    ui->eip->setText(host);
    ui->Memo1->hide();
    ui->grp->show();
    ui->Button3->setDefault(true); // Enter in the fields saves
}

void Tservidor::Button3Click()
{
    // "Host ó IP" may name the further hosts of a cluster after the first,
    // separated by commas.
    const signin::TypedHosts hosts = signin::splitHosts(ui->eip->text());
    profiles_->saveProfile({hosts.host, ui->euser->text(), data::Secret(ui->epass->text()), ui->eport->text(),
                            ui->edb->text(), hosts.others});
    browseMode();
    LoadServerProfiles();
}

void Tservidor::Button4Click() { browseMode(); }

void Tservidor::browseMode()
{
    ui->grp->hide();
    ui->Memo1->show();
    ui->Button2->setDefault(true);
}

void Tservidor::Button1Click() { widgets::requestTermination(); }

} // namespace nubora
