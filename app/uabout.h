// The about window: nubora's name, its line and its makers.
#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class Tabout;
}

namespace nubora {

class Tmain;

class Tabout : public QWidget {
    Q_OBJECT
public:
    explicit Tabout(QWidget* parent = nullptr);
    ~Tabout() override;

    // A new about window, a child of the main window.
    static Tabout* open(Tmain& main);

    std::unique_ptr<Ui::Tabout> ui;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Button1Click();
    void FormClose();
};

} // namespace nubora
