#pragma once
// The application's global keyboard handlers. The window layer hands every key event of the
// application's windows to dispatch(); a handler that returns true consumes the event.

#include "app/desktop/keyevent.h"

#include <functional>
#include <vector>

namespace vorta {

class HardwareKeyboard {
public:
    using Handler = std::function<bool(const KeyEvent &)>;

    static HardwareKeyboard &instance();

    // Returns a handle for removeHandler().
    int addHandler(Handler handler);
    void removeHandler(int handle);
    bool hasHandlers() const { return !m_handlers.empty(); }

    // Calls every handler in the order they were added; true when at least one handled the event.
    bool dispatch(const KeyEvent &event);

private:
    struct Entry {
        int handle;
        Handler handler;
    };
    std::vector<Entry> m_handlers;
    int m_next = 1;
};

}  // namespace vorta
