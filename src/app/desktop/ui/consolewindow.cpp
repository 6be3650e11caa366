/*
 * A top-level window that shows log lines in a read-only, non-wrapping text view capped at
 * kMaxLines blocks, with buttons to copy all text and to clear it. setLines replaces the content
 * and jumps to the end. appendLine adds one line and follows it only if the view was already at
 * the bottom. Closing the window hides it and emits closedByUser instead of destroying it.
 */
#include "app/desktop/ui/consolewindow.h"
#include "app/i18n/i18n.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vorta {

// Qt::Window makes this a separate top-level window even when it has a parent.
ConsoleWindow::ConsoleWindow(QWidget *parent) : QWidget(parent, Qt::Window), m_view(new QPlainTextEdit(this))
{
    setWindowTitle(I18n::text("console_title"));
    setObjectName(QStringLiteral("consoleWindow"));
    resize(760, 420);

    m_view->setObjectName(QStringLiteral("consoleLines"));
    m_view->setReadOnly(true);
    m_view->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Past 2000 blocks the oldest lines are dropped, so the newest ones always remain.
    m_view->setMaximumBlockCount(kMaxLines);
    m_view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    auto *clear = new QPushButton(I18n::text("console_clear"), this);
    clear->setObjectName(QStringLiteral("consoleClear"));
    connect(clear, &QPushButton::clicked, m_view, &QPlainTextEdit::clear);
    auto *copy = new QPushButton(I18n::text("console_copy_all"), this);
    // Copying selects all text first, so the view's selection changes as a side effect.
    connect(copy, &QPushButton::clicked, m_view, [this] {
        m_view->selectAll();
        m_view->copy();
    });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(copy);
    buttons->addWidget(clear);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_view);
    layout->addLayout(buttons);
}

void ConsoleWindow::setLines(const QStringList &lines)
{
    m_view->setPlainText(lines.join(QLatin1Char('\n')));
    // After the text is replaced, the view jumps to the last line.
    m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
}

void ConsoleWindow::appendLine(const QString &line)
{
    // Follow new lines only while the reader is at the bottom; someone scrolled up keeps the place.
    QScrollBar *bar = m_view->verticalScrollBar();
    // A value within 2 of the maximum counts as the bottom; for example, 98 of 100 still follows
    // new lines.
    const bool atBottom = bar->value() >= bar->maximum() - 2;
    m_view->appendPlainText(line);
    if (atBottom)
        bar->setValue(bar->maximum());
}

QString ConsoleWindow::text() const
{
    return m_view->toPlainText();
}

void ConsoleWindow::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the widget alive, so it can be shown again with its lines intact.
    event->ignore();
    hide();
    emit closedByUser();
}

}  // namespace vorta
