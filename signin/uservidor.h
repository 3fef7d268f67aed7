// The server selection window: pick one of the workstation's server
// profiles (hosts.sfl), add or overwrite one, read the installation's notes,
// and connect the program's one connection db1. It ends with the result OK
// only once db1 is connected; its only other way out ends the run.
//
// Two modes share the area under the profile list: browse (the notes shown)
// and entry (the profile fields shown).
#pragma once

#include "profiles.h"

#include <QDialog>

#include <exception>
#include <memory>

namespace Ui {
class Tservidor;
}

namespace nubora {

class Tmain;

// The profile last picked in the list, for the whole run; empty at start.
// "Entrar" connects with it.
inline signin::ServerProfile chosenServer;

// The notes shown in browse mode, looked up in the working folder.
inline const QString kNotesFile = QStringLiteral("lnubora.txt");

// The plain box that reports a failure reading the profile file:
// "EXCEPTION CLASS   : <class>\r\nEXCEPTION MESSAGE : <text>\r\n".
QString exceptionReport(const std::exception& error);

class Tservidor : public QDialog {
    Q_OBJECT
public:
    explicit Tservidor(Tmain& owner, QWidget* parent = nullptr);
    ~Tservidor() override;

    std::unique_ptr<Ui::Tservidor> ui;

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

    Tmain& owner_;
    std::unique_ptr<signin::ProfileFile> profiles_;
};

} // namespace nubora
