// The server selection window: pick one of the workstation's server
// profiles (hosts.sfl), add or overwrite one, read the installation's notes,
// and connect the program's one connection db1. It ends with the result OK
// only once db1 is connected; its only other way out ends the run.
//
// Two modes share the area under the profile list: browse (the notes shown)
// and entry (the profile fields shown).
#pragma once

#include "datalayer.h"
#include "profiles.h"

#include <QDialog>

#include <exception>
#include <memory>

namespace Ui {
class Tservidor;
}

namespace nubora {

// The profile last picked in the list, for the whole run; empty at start.
// "Entrar" connects with it.
inline signin::ServerProfile chosenServer;

// The notes shown in browse mode, looked up in the working folder.
inline const QString kNotesFile = QStringLiteral("lnubora.txt");
// The most of the notes file that the window shows, in bytes: some 15,000
// lines of notes.
inline constexpr qint64 kMaxNotesBytes = qint64{1024} * 1024;

// The plain box that reports a failure reading the profile file:
// "EXCEPTION CLASS   : <class>\r\nEXCEPTION MESSAGE : <text>\r\n".
QString exceptionReport(const std::exception& error);

class Tservidor final : public QDialog {
    Q_OBJECT
public:
    // "Entrar" connects 'db1'.
    explicit Tservidor(data::Connection& db1, QWidget* parent = nullptr);
    ~Tservidor() override;

    // Binds the window to hosts.sfl beside the executable and lists its
    // profiles, with none chosen.
    void LoadServerProfiles();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void ComboBox1Change();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void loadNotes();
    void browseMode();
    void profileRefused();

    std::unique_ptr<Ui::Tservidor> ui;
    data::Connection& db1_;
    std::unique_ptr<signin::ProfileFile> profiles_;
};

} // namespace nubora
