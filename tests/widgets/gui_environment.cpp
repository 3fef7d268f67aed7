// The application object every GUI test binary runs under: one for the
// whole binary, made before the first test and destroyed after the last.
#include "application.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // A shop's workstation: Mexican Spanish, whose money reads "$1,234.50".
        qputenv("LC_ALL", "es_MX.UTF-8");
        app_ = std::make_unique<nubora::widgets::Application>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[8] = "nubora";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<nubora::widgets::Application> app_;
};

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

} // namespace
