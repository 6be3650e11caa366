#pragma once
// One key event as the application's keyboard handlers see it, independent of the GUI toolkit.

#include <Qt>

namespace vorta {

struct KeyEvent {
    enum class Type { Down, Up, Repeat };

    Type type = Type::Down;
    int key = 0;  // a Qt::Key value
    Qt::KeyboardModifiers modifiers;
};

}  // namespace vorta
