#pragma once
// Carries a QML dialog's answer (a signal of a QML object) to a coroutine waiting on a C++ signal.
// It answers once: the first of the dialog's answer and the dialog's destruction wins.

#include <QObject>

namespace vorta {

class DialogAnswerRelay : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    void answer(int value)
    {
        if (m_answered)
            return;
        m_answered = true;
        emit answered(value);
    }

signals:
    void answered(int value);

private:
    bool m_answered = false;
};

}  // namespace vorta
