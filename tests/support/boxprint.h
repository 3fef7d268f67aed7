// How a recorded message box reads in a test's failure message.
#pragma once

#include "messagebox.h"

#include <ostream>

namespace nubora::widgets {

inline void PrintTo(const Box& box, std::ostream* os)
{
    static const char* const icons[] = {"none", "information", "warning", "error"};
    *os << "{\"" << box.text.toStdString() << "\", \"" << box.caption.toStdString() << "\", "
        << icons[static_cast<int>(box.icon)] << "}";
}

} // namespace nubora::widgets
