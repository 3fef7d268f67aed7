// The program-wide window references (nubora::login, nubora::servidor,
// nubora::splash in signin.h; nubora::main in forms.h) pointed at a test's
// windows for as long as a guard lives, as the program entry points them
// at its own. No test assigns them by hand.
#pragma once

namespace nubora::test {

// Holds one reference: set() points it at a window, and the guard's end
// (or release()) clears it again, unless another guard took it over
// meanwhile (a second workstation's login dialog).
template <typename W>
class WindowReference {
public:
    explicit WindowReference(W*& reference, W* window = nullptr) : reference_(reference) { set(window); }
    ~WindowReference() { release(); }
    WindowReference(const WindowReference&) = delete;
    WindowReference& operator=(const WindowReference&) = delete;

    void set(W* window)
    {
        release();
        held_ = window;
        if (window)
            reference_ = window;
    }

    void release()
    {
        if (held_ && reference_ == held_)
            reference_ = nullptr;
        held_ = nullptr;
    }

private:
    W*& reference_;
    W* held_ = nullptr;
};

} // namespace nubora::test
