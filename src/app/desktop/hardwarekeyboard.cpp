#include "app/desktop/hardwarekeyboard.h"

#include <algorithm>

namespace vorta {

HardwareKeyboard &HardwareKeyboard::instance()
{
    static HardwareKeyboard keyboard;
    return keyboard;
}

int HardwareKeyboard::addHandler(Handler handler)
{
    const int handle = m_next++;
    m_handlers.push_back(Entry{handle, std::move(handler)});
    return handle;
}

void HardwareKeyboard::removeHandler(int handle)
{
    std::erase_if(m_handlers, [handle](const Entry &entry) { return entry.handle == handle; });
}

bool HardwareKeyboard::dispatch(const KeyEvent &event)
{
    // A handler may add or remove handlers while it runs: work on a copy.
    const std::vector<Entry> handlers = m_handlers;
    bool handled = false;
    for (const Entry &entry : handlers) {
        if (entry.handler && entry.handler(event))
            handled = true;
    }
    return handled;
}

}  // namespace vorta
