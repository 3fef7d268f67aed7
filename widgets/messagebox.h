// Message boxes and the error box. Every window shows its messages through
// messageBox(), and every failure that ends a handler reaches errorBox(); both
// go to one sink, which shows a modal box with one OK button. Tests replace
// the sink (BoxRecorder) to record the boxes instead of blocking on them.
#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace nubora::widgets {

enum class BoxIcon { None, Information, Warning, Error };

struct Box {
    QString text;
    QString caption;
    BoxIcon icon = BoxIcon::None;
    bool operator==(const Box&) const = default;
};

using BoxSink = std::function<void(const Box&)>;

// Installs a sink and returns the one it replaces; an empty sink restores
// the modal boxes.
BoxSink setBoxSink(BoxSink replacement);

// A box with 'text', 'caption', 'icon' and one OK button; returns when the
// user has closed it.
void messageBox(const QString& text, const QString& caption, BoxIcon icon);
// The error box: the message of a failure, captioned with the program's
// title, with the error icon.
void errorBox(const QString& text);

// A box's text as its lines are shown: every line break of nubora's texts
// ("\r", "\r\n") as "\n". The box shows it as plain text.
QString boxLines(const QString& text);

// Records every box shown while it lives (tests).
class BoxRecorder {
public:
    BoxRecorder();
    ~BoxRecorder();
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    const std::vector<Box>& boxes() const { return boxes_; }
    void clear() { boxes_.clear(); }
    // Runs each time a box is recorded, while the box would be open (a test
    // may look at the focus or the windows there).
    void onBox(std::function<void(const Box&)> f) { onBox_ = std::move(f); }

private:
    std::vector<Box> boxes_;
    std::function<void(const Box&)> onBox_;
    BoxSink previous_;
};

} // namespace nubora::widgets
