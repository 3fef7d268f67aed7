// The about window: nubora's name, its line and its makers.
#pragma once

#include "form.h"

#include <memory>

class QMdiArea;

namespace Ui {
class Tabout;
}

namespace nubora {

class Tabout final : public widgets::Form {
    Q_OBJECT
public:
    explicit Tabout(QWidget* parent = nullptr);
    ~Tabout() override;

    // A new about window, a child of 'area'.
    static Tabout* open(QMdiArea& area);

protected:
    void FormClose() override;

private:
    void Button1Click();

    std::unique_ptr<Ui::Tabout> ui;
};

} // namespace nubora
