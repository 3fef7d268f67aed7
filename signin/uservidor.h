// The server selection window. For now it shows the splash and lets the
// user go on ("Entrar") or end the run ("Salir"); picking and connecting a
// server profile comes with the profile file.
#pragma once

#include <QDialog>

class QPushButton;

namespace nubora {

class Tservidor : public QDialog {
    Q_OBJECT
public:
    explicit Tservidor(QWidget* parent = nullptr);

    QPushButton* Button2;   // "Entrar"
    QPushButton* Button1;   // "Salir"

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void Button2Click();
    void Button1Click();
};

} // namespace nubora
